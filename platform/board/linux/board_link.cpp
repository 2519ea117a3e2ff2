// The board's link peer: the host at the other end of the board's private
// link takes this fixed address.
#include "board.h"

const char* board_link_peer_address()
{
    return "192.168.7.1";
}
