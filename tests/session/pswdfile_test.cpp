// The stored password file: the path rules as a table, the record format
// checked with OpenSSL, passwords of 1 to 64 characters written and read
// back, the reader's stops, a failed write that keeps the old file, links
// at the path, generated passwords and the mail of a new one.
#include "session/pswdfile.h"
#include "session/crypt.h"
#include "session/session.h"
#include "jur/psinit.h"
#include "jur/psprivilege.h"
#include "runtime/retcodes.h"
#include "runtime/textutil_crc.h"
#include "tests/session/ossldes.h"
#include "tests/support/sessiontest.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Bytes = std::vector<uint8_t>;

// The chain restarts from the built-in vector on each call, so decrypting one 8-byte record alone
// works only if the writer did not chain one record into the next.
Bytes desCbc(const uint8_t* key, const Bytes& in, bool encrypt)
{
    return osslDes("DES-CBC", encrypt, key, desBuiltInIV, in);
}

// Counts the prompts over the whole process. A test must zero it before it installs prompted, or
// it sees the calls of an earlier test.
int promptCalls = 0;
// Stands in for the session's own way to get a password. The text is lower case on purpose: it
// comes back from the file as TYPED-IN, which shows the folding to upper case.
int prompted(Sess_o* s)
{
    ++promptCalls;
    s->sessSetPassword(s, "typed-in");
    return 0;
}

// Gives each test an initialized process layer, an empty folder and a session whose password file
// lies in that folder. The session is built from opts, so a test that needs other options deletes
// s, changes opts and puts a new session in s, which TearDown then frees. path is worked out once
// in SetUp and does not follow such a change.
struct PswdFile : ::testing::Test {
    TempDir dir;
    std::unique_ptr<clientOptions> opts = sessionOptions();
    Sess_o* s = nullptr;
    std::string path;

    void SetUp() override
    {
        static char name[] = "pswdfile_test";
        static char* argv[] = {name, nullptr};
        ASSERT_EQ(psInitialization(argv), 0);
        opts->passwordAccess = 1;
        strcpy(opts->zq_pw, dir.path().c_str());
        strcpy(opts->serverName, "SRV1");
        s = new_SessionObject(opts.get());
        ASSERT_NE(s, nullptr);
        // The name is copied into a string at once, so path stays valid whatever later happens to
        // the buffer behind p, including a delete of the session.
        char* p = nullptr;
        ASSERT_NE(pswdFGetPswdFileName(s, &p), nullptr);
        path = p;
    }
    // Undoes SetUp in reverse: the session goes first, while the process layer it was built on is
    // still there.
    void TearDown() override
    {
        delete_SessionObject(s);
        psUnInitialization();
    }
    // Writes pw to the file and then clears the session's copy, so a later read has to get it from
    // the file. A failed ASSERT here leaves only this helper, not the test that called it.
    void store(const std::string& pw)
    {
        s->sessSetPassword(s, pw.c_str());
        ASSERT_EQ(psWritePswdFile(s), 0);
        s->sessClearPassword(s);
    }
    // The clear comes first, so that a password still in the session cannot pass for one read from
    // the file. EXPECT is used because ASSERT needs a function that returns void; on a failed read
    // the string is whatever the session then holds.
    std::string readBack()
    {
        s->sessClearPassword(s);
        EXPECT_EQ(psReadPswdFile(s), 0);
        return s->sessGetPasswordAddr(s);
    }
    // Names that begin with a dot are listed too, except the two folder entries, so a leftover
    // temporary file shows even if it is hidden. The order is that of readdir, which does not
    // matter to callers that expect a single name.
    std::vector<std::string> entries()
    {
        std::vector<std::string> names;
        DIR* d = opendir(dir.path().c_str());
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.' || (strcmp(e->d_name, ".") && strcmp(e->d_name, ".."))) names.push_back(e->d_name);
        closedir(d);
        return names;
    }
};

} // namespace

