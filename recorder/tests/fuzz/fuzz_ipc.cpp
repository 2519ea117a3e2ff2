// Fuzz target of the IPC task's command handlers and watches: any record
// that reaches channel 0xA000, in either setting, must be taken or refused
// without a crash, an overread or a hang.
//
// Input: a text head "<U|S><R|-> <id in hex> <length>\n" (UI or stand-alone
// setting, messages ready or held) followed by the data bytes; anything
// else is taken as the raw 264-byte record itself, in the UI setting.
#include "app_blackbox.h"
#include "app_gpio.h"
#include "dvr_ipc.h"
#include "dvr_main.h"
#include "hvbbsetup.h"
#include "temp_board.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

struct Board {
    zvtest::TempBoardRoot root;
    DVR_MSG_HANDLE queue = nullptr;
    Board()
    {
        // The handlers print; the fuzzer's output stays readable without it.
        std::freopen("/dev/null", "w", stdout);
        SetupInit();
        DvrCoreReset();
        DvrCfgSetDefaults();
        gpio_init();
        g_DvrCfg.useFb = 1;
        init_pin();
        queue = DVRMessageCreate(DVR_MSG_COUNT, DVR_MSG_SIZE);
        DvrIpcSetQueue(queue);
        BboxAppAgingCommanderStart(queue);
    }
};

bool ParseHead(const std::uint8_t* data, std::size_t size, bool* standAlone, bool* ready, ZVBBIpcMsg* m)
{
    const char* text = reinterpret_cast<const char*>(data);
    const void* newline = std::memchr(data, '\n', size < 64 ? size : 64);
    if (!newline || size < 2)
        return false;
    std::string head(text, static_cast<const char*>(newline) - text);
    char mode = 0, flag = 0;
    unsigned id = 0;
    int length = 0;
    if (std::sscanf(head.c_str(), "%c%c %x %d", &mode, &flag, &id, &length) != 4 || (mode != 'U' && mode != 'S'))
        return false;
    *standAlone = mode == 'S';
    *ready = flag == 'R';
    m->id = static_cast<std::int32_t>(id);
    m->length = length;
    std::size_t offset = head.size() + 1;
    std::size_t rest = size - offset;
    std::memcpy(m->data, data + offset, rest < sizeof m->data ? rest : sizeof m->data);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Board board;
    ZVBBIpcMsg m;
    std::memset(&m, 0, sizeof m);
    bool standAlone = false, ready = true;
    if (!ParseHead(data, size, &standAlone, &ready, &m))
        std::memcpy(&m, data, size < sizeof m ? size : sizeof m);
    g_DvrCfg.useFb = standAlone ? 1 : 0;
    g_MsgReadyFlag = ready ? 1 : 0;
    DvrIpcHandle(&m);
    DvrIpcWatchPass(static_cast<long>(m.id & 0xFFFFF));
    // Empty the queue so the next input starts from room for ten messages.
    unsigned char buffer[DVR_MSG_SIZE];
    DvrMsg out {0, buffer, DVR_MSG_SIZE};
    while (DVRMessageReceive(board.queue, &out, 0))
        out = DvrMsg {0, buffer, DVR_MSG_SIZE};
    return 0;
}
