// zvdvr: the recorder daemon. Everything lives in the core library so that
// the tests and the simulator run the same code.
#include "dvr_main.h"

#include <cstdio>

int main(int argc, char** argv)
{
    // Lines reach a pipe or log file as they are printed.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    return DvrAppMain(argc, argv);
}