// Takes the file apart without the reader. After the first line come records of 9 bytes: a digit
// with the number of characters used, then one DES block. For n = 20 there are (20 + 7) / 8 = 3
// records, 27 bytes, with the digits 8, 8 and 4.
TEST_F(PswdFile, RecordsAreDesBlocksOfTheFileKeyForEveryLength)
{
    EXPECT_EQ(path, dir.file("SRV1"));
    uint8_t key[8];
    psSetUpDesKey(key);
    // 26 letters, 10 digits and 5 signs make the 41 of the index below. There is no lower case,
    // since passwords come back in upper case and the comparison would fail.
    const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_.-+&";
    for (size_t n = 1; n <= 64; ++n) {
        std::string pw;
        // 7 and 41 share no factor, so the first 41 characters of a password all differ and a
        // swapped or repeated block shows. For n = 1 the index is 1, the letter B.
        for (size_t i = 0; i < n; ++i) pw += alphabet[(i * 7 + n) % 41];
        store(pw);
        struct stat st;
        // lstat does not follow a link, so S_ISREG is true only for a regular file at the path
        // itself. The mask 07777 also catches set-uid, set-gid and sticky bits.
        ASSERT_EQ(lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_mode & 07777, 0600u) << n;

        std::string file = zqtReadFile(path);
        // Only the first newline ends the head line. Later bytes are cipher text and may hold the
        // same value, so the records are cut by length and never by newline.
        size_t nl = file.find('\n');
        ASSERT_NE(nl, std::string::npos);
        std::string records = file.substr(nl + 1);
        size_t count = (n + 7) / 8;
        ASSERT_EQ(records.size(), count * 9) << n;
        std::string plain;
        for (size_t r = 0; r < count; ++r) {
            char digit = records[r * 9];
            // Full records carry 8 and the last one the rest: for n = 12 that is 12 - 8 = 4. For n
            // = 16 it is 16 - 8 = 8, not 0, because count was rounded up from n and not from n +
            // 1.
            size_t want = r + 1 < count ? 8 : n - 8 * (count - 1);
            EXPECT_EQ(digit, char('0' + want)) << n;
            Bytes block(records.begin() + long(r * 9 + 1), records.begin() + long(r * 9 + 9));
            Bytes clear = desCbc(key, block, false);   // each record on its own from the vector
            for (size_t i = want; i < 8; ++i) EXPECT_EQ(clear[i], 0) << "padding";
            plain.append(reinterpret_cast<char*>(clear.data()), want);
        }
        EXPECT_EQ(plain, pw);
        // The same file now goes through the real reader, so writer and reader are checked against
        // each other as well as against OpenSSL.
        EXPECT_EQ(readBack(), pw) << n;
    }
    // Nothing but the file is left in the folder.
    EXPECT_EQ(entries(), std::vector<std::string>{"SRV1"});
}

// Fixes the digits for lengths around the block size. A password of exactly 8 or 16 characters
// gets no closing record with digit 0, so the end of the file is what ends it.
TEST_F(PswdFile, TwelveEightAndSixteenCharacters)
{
    struct { const char* pw; const char* digits; } cases[] = {
        {"ABCDEFGHIJKL", "84"}, {"ABCDEFGH", "8"}, {"ABCDEFGHIJKLMNOP", "88"},
    };
    for (const auto& c : cases) {
        store(c.pw);
        std::string file = zqtReadFile(path);
        std::string records = file.substr(file.find('\n') + 1);
        std::string digits;
        for (size_t i = 0; i < records.size(); i += 9) digits += records[i];
        EXPECT_EQ(digits, c.digits) << c.pw;
    }
}

