// The watch's reports: messages of the UI event channel turned into user
// events for the screens.
#include "watch.h"

#include "service_wiring.h"
#include "touch.h"
#include "ui_event_data.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

enum class Payload { None, FirstWord, FileName, Copy };

struct Route {
    std::int32_t id;
    int event;
    Payload payload;
};

// Message (recorder, player program, card monitor) -> user event.
constexpr Route kRoutes[] = {
    {ZVBB_SD_REMOVED, UI_USER_SD_REMOVED, Payload::None},
    {ZVBB_SD_INSERTED, UI_USER_SD_INSERTED, Payload::None},
    {ZVBB_UI_REC_START, UI_USER_REC_START, Payload::None},
    {ZVBB_UI_REC_STOP, UI_USER_REC_STOP, Payload::None},
    {ZVBB_UI_DVR_EXIT, UI_USER_DVR_EXIT, Payload::None},
    {ZVBB_UI_REC_ERROR, UI_USER_REC_ERROR, Payload::None},
    {ZVBB_UI_EVENT_START, UI_USER_EVENT_START, Payload::None},
    {ZVBB_UI_EVENT_DONE, UI_USER_EVENT_DONE, Payload::None},
    {ZVBB_UI_PARKING_IN, UI_USER_PARKING_IN, Payload::None},
    {ZVBB_UI_PARKING_OUT, UI_USER_PARKING_OUT, Payload::None},
    {ZVBB_UI_TVOUT_DETECTED, UI_USER_TVOUT_DETECTED, Payload::None},
    {ZVBB_UI_TVOUT_REMOVED, UI_USER_TVOUT_REMOVED, Payload::None},
    {ZVBB_UI_SETUP_CHANGED, UI_USER_SETUP_CHANGED, Payload::None},
    {ZVBB_UI_FILE_MADE, UI_USER_FILE_MADE, Payload::FileName},
    {ZVBB_UI_FORMAT_REMINDER, UI_USER_FORMAT_REMINDER, Payload::None},
    {0x5001, UI_USER_PLAYER_PLAYING, Payload::None},
    {0x5002, UI_USER_PLAYER_STOPPED, Payload::None},
    {0x5003, UI_USER_PLAYER_EOS, Payload::None},
    {0x5004, UI_USER_PLAYER_LENGTH, Payload::FirstWord},
    {0x5005, UI_USER_PLAYER_POSITION, Payload::FirstWord},
    {0x5006, UI_USER_PLAYER_TRACKS, Payload::FirstWord},
    {0x5007, UI_USER_PLAYER_FRAME_DONE, Payload::Copy},
    {0x5008, UI_USER_PLAYER_23, Payload::FirstWord},
    {0x5009, UI_USER_PLAYER_EXIT, Payload::None},
};

// The data length a sender claims, held to what a record can carry.
unsigned DataLength(const ZVBBIpcMsg& message)
{
    if (message.length < 0)
        return 0;
    return message.length > ZVBB_MSG_DATA_MAX ? unsigned {ZVBB_MSG_DATA_MAX} : static_cast<unsigned>(message.length);
}

}  // namespace

bool Watch::PostUser(int event, unsigned data, unsigned length)
{
    return m_ports.ui->PostEvent(UI_EVENT_USER, static_cast<unsigned>(event), data, length);
}

bool Watch::PostUserBuffer(int event, void* buffer, unsigned length)
{
    unsigned ticket = UiEventDataKeep(buffer);
    if (ticket == 0) {
        // Nobody took the last reports' data: drop this one rather than grow.
        std::free(buffer);
        return false;
    }
    if (PostUser(event, ticket, length))
        return true;
    std::free(UiEventDataTake(ticket));
    return false;
}

bool Watch::WatchIpc()
{
    ZVBBIpcMsg message;
    std::memset(&message, 0, sizeof message);
    if (!m_ports.channel->Receive(&message, 100))
        return true;

    const Route* route = nullptr;
    for (const Route& candidate : kRoutes) {
        if (candidate.id == message.id)
            route = &candidate;
    }
    if (!route) {
        // An unknown report must not end the thread: the camera would go on
        // without its power safeguards, reports and watchdog ticks.
        std::fprintf(stderr, "%s: Received unknown message (%04lX)\n", "_WatchIpc",
            static_cast<unsigned long>(static_cast<std::uint32_t>(message.id)));
        return true;
    }

    ServiceDevices& dev = *m_ports.devices;
    if (message.id == ZVBB_SD_REMOVED) {
        dev.LogPut("Remove MMC/SD card");
        dev.LogStop();
    } else if (message.id == ZVBB_SD_INSERTED) {
        dev.LogStart();
        dev.LogPut("Insert MMC/SD card");
    }

    const unsigned length = DataLength(message);
    switch (route->payload) {
    case Payload::None:
        PostUser(route->event, 0, 0);
        break;
    case Payload::FirstWord: {
        std::uint32_t word = 0;
        std::memcpy(&word, message.data, sizeof word);
        PostUser(route->event, word, 0);
        break;
    }
    case Payload::FileName: {
        // The recorder puts 9 bytes before the name when there is room for them.
        const unsigned skip = length > 8 ? 9 : 0;
        const unsigned n = length - skip;
        char* name = static_cast<char*>(std::malloc(n + 1));
        if (!name)
            break;
        std::memcpy(name, message.data + skip, n);
        name[n] = '\0';
        PostUserBuffer(route->event, name, n);
        break;
    }
    case Payload::Copy: {
        void* copy = std::malloc(length ? length : 1);
        if (!copy)
            break;
        std::memcpy(copy, message.data, length);
        PostUserBuffer(route->event, copy, 0);
        break;
    }
    }
    return true;
}
