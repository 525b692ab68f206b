// zqvc, the command-line backup-archive client.
#include "cli/zqvcloop.h"

int main(int argc, char** argv) { return zqcmain(argc, argv); }
