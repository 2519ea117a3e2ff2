// A stand-in for the player program in the player screen's tests, placed
// at "/usr/bin/zvmp" of the test's board. It writes every command it gets
// on channel 0xA004 as one line to "/tmp/zvmp.log" and answers on 0xA003
// the way the program does. How a file plays is read from the file itself:
// "tracks=1" holds only the front camera (a rear-only play fails), "bad"
// is a damaged or foreign file (every play fails).
#include "board.h"
#include "board_root.h"
#include "zvbb_msg.h"
#include "zvbbipc.h"
#include "zvmp.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

ZVBBIpcHandle g_reports = 0;
// Answers wait until the command is in the log, so a test that has seen
// an answer finds its command there.
std::vector<ZVBBIpcMsg> g_answers;

void Report(int id, const void* data, int size)
{
    ZVBBIpcMsg message {};
    message.id = id;
    message.length = size;
    if (data && size > 0)
        std::memcpy(message.data, data, std::size_t(size));
    g_answers.push_back(message);
}

void SendAnswers()
{
    for (const ZVBBIpcMsg& message : g_answers)
        ZVBBIpcSend(g_reports, &message, 0);
    g_answers.clear();
}

void ReportInt(int id, int value) { Report(id, &value, sizeof value); }

void Log(const std::string& line)
{
    std::ofstream out(BoardPath("/tmp/zvmp.log"), std::ios::app);
    out << line << "\n";
}

std::string Window(const ZVMPWindow& w)
{
    std::ostringstream text;
    text << w.left << "," << w.top << "," << w.width << "x" << w.height << (w.enable ? " on " : " off ") << w.order;
    return text.str();
}

std::string FileText(const char* path)
{
    std::ifstream in(BoardPath(path));
    std::stringstream all;
    all << in.rdbuf();
    return in ? all.str() : std::string("missing");
}

bool Play(const ZVBBIpcMsg& message, std::string* line)
{
    ZVMPMediaParam media;
    ZVMPDisplayParam display;
    std::memcpy(&media, message.data, sizeof media);
    std::memcpy(&display, message.data + sizeof media, sizeof display);
    *line += std::string(" ") + media.path + " mask " + std::to_string(media.vtrack) + " [" +
        Window(display.window[0]) + "] [" + Window(display.window[1]) + "]";
    const std::string text = FileText(media.path);
    if (message.length != 200 || text == "missing" || text.find("bad") != std::string::npos)
        return false;
    if ((media.vtrack & 1) == 0 && text.find("tracks=1") != std::string::npos)
        return false;
    ReportInt(ZVMP_MSG_PLAYING, 1);
    return true;
}

// The answer to a frame request: a picture of one colour (the request's
// touch x as an RGB565 word) in the shared block.
void Frame(const ZVBBIpcMsg& message, std::string* line)
{
    ZVMPFrameRequestParam request;
    std::memcpy(&request, message.data, sizeof request);
    *line += " " + std::to_string(request.x) + "," + std::to_string(request.y) + " " +
        std::to_string(request.width) + "x" + std::to_string(request.height) + " format " +
        std::to_string(request.format);
    request.size = std::uint32_t(request.width) * request.height * 2;
    void* address = nullptr;
    ZVBBShmHandle block = ZVBBShmCreate(0xB000, request.size, &address);
    if (!block)
        return;
    auto* pixels = static_cast<std::uint16_t*>(address);
    for (std::uint32_t i = 0; i < request.size / 2; ++i)
        pixels[i] = 0x07E0;  // green
    ZVBBShmDestroy(block);
    Report(ZVMP_MSG_FRAME_DONE, &request, sizeof request);
}

}  // namespace

int main()
{
    ZVBBIpcHandle commands = ZVBBIpcCreate(0xA004);
    g_reports = ZVBBIpcCreate(0xA003);
    if (!commands || !g_reports)
        return 1;
    for (;;) {
        ZVBBIpcMsg message {};
        if (!ZVBBIpcRecv(commands, &message, 1000))
            continue;
        char id[8];
        std::snprintf(id, sizeof id, "%04X", unsigned(message.id));
        std::string line = id;
        bool ok = true;
        switch (message.id) {
        case ZVMP_CMD_PLAY: ok = Play(message, &line); break;
        case ZVMP_CMD_STOP: Report(ZVMP_MSG_STOPPED, nullptr, 0); break;
        case ZVMP_CMD_GET_LENGTH: ReportInt(ZVMP_MSG_STREAM_LENGTH, 30017); break;
        case ZVMP_CMD_GET_POSITION: ReportInt(ZVMP_MSG_STREAM_POSITION, 12345); break;
        case ZVMP_CMD_FRAME_REQUEST: Frame(message, &line); break;
        case ZVMP_CMD_DISPLAY: {
            ZVMPDisplayParam display;
            std::memcpy(&display, message.data, sizeof display);
            line += " [" + Window(display.window[0]) + "] [" + Window(display.window[1]) + "]";
            break;
        }
        default: break;
        }
        Log(line);
        if (!ok)
            ReportInt(ZVMP_MSG_CMD_FAILED, message.id);
        if (message.id == ZVMP_CMD_QUIT)
            Report(ZVMP_MSG_PROGRAM_ENDED, nullptr, 0);
        SendAnswers();
        if (message.id == ZVMP_CMD_QUIT)
            return 0;
    }
}
