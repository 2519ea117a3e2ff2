// STAND-INS of the sub-recording transfer (see dvr_transfer.h).
#include "dvr_transfer.h"

#include "standin.h"

int DVRTransferStart()
{
    return static_cast<int>(standin::Call("DVRTransferStart", 1));
}

void DVRTransferStop()
{
    standin::Call("DVRTransferStop", 0);
}
