// zqvc, the command-line backup-archive client: it prompts on the terminal
// for what the sign-on needs, and has nothing to do when the library yields.
#include "cli/cllogin.h"
#include "cli/zqvcloop.h"
#include "engine/clientinit.h"
#include "runtime/memheap.h"

int main(int argc, char** argv)
{
    zqvTuneSystemAllocator();
    const zqClientHooks hooks = {nullptr, clcLoginHook};
    return zqcmain(argc, argv, &hooks);
}
