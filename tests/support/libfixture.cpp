// The in-process libraries' installation folder and server fixture.
#include "tests/support/libfixture.h"

#include <cstdlib>
#include <unistd.h>

bool zqtLibraryInstallation(const TempDir& dir, int port, const std::string& extra)
{
    // symlink fails when the name exists, so a link from an earlier call is removed first; a
    // missing one does not matter.
    unlink(dir.file("zqcameng.txt").c_str());
    if (symlink((std::string(ZQ_BINARY_DIR) + "/zqcameng.txt").c_str(), dir.file("zqcameng.txt").c_str()) != 0)
        return false;
    zqtWriteFile(dir.file("zqv.sys"), zqtServerStanza("loop", port) + extra);
    // These settings hold for the whole process and replace earlier values, so the last
    // installation set up is the one they name.
    setenv("ZQVI_DIR", dir.path().c_str(), 1);
    setenv("ZQVI_LOG", dir.path().c_str(), 1);
    unsetenv("ZQVI_CONFIG");
    return true;
}

void ZqtLibraryServer::startServer(const std::string& config, const std::string& systemExtra)
{
    ASSERT_TRUE(server.startOnClientPort(config)) << server.error();
    ASSERT_TRUE(zqtLibraryInstallation(dir, server.port(), systemExtra));
}