// A bad record ends the password but is no error: the reader returns 0 and keeps what came before.
// Only a file that is not there gives RC_PSWD_FILE_NOT_FOUND.
TEST_F(PswdFile, ReaderStopsAtTheFirstRecordThatIsNotOne)
{
    uint8_t key[8];
    psSetUpDesKey(key);
    // Digit and text are set apart from each other, so a record can have a digit that is out of
    // range over a block that decrypts well. Shorter text is filled with zero bytes, as the writer
    // does: XYZ is followed by five.
    auto record = [&](char digit, const std::string& text) {
        Bytes block(8, 0);
        memcpy(block.data(), text.data(), std::min<size_t>(8, text.size()));
        Bytes enc = desCbc(key, block, true);
        return std::string(1, digit) + std::string(enc.begin(), enc.end());
    };
    // Where a bad record follows a good one, its block mostly holds readable text. A reader that
    // went on would return IJKLMNOP as well, and the comparison would fail. The short record keeps
    // its digit and 4 of its 8 cipher bytes.
    struct Case {
        const char* what;
        std::string content;
        std::string password;
    } cases[] = {
        {"digit 0 ends", "head\n" + record('8', "ABCDEFGH") + record('0', "IJKLMNOP"), "ABCDEFGH"},
        {"digit 9 ends", "head\n" + record('3', "XYZ") + record('9', "IJKLMNOP"), "XYZ"},
        {"another byte ends", "head\n" + record('8', "ABCDEFGH") + "Q", "ABCDEFGH"},
        {"short record ends", "head\n" + record('8', "ABCDEFGH") + record('8', "IJKLMNOP").substr(0, 5), "ABCDEFGH"},
        {"empty first line", "\n" + record('5', "HELLO"), "HELLO"},
        {"no records", "head only\n", ""},
        {"beyond 64 characters", "h\n" + [&] {
             // Nine full records, A to I, make 72 characters, one record more than the 64 a
             // password may have.
             std::string r;
             for (int i = 0; i < 9; ++i) r += record('8', std::string(8, char('A' + i)));
             return r;
         }(), [] {
             // The expected text ends with the eight H: the ninth record is dropped and the read
             // still succeeds.
             std::string p;
             for (int i = 0; i < 8; ++i) p += std::string(8, char('A' + i));
             return p;
         }()},
    };
    for (const auto& c : cases) {
        zqtWriteFile(path, c.content);
        EXPECT_EQ(readBack(), c.password) << c.what;
    }
    unlink(path.c_str());
    s->sessClearPassword(s);
    EXPECT_EQ(psReadPswdFile(s), RC_PSWD_FILE_NOT_FOUND);
}

TEST_F(PswdFile, AFailedWriteKeepsTheOldFile)
{
    store("OLDPASSWORD12345");
    std::string before = zqtReadFile(path);

    // Let the file system refuse everything past the first line.
    struct rlimit old;
    // The limit in force is kept for the end of the test. Only the soft limit is lowered, so the
    // process may raise it again without privilege.
    getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit small = old;
    small.rlim_cur = 60;
    // A write past the limit raises SIGXFSZ, which ends the process by default. Ignored, it leaves
    // the write to fail with an error, the case under test, so this must come before the limit is
    // set.
    signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // 60 characters need (60 + 7) / 8 = 8 records, 72 bytes, so the limit of 60 is passed whatever
    // the length of the first line.
    s->sessSetPassword(s, "NEWPASSWORDTHATISLONGERTHANSIXTYBYTESNEWPASSWORDTHATISLONGER");
    // Message 1834 (below 10000) reaches the trace; a pipe takes it, since
    // the size limit stops every file.
    int fds[2];
    // Nothing reads the pipe until the write end is closed, so what is traced has to fit into the
    // pipe's buffer, or psWritePswdFile would block.
    ASSERT_EQ(pipe(fds), 0);
    FILE* pipeOut = fdopen(fds[1], "w");
    FILE* traceWas = trGet();
    trSet(pipeOut);
    Trace[TR_SESSION] = 1;
    int rc = psWritePswdFile(s);
    Trace[TR_SESSION] = 0;
    trSet(traceWas);
    // Flushes the stream and closes fds[1]. Without this the read loop below would never see the
    // end of the pipe and would wait for ever.
    fclose(pipeOut);
    // Limit and signal are put back before the checks, so that nothing written later in this
    // process is cut off at 60 bytes.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, SIG_DFL);
    std::string traced;
    char chunk[512];
    for (ssize_t k; (k = read(fds[0], chunk, sizeof chunk)) > 0;) traced.append(chunk, size_t(k));
    close(fds[0]);
    EXPECT_EQ(rc, -1);
    EXPECT_NE(traced.find("could not be written"), std::string::npos) << traced;
    // The old content must be the same byte for byte, so the writer may not open the file itself
    // for writing before the new content is complete.
    EXPECT_EQ(zqtReadFile(path), before);
    EXPECT_EQ(entries(), std::vector<std::string>{"SRV1"});   // no temporary file left
    EXPECT_EQ(readBack(), "OLDPASSWORD12345");
}

