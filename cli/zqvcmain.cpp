// zqvc, the command-line backup-archive client.
#include "cli/zqvcloop.h"
#include "runtime/memheap.h"

int main(int argc, char** argv)
{
    zqvTuneSystemAllocator();
    return zqcmain(argc, argv);
}
