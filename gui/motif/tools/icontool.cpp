// zqv-icontool: makes and keeps the icon library "icons.ncc" of the working
// directory: create, add Windows bitmaps, list, delete, reorganise, and
// write the library as C source of the built-in copy.
#include "gui/motif/icon.h"
#include "gui/motif/iconlib.h"

#include <cstdio>
#include <cstring>

namespace {

// Runs one subcommand on the icon library and turns its outcome into the exit status. main checks
// the command word together with the argument count, so a known command with a wrong count ends in
// the usage text just like an unknown one. The status is 0 for success, 1 for a failed library
// operation and 2 for wrong usage. IconLibrary and Icon do the actual work, while main and list
// report the result.
int usage()
{
    fputs("usage: zqv-icontool create\n"
          "       zqv-icontool add NAME FILE.bmp [NAME FILE.bmp ...]\n"
          "       zqv-icontool list\n"
          "       zqv-icontool delete NAME [NAME ...]\n"
          "       zqv-icontool reorg\n"
          "       zqv-icontool cfile OUTPUT.c\n"
          "The library is icons.ncc in the working directory.\n", stderr);
    return 2;
}

const char* typeName(int type)
{
    switch (type) {
    case ICON_TYPE_BITMAP: return "bitmap";
    case ICON_TYPE_INDEX: return "index";
    case ICON_TYPE_RGB: return "rgb";
    default: return "unknown";
    }
}

int list()
{
    IconLibrary* h = IconLibrary::IconLibSearchOpen(1);
    if (!h) {
        fprintf(stderr, "zqv-icontool: %s is no icon library\n", ICON_LIBRARY_FILE);
        return 1;
    }
    char name[ICON_NAME_MAX];
    int type, size;
    while (IconLibrary::IconLibSearchNext(h, name, sizeof name, &type, &size)) {
        // The search gives name, type and size but not the dimensions, so an Icon is made from
        // each name to get width and height.
        Icon icon(name, 1);
        printf("%-12s %-7s %4d x %-4d %7d bytes\n", name, typeName(type), icon.width, icon.height, size);
    }
    // The one earlier return happens when there is no handle, so every opened search is closed
    // here.
    IconLibrary::IconLibSearchClose(h);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2) return usage();
    const char* cmd = argv[1];
    if (strcmp(cmd, "create") == 0 && argc == 2) {
        if (IconLibrary::IconLibCreate()) return 0;
        fprintf(stderr, "zqv-icontool: cannot create %s\n", ICON_LIBRARY_FILE);
        return 1;
    }
    // Program name and command make two arguments and each icon adds two, so the count must be
    // even: two icons give 6. A bare "add" has an even count as well, which is why at least 4 is
    // required.
    if (strcmp(cmd, "add") == 0 && argc >= 4 && argc % 2 == 0) {
        for (int i = 2; i < argc; i += 2) {
            // The command line has the name first, but the call takes the file first. The loop
            // stops at the first failure, when the pairs before it have already been added.
            if (!Icon::AddBMPtoIcons(argv[i + 1], argv[i])) {
                fprintf(stderr, "zqv-icontool: cannot add %s from %s\n", argv[i], argv[i + 1]);
                return 1;
            }
        }
        return 0;
    }
    if (strcmp(cmd, "list") == 0 && argc == 2) return list();
    if (strcmp(cmd, "delete") == 0 && argc >= 3) {
        // Unlike add, delete goes on after a failure: with A, B and C given and B missing, A and C
        // are still tried and the status is 1.
        int status = 0;
        for (int i = 2; i < argc; ++i) {
            if (!IconLibrary::IconLibDelete(argv[i])) {
                fprintf(stderr, "zqv-icontool: no icon %s\n", argv[i]);
                status = 1;
            }
        }
        return status;
    }
    if (strcmp(cmd, "reorg") == 0 && argc == 2) {
        if (IconLibrary::IconLibReorg()) return 0;
        fprintf(stderr, "zqv-icontool: cannot reorganise %s\n", ICON_LIBRARY_FILE);
        return 1;
    }
    if (strcmp(cmd, "cfile") == 0 && argc == 3) {
        if (IconLibrary::IconLibCreateCFile(argv[2])) return 0;
        fprintf(stderr, "zqv-icontool: cannot write %s\n", argv[2]);
        return 1;
    }
    return usage();
}
