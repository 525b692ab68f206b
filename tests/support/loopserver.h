// LoopbackServer: runs the loopback test server (zqtestserver) as a child
// process for a test. It shares no code with the server: it writes the
// configuration, starts the program, reads the port it prints and stops it.
// Every wait is bounded in time; the destructor stops the server.
#pragma once
#include <string>
#include <sys/types.h>

// A loopback port that nobody listens on, chosen at random within 20000 to
// 32000, which the client's TCPPORT option can name (it takes at most 32767).
int zqtFreeClientPort();

// The client's system options stanza that names the server called name on
// 127.0.0.1 at port.
std::string zqtServerStanza(const std::string& name, int port);

class LoopbackServer {
public:
    LoopbackServer() = default;
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // Starts the server with this configuration text (format in
    // tests/server/README.md). With dataDir empty the server gets a fresh
    // data directory of its own, removed with this object; an existing
    // directory given here is kept. False (see error()) when the server does
    // not report its port within the time limit.
    bool start(const std::string& config, const std::string& dataDir = "");
    // Starts on that port, for clients whose options cannot name an
    // ephemeral one; false when the port is taken.
    bool startOnPort(const std::string& config, int port);
    // Starts on a free port the client's TCPPORT option can name (see
    // zqtFreeClientPort), trying a few; false when none could be had.
    bool startOnClientPort(const std::string& config);
    // Stops and starts again on the same data directory, with the same or a
    // new configuration; the port may change.
    bool restart();
    bool restart(const std::string& config);
    // Starts again on the data directory and on the port of the last run,
    // also after stop(): a client that reconnects finds it where it was.
    bool restartOnSamePort();
    // SIGTERM, then SIGKILL if it has not ended within the limit.
    void stop();

    int port() const { return port_; }
    bool running() const { return pid_ > 0; }
    // Exit status of the last stopped run (-1 when it did not exit normally).
    int exitStatus() const { return exitStatus_; }
    const std::string& dataDir() const { return dataDir_; }
    const std::string& error() const { return error_; }
    // Everything the server has journalled since this object first started it.
    std::string journal() const;
    std::string journalPath() const { return workDir_ + "/journal.txt"; }
    // The server's --dump of its data directory into *text; false when the
    // dump failed (*text then holds what it printed).
    bool dump(std::string* text) const;
    // The server's --extract: the data of each stored object into the
    // existing directory toDir, one file named by the object's id.
    bool extract(const std::string& toDir) const;
    // Waits, at most ms milliseconds, until the journal holds text: for lines
    // a session writes after its client has gone.
    bool waitJournal(const std::string& text, int ms = 5000) const;

    // Seconds allowed for the start and for the stop.
    static constexpr int kStartSeconds = 20;
    static constexpr int kStopSeconds = 10;

private:
    bool launch();
    std::string workDir_;
    std::string dataDir_;
    bool ownData_ = false;
    std::string config_;
    pid_t pid_ = -1;
    int port_ = 0;
    int lastPort_ = 0;
    int wantPort_ = 0;
    int exitStatus_ = -1;
    std::string error_;
};