TEST_F(PswdFile, ALinkAtThePathIsReplacedNotFollowed)
{
    // The target holds a text that is no password file, so any write through the link would show
    // as a changed content.
    std::string target = dir.file("victim");
    zqtWriteFile(target, "keep me");
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
    s->sessClearPassword(s);
    EXPECT_EQ(psReadPswdFile(s), RC_PSWD_FILE_NOT_FOUND);   // a link is not read either
    store("SECRET");
    struct stat st;
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(zqtReadFile(target), "keep me");
    EXPECT_EQ(readBack(), "SECRET");
}

// A FIFO at the path would block the open of a sign-on for ever: it is
// refused at once, and the next store replaces it with a regular file.
TEST_F(PswdFile, AFifoAtThePathIsRefusedAtOnce)
{
    // No process opens the other end, so a reader that waited in open would hang the test here
    // instead of failing it.
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    s->sessClearPassword(s);
    EXPECT_EQ(psReadPswdFile(s), RC_PSWD_FILE_NOT_FOUND);
    store("SECRET");
    struct stat st;
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(readBack(), "SECRET");
}

// Three folder levels are missing, and the write has to make them all. The mode is checked on the
// innermost, the one that holds the file.
TEST_F(PswdFile, AMissingFolderIsMadePrivate)
{
    // The folder is an option, so the session is built anew after the change. path still names the
    // old folder, which is why the last check puts the name together from sub.
    delete_SessionObject(s);
    std::string sub = dir.file("a/b/c");
    strcpy(opts->zq_pw, sub.c_str());
    s = new_SessionObject(opts.get());
    ASSERT_NE(s, nullptr);
    store("PW");
    struct stat st;
    ASSERT_EQ(stat(sub.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(readBack(), "PW");
    EXPECT_EQ(psDeletePasswordFile(s), 0);
    EXPECT_NE(access((sub + "/SRV1").c_str(), F_OK), 0);
}

// Follows one session through its sign-on steps: getPassword fills the password from the file or
// the prompt, and pswdFCleanUp stores it if writePswd is set and then wipes it. The parts build on
// each other, so their order matters.
TEST_F(PswdFile, StoredPasswordReaderAndCleanUp)
{
    // A process that may use the stored password reads it from the file.
    ASSERT_EQ(s->getPassword, pswdFGetPassword);
    store("FROMFILE");
    ASSERT_EQ(s->getPassword(s), 0);
    EXPECT_STREQ(s->sessGetPasswordAddr(s), "FROMFILE");
    EXPECT_TRUE(s->sessGetBool(s, SI_PASSWORD_KNOWN));
    // Clean-up without the write flag writes nothing and wipes it.
    std::string before = zqtReadFile(path);
    EXPECT_EQ(pswdFCleanUp(s), 0);
    EXPECT_STREQ(s->sessGetPasswordAddr(s), "");
    EXPECT_EQ(zqtReadFile(path), before);

    // Without a file the session's own way is asked and the answer stored.
    unlink(path.c_str());
    promptCalls = 0;
    // The prompt is reached only because the file is gone and the clean-up above emptied the
    // password. With one still in the session, getPassword would return at once.
    pswdFISetGetVer(s->sessGetpswdFIp(s), prompted);
    ASSERT_EQ(s->getPassword(s), 0);
    EXPECT_EQ(promptCalls, 1);
    // getPassword only marks the prompted password for writing. The file appears with
    // pswdFCleanUp, which also resets the mark so that the next clean-up does not write again.
    EXPECT_EQ(s->sessGetpswdFIp(s)->writePswd, 1);
    EXPECT_EQ(pswdFCleanUp(s), 0);
    EXPECT_EQ(s->sessGetpswdFIp(s)->writePswd, 0);
    EXPECT_EQ(readBack(), "TYPED-IN");
    // A password already there is used as it is.
    EXPECT_EQ(s->getPassword(s), 0);
    EXPECT_EQ(promptCalls, 1);
}

TEST_F(PswdFile, NewPasswordIsMailedThroughTheMailProgram)
{
    delete_SessionObject(s);
    std::string out = dir.file("mail.out");
    // The shell creates the output file and cat copies the mail into it, so the test can look at
    // what the mail program got on its standard input.
    std::string prog = "cat > " + out;
    strcpy(opts->mailprog, prog.c_str());
    s = new_SessionObject(opts.get());
    ASSERT_NE(s, nullptr);
    pswdFI* rec = s->sessGetpswdFIp(s);
    s->sessSetPassword(s, "NEWONE12");
    pswdFIsetWritePswd(rec);
    pswdFIsetMailPswd(rec);
    EXPECT_EQ(pswdFCleanUp(s), 0);
    EXPECT_EQ(rec->mailPswd, 0);
    // The mail program may still be running when the clean-up returns. The first loop waits for
    // the file, the second for its content, as the shell creates it empty; each gives up after 100
    // times 50 ms, 5 seconds.
    for (int i = 0; i < 100 && access(out.c_str(), F_OK) != 0; ++i) usleep(50000);
    for (int i = 0; i < 100 && zqtReadFile(out).empty(); ++i) usleep(50000);
    EXPECT_FALSE(zqtReadFile(out).empty());
    EXPECT_EQ(readBack(), "NEWONE12");
}

TEST(PswdGenerate, EightCharactersOfTheAlphabetFromTheKernel)
{
    std::set<char> seen;
    std::set<std::string> passwords;
    for (int n = 0; n < 2000; ++n) {
        char buf[PSWD_GEN_LEN + 1];
        // Leaves no zero byte in the buffer, so the end that strlen finds was set by the call.
        memset(buf, 'x', sizeof buf);
        ASSERT_EQ(pswdFGeneratePswd(buf), 0);
        ASSERT_EQ(strlen(buf), size_t(PSWD_GEN_LEN));
        for (int i = 0; i < PSWD_GEN_LEN; ++i) {
            // strchr also finds the closing zero of the alphabet, but the length check above has
            // shown that none of these characters is zero.
            ASSERT_NE(strchr(PSWD_ALPHABET, buf[i]), nullptr) << buf;
            seen.insert(buf[i]);
        }
        passwords.insert(buf);
    }
    // Both checks rest on chance: each character of the alphabet must turn up at least once, and
    // none of the 1,999,000 pairs of passwords may be equal. A generator that repeats itself or
    // leaves out characters fails.
    EXPECT_EQ(seen.size(), strlen(PSWD_ALPHABET));
    EXPECT_EQ(passwords.size(), 2000u);
}

namespace {

// One row holds the environment, options and user ids that go in, and the path and agent need that
// must come out. An empty expected path means that the name is refused.
struct PathCase {
    const char* what;
    const char* zqvDir;       // null: unset
    const char* passwordDir;
    const char* serverName;
    uint32_t setUid, owner, real;
    std::string expected;     // "@" stands for the program's folder
    int needAgent;
};

} // namespace

TEST(PswdPath, RulesAsATable)
{
    static char name[] = "pswdfile_test";
    static char* argv[] = {name, nullptr};
    ASSERT_EQ(psInitialization(argv), 0);
    ExtP* x = psGetExtP();
    ASSERT_NE(x, nullptr);
    // The rows overwrite the ids in the process-wide record that x points to. The copy puts them
    // back at the end, so that later tests run with the real ones.
    ExtP saved = *x;
    std::string prog = psGetProgramDir();
    char hashed[9];
    utGenerateHashedName("LOOPBACK", hashed);

    // A password folder in the options comes first. Otherwise a program without set-uid, or one
    // owned by root, uses /etc/oryx; a set-uid program run by its owner uses ZQV_DIR, and one run
    // by another user its own folder. The agent is needed only without set-uid, when the real user
    // is not root.
    const PathCase cases[] = {
        {"root, plain program", "/opt/zq", "", "SRV1", 0, 0, 0, "/etc/oryx/SRV1", 0},
        {"user, plain program", "/opt/zq", "", "SRV1", 0, 0, 1000, "/etc/oryx/SRV1", 1},
        {"owner runs own set-uid program", "/opt/zq", "", "SRV1", 1, 1234, 1234, "/opt/zq/SRV1", 0},
        {"trailing slash kept single", "/opt/zq/", "", "SRV1", 1, 1234, 1234, "/opt/zq/SRV1", 0},
        {"no ZQV_DIR: program folder", nullptr, "", "SRV1", 1, 1234, 1234, "@SRV1", 0},
        {"empty ZQV_DIR: program folder", "", "", "SRV1", 1, 1234, 1234, "@SRV1", 0},
        {"set-uid program of another user: caller's ZQV_DIR ignored", "/tmp/evil", "", "SRV1", 1, 1234, 1000, "@SRV1", 0},
        {"set-uid to root", "/opt/zq", "", "SRV1", 1, 0, 1000, "/etc/oryx/SRV1", 0},
        {"PASSWORDDIR wins", "/opt/zq", "/var/pw", "SRV1", 0, 0, 0, "/var/pw/SRV1", 0},
        {"PASSWORDDIR with slash", "/opt/zq", "/var/pw/", "SRV1", 1, 1234, 1234, "/var/pw/SRV1", 0},
        {"no SERVERNAME: hashed server name", "/opt/zq", "/var/pw", "", 0, 0, 0,
         std::string("/var/pw/") + hashed + ".PWD", 0},
        {"name with a slash refused", "/opt/zq", "", "a/b", 0, 0, 0, "", 0},
        {"dot refused", "/opt/zq", "", ".", 0, 0, 0, "", 0},
        {"dot-dot refused", "/opt/zq", "", "..", 0, 0, 0, "", 0},
        {"climbing refused", "/opt/zq", "/var/pw", "../etc/passwd", 0, 0, 0, "", 0},
        {"three dots are a name", "/opt/zq", "", "...", 0, 0, 0, "/etc/oryx/...", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Environment and ids must be in place before the session is made, since the result
        // depends on them. Unset and empty are separate rows with the same result.
        if (c.zqvDir) setenv("ZQV_DIR", c.zqvDir, 1);
        else unsetenv("ZQV_DIR");
        x->setUid = c.setUid;
        x->ownerUid = c.owner;
        x->realUid = c.real;
        auto opts = sessionOptions();
        opts->passwordAccess = 1;
        strcpy(opts->zq_pw, c.passwordDir);
        strcpy(opts->serverName, c.serverName);
        // Capturing starts before the session exists, so the count covers its creation and the
        // calls after it: a refused name is reported once in all.
        LogCapture log;
        Sess_o* s = new_SessionObject(opts.get());
        ASSERT_NE(s, nullptr);
        // The server name matters to the row without SERVERNAME, where the file name is its hash
        // plus .PWD. In the other rows the configured name stays.
        s->sessSetString(s, SI_SERVER_NAME, "LOOPBACK");
        pswdFAddserverName(s);
        char* p = nullptr;
        pswdFI* rec = pswdFGetPswdFileName(s, &p);
        ASSERT_NE(rec, nullptr);
        std::string want = c.expected;
        // The program folder already ends with a slash, so @SRV1 becomes folder plus SRV1 with
        // nothing between.
        if (!want.empty() && want[0] == '@') want = prog + want.substr(1);
        EXPECT_EQ(std::string(p), want);
        // Record, session flag and getPassword pointer must agree. With the agent needed, the
        // session may not be given the function that reads the file.
        EXPECT_EQ(pswdFIgetneedTA(rec), c.needAgent);
        EXPECT_EQ(bool(s->sessGetBool(s, SI_NEED_AGENT)), bool(c.needAgent));
        EXPECT_EQ(s->getPassword == pswdFGetPassword, !c.needAgent);
        if (want.empty()) {
            EXPECT_EQ(log.count("cannot name a password file"), 1u);
        }
        delete_SessionObject(s);
    }
    *x = saved;
    unsetenv("ZQV_DIR");
    psUnInitialization();
}
