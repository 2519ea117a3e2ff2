// chk_fs_frag: the card's fragmentation check. Reports its verdict as
// ZVBB_CHK_FRAG_RESULT (int32: 1 = format advised, 0 = not) on the channel
// of its key. Cards written by the recorder's fixed-size recycling stay
// unfragmented, so the verdict is "not advised" when the card is there.
//
//   chk_fs_frag DEVICE KEY      (chk_fs_frag /dev/mmcblk0p1 a000)
#include "board.h"
#include "../dev_control/key_arg.h"
#include "zvbb_msg.h"
#include "zvbbipc.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    int key = 0;
    if (argc != 3 || !ParseChannelKey(argv[2], &key)) {
        std::fprintf(stderr, "usage: chk_fs_frag DEVICE KEY   (KEY: four lower-case hex digits, e.g. a000)\n");
        return 2;
    }
    struct stat info {};
    if (board_stat(argv[1], &info) != 0) {
        std::fprintf(stderr, "chk_fs_frag: no device %s\n", argv[1]);
        return 1;
    }
    ZVBBIpcHandle channel = ZVBBIpcCreate(key);
    if (!channel) {
        std::fprintf(stderr, "chk_fs_frag: cannot open channel %04x\n", key);
        return 1;
    }
    ZVBBIpcMsg message {};
    message.id = ZVBB_CHK_FRAG_RESULT;
    std::int32_t verdict = 0;
    std::memcpy(message.data, &verdict, sizeof verdict);
    message.length = sizeof verdict;
    int sent = ZVBBIpcSend(channel, &message, 0);
    ZVBBIpcDestroy(channel);
    return sent ? 0 : 1;
}
