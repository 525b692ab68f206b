// Leak-checker suppressions for the GUI tests: memory the X libraries keep
// for the life of the process (resource databases, font and class caches).
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libXm.so\n"
           "leak:libXt.so\n"
           "leak:libX11.so\n"
           "leak:libXft.so\n"
           "leak:libfontconfig.so\n"
           "leak:libXrender.so\n";
}
