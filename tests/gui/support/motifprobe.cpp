// A program of its own for the start-up cases a test process cannot survive
// or repeat: no display (the boxed message and exit status 1) and the
// "poff" argument, which appends to oryx.info in the working directory.
#include "gui/motif/application.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    setenv("LC_ALL", "C", 1);
    MotifApplication app(&argc, argv, "probe");
    app.printInfoNumber("Cell Height", 16);
    printf("started at depth %d\n", app.screenBitsize);
    return 0;
}
