// The stored password file: path rules, file key, reading, the atomic
// write, deletion, generated passwords and the mail of a new password.
// Privilege is raised only around the file operations themselves.
#include "session/pswdfile.h"
#include "messages/msgnames.h"
#include "session/crypt.h"
#include "session/session.h"
#include "jur/pscrypt.h"
#include "jur/psprivilege.h"
#include "runtime/memheap.h"
#include "runtime/mempool.h"
#include "runtime/textutil_crc.h"
#include "jur/psfile.h"
#include "jur/psids.h"
#include "jur/psmail.h"
#include "jur/psrandom.h"
#include "runtime/msgout.h"
#include "runtime/retcodes.h"
#include "runtime/trace.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// pswdFI keeps its texts as distances tied to the session, so each use has to convert them back to
// an address.
char* textOf(Sess_o* s, intptr_t off) { return static_cast<char*>(sessFromOffset(s, off)); }

const char* yesNo(long v) { return v ? "true" : "false"; }

// Raised privilege for the length of one file operation.
struct Raised {
    // The destructor drops the privilege on each way out of the scope, so an early return cannot
    // leave it raised.
    Raised() { psExtPEnable(); }
    ~Raised() { psExtPDisable(); }
};

bool randomBytes(uint8_t* p, size_t n) { return psRandomBytes(p, n) == 0; }

bool writeAll(int fd, const void* data, size_t n) { return psWriteAll(fd, data, n) >= 0; }

// The first line: message 11342, ended by exactly one newline.
std::string firstLine()
{
    char text[1024] = "";
    nlMessage(MSG_STORED_PASSWORD_BACKUP_CLIENT, text);
    std::string line(text, strnlen(text, sizeof text - 1));
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    // At most 254 characters and the newline, together the 255 bytes in which psReadPswdFile looks
    // for the end of the line.
    if (line.size() > PSWD_FIRST_LINE_MAX - 1) line.resize(PSWD_FIRST_LINE_MAX - 1);
    return line + "\n";
}

// Writes the first line and the records into fd; 0, or the message to log.
int writeRecords(int fd, const uint8_t* key, const char* pw, unsigned* msgNum)
{
    std::string line = firstLine();
    if (!writeAll(fd, line.data(), line.size())) return *msgNum = 1834, -1;
    CryptObj* crypt = new_CryptObj();
    if (!crypt) return *msgNum = 1075, -1;
    size_t len = strnlen(pw, PSWD_MAX_LEN), done = 0;
    int rc = 0;
    for (;;) {
        uint8_t record[1 + DES_BLOCK_LEN] = {};
        // Ten characters give two records: "8" with eight characters, and "2" with two characters
        // and six zeros, 18 bytes in all. Exactly eight give one record, and n is 0 on the next
        // turn; an empty password gives none.
        size_t n = len - done < DES_BLOCK_LEN ? len - done : DES_BLOCK_LEN;
        if (n == 0) break;
        record[0] = uint8_t('0' + n);
        memcpy(record + 1, pw + done, n);
        crypt->desCipherData(crypt, DES_ENCRYPT, key, desVector(), record + 1, DES_BLOCK_LEN);
        bool ok = writeAll(fd, record, sizeof record);
        explicit_bzero(record, sizeof record);
        if (!ok) {
            *msgNum = 1834;
            rc = -1;
            break;
        }
        done += n;
        if (n < DES_BLOCK_LEN) break;
    }
    delete_CryptObj(crypt);
    return rc;
}

} // namespace

pswdFI* pswdFIconstructor(Sess_o* sess, MemPool pool, const char* path, const char* mailProg,
                          const uint8_t* key, int needAgent, int setUid, uint32_t uid, uint32_t gid)
{
    pswdFI* rec = static_cast<pswdFI*>(mpAlloc(pool, sizeof(pswdFI)));
    if (!rec) return nullptr;
    memset(rec, 0, sizeof *rec);
    size_t n = strlen(path);
    // Room for pswdFAddserverName to append in place: 8 hashed characters, the 4 of the suffix and
    // a zero make the 13 spare bytes; the extra 1 is for the zero of the path as given.
    char* p = static_cast<char*>(mpAlloc(pool, long(n + PSWD_PATH_SPARE + 1)));
    if (!p) return nullptr;
    memcpy(p, path, n + 1);
    rec->path = sessToOffset(sess, p);
    if (mailProg && *mailProg) {
        char* m = mpStrDup(pool, mailProg);
        if (!m) return nullptr;
        rec->mailProg = sessToOffset(sess, m);
    }
    memcpy(rec->fileKey, key, sizeof rec->fileKey);
    rec->needAgent = needAgent;
    rec->setUid = setUid;
    rec->ownerUid = uid;
    rec->ownerGid = gid;
    return rec;
}

int  pswdFIgetneedTA(const pswdFI* rec) { return rec ? rec->needAgent : 0; }
void pswdFIsetWritePswd(pswdFI* rec) { if (rec) rec->writePswd = 1; }
void pswdFIsetMailPswd(pswdFI* rec) { if (rec) rec->mailPswd = 1; }
void pswdFIresetMailPswd(pswdFI* rec) { if (rec) rec->mailPswd = 0; }
void pswdFISetGetVer(pswdFI* rec, int (*routine)(Sess_o*)) { if (rec) rec->getPassword = routine; }

pswdFI* pswdFGetPswdFileName(Sess_o* sess, char** pathOut)
{
    // The text returned through pathOut is the record's own, not a copy: pswdFAddserverName
    // extends the path through it. Without a record both results are null.
    pswdFI* rec = sess->sessGetpswdFIp(sess);
    *pathOut = rec ? textOf(sess, rec->path) : nullptr;
    return rec;
}

int pswdServerNameUsable(const char* name)
{
    return !strchr(name, '/') && strcmp(name, ".") != 0 && strcmp(name, "..") != 0;
}

void pswdFAddserverName(Sess_o* sess)
{
    char* path = nullptr;
    pswdFGetPswdFileName(sess, &path);
    size_t n = path ? strlen(path) : 0;
    // Only a path that still ends in a slash, the form psSetUpPswdFI leaves when no server name is
    // configured, gets a file name. After that it ends in the suffix, so a second call changes
    // nothing.
    if (n == 0 || path[n - 1] != '/') return;
    const char* server = sess->sessGetString(sess, SI_SERVER_NAME);
    TRACE(TR_SESSION, "Hashing %s to a long.\n", server);
    char hashed[9];
    utGenerateHashedName(server, hashed);
    memcpy(path + n, hashed, 8);
    memcpy(path + n + 8, PSWD_SUFFIX, strlen(PSWD_SUFFIX) + 1);
}

void psSetUpDesKey(uint8_t keyOut[8])
{
    char host[257] = "";
    if (psGetHostName(host, sizeof host) != RC_OK) host[0] = '\0';
    int64_t v = 1;
    for (const char* c = host; *c; ++c) {
        // signed char gives bytes from 128 up the same negative value whether plain char is signed
        // or not. The remainder can then be negative and is lifted back into 0 to
        // PSWD_HOST_MODULUS - 1. Host "ab" gives 97, then 97 * 98 = 9506. The product can exceed
        // 32 bits.
        v = (v * static_cast<signed char>(*c)) % PSWD_HOST_MODULUS;
        if (v < 0) v += PSWD_HOST_MODULUS;
    }
    char text[16];
    // The value has at most eight digits, so the padded text is exactly eight characters long.
    snprintf(text, sizeof text, "%8d", int(v));
    char out[PS_CRYPT_LEN];
    // The same text is passed for both inputs; the key is the eight characters of the result from
    // the third on.
    psCrypt(text, text, out);
    memcpy(keyOut, out + 2, 8);
    explicit_bzero(out, sizeof out);
    explicit_bzero(text, sizeof text);
}

pswdFI* psSetUpPswdFI(Sess_o* sess, MemPool pool)
{
    const clientOptions* opts = sess->sessGetOptions(sess);
    ExtP* priv = psGetExtP();
    ExtP none{};
    // setUid stays 0 in this stand-by record, so the folder rule below settles on
    // PSWD_DEFAULT_DIR.
    if (!priv) {
        none.realUid = getuid();
        priv = &none;
    }

    // A program that runs with more privilege than its caller takes no
    // folder from the caller's environment.
    std::string dir;
    const char* env = getenv("ZQV_DIR");
    if (env && *env && psCallerEnvTrusted()) dir = env;
    else dir = psGetProgramDir();
    // Later lines win: the folder chosen above survives only for a set-uid program whose owner is
    // not root, and zq_pw from the options overrides both.
    if (!(priv->setUid && priv->ownerUid != 0)) dir = PSWD_DEFAULT_DIR;
    if (opts && opts->zq_pw[0]) dir = opts->zq_pw;
    if (!dir.empty() && dir.back() != '/') dir += '/';

    std::string path = dir;
    const char* server = opts ? opts->serverName : "";
    if (*server) {
        if (pswdServerNameUsable(server)) {
            path += server;
        } else {
            TRLOG(TR_SESSION, "The server name '%s' cannot name a password file; no password file is used.\n", server);
            // An empty path turns the file off: psReadPswdFile answers RC_PSWD_FILE_NOT_FOUND, and
            // psWritePswdFile and psDeletePasswordFile return -1.
            path.clear();
        }
    }

    uint8_t key[8];
    psSetUpDesKey(key);
    // Set only for a real user other than root in a program that is not set-uid: user 1000 without
    // set-uid gives 1, root gives 0.
    int needAgent = priv->realUid != 0 && !priv->setUid;
    pswdFI* rec = pswdFIconstructor(sess, pool, path.c_str(), opts ? opts->mailprog : "", key, needAgent,
                                    int(priv->setUid), priv->ownerUid, priv->ownerGid);
    explicit_bzero(key, sizeof key);
    TRACE(TR_SESSION, "Using password file: %s, useTrustedAgent = %s.\n", path.c_str(), yesNo(needAgent));
    TRACE(TR_SESSION, "savedruid = %d, savedFileuid = %d, savedFilegid = %d\n", int(priv->realUid),
          int(priv->ownerUid), int(priv->ownerGid));
    TRACE(TR_SESSION, "setFileUID = %s, pswdAuthorized = %s needSwitchUID = %s\n", yesNo(priv->setUid),
          yesNo(priv->authorized), yesNo(priv->switchUid));
    return rec;
}

int pswdFGetPassword(Sess_o* sess)
{
    // Sources in order: the password already in the session, the file, then the record's own
    // routine.
    if (sess->sessGetPasswordAddr(sess)[0]) return RC_OK;
    int rc = psReadPswdFile(sess);
    if (rc == RC_OK) {
        // Lets pswdFCleanUp clear the password from the session later, as it can be read from the
        // file again.
        sess->sessSetBool(sess, SI_PASSWORD_KNOWN, bTrue);
        return RC_OK;
    }
    pswdFI* rec = sess->sessGetpswdFIp(sess);
    if (psGetpswdA() && rec && rec->getPassword) {
        int got = rec->getPassword(sess);
        // A password obtained this way did not come from the file; the flag makes the next
        // pswdFCleanUp write it.
        if (got == RC_OK) pswdFIsetWritePswd(rec);
        return got;
    }
    return rc;
}

int psReadPswdFile(Sess_o* sess)
{
    char* path = nullptr;
    pswdFI* rec = pswdFGetPswdFileName(sess, &path);
    if (!rec || !path || !*path) return RC_PSWD_FILE_NOT_FOUND;
    int fd;
    {
        Raised raised;
        // Privilege covers only the open; reading continues on the descriptor after it is dropped.
        // O_NOFOLLOW refuses a symbolic link as the last part of the path.
        fd = psOpenRegular(path, O_RDONLY | O_NOFOLLOW, 0, nullptr);
    }
    if (fd < 0) {
        TRACE(TR_SESSION, "File not found.\n");
        return RC_PSWD_FILE_NOT_FOUND;
    }
    TRACE(TR_SESSION, "Reading password from file %s, eff uid = %d.\n", path, int(geteuid()));
    CryptObj* crypt = new_CryptObj();
    if (!crypt) {
        close(fd);
        return RC_NO_MEMORY;
    }
    // The whole file is small: a line of at most 255 characters and eight records.
    uint8_t data[PSWD_FIRST_LINE_MAX + 16 * (1 + DES_BLOCK_LEN)];
    size_t size = 0;
    for (;;) {
        ssize_t k = read(fd, data + size, sizeof data - size);
        // An interrupted read is repeated; end of file and other errors both end the loop with the
        // bytes read so far.
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) break;
        size += size_t(k);
        if (size == sizeof data) break;
    }
    close(fd);

    size_t pos = 0;
    while (pos < size && pos < PSWD_FIRST_LINE_MAX && data[pos] != '\n') ++pos;
    if (pos < size && data[pos] == '\n') ++pos;

    char* pw = sess->sessGetPasswordAddr(sess);
    size_t len = 0;
    uint8_t block[DES_BLOCK_LEN];
    while (pos < size && data[pos] >= '1' && data[pos] <= '8') {
        size_t n = size_t(data[pos] - '0');
        // A record cut short ends the reading; the characters of the whole records before it are
        // kept.
        if (size - pos - 1 < DES_BLOCK_LEN) break;
        memcpy(block, data + pos + 1, DES_BLOCK_LEN);
        crypt->desCipherData(crypt, DES_DECRYPT, rec->fileKey, desVector(), block, DES_BLOCK_LEN);
        // len never passes 64, so the subtraction cannot wrap; once that is reached, further
        // records add nothing. With the zero written below, the session's buffer needs 65 bytes.
        size_t take = n < PSWD_MAX_LEN - len ? n : PSWD_MAX_LEN - len;
        memcpy(pw + len, block, take);
        len += take;
        pos += 1 + DES_BLOCK_LEN;
    }
    pw[len] = '\0';
    explicit_bzero(block, sizeof block);
    explicit_bzero(data, sizeof data);
    delete_CryptObj(crypt);
    return RC_OK;
}

namespace {

// The raised part of psWritePswdFile: it only notes what failed, so that
// the message is written after privilege is dropped again (the error log
// is a file the caller names). 0, or -1 with *msgNum and *subject set.
int writeRaised(Sess_o* sess, pswdFI* rec, const char* path, const std::string& dir, unsigned* msgNum,
                std::string* subject)
{
    // Held until this function returns, so writing and renaming are covered too. The message
    // number and subject are filled in beforehand, so an early return needs only -1.
    Raised raised;
    *msgNum = 1834;
    *subject = dir;
    struct stat st;
    if (stat(dir.c_str(), &st) != 0) {
        // Only a missing folder is created; an existing one keeps the mode it has.
        if (errno != ENOENT || psMakeDirPath(dir.c_str(), 0777) != 0) return -1;
        chmod(dir.c_str(), 0700);   // a folder made for passwords is private
    } else if (!S_ISDIR(st.st_mode)) {
        return -1;
    }

    // A temporary file in the same folder, renamed over the old file only
    // once it is complete: a failed write leaves the old file as it was.
    *subject = path;
    std::string tmp;
    int fd = -1;
    for (int tries = 0; tries < 16 && fd < 0; ++tries) {
        uint8_t r[6];
        if (!randomBytes(r, sizeof r)) break;
        char name[32];
        snprintf(name, sizeof name, "/.zqpw%02x%02x%02x%02x%02x%02x", r[0], r[1], r[2], r[3], r[4], r[5]);
        tmp = dir + name;
        fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        // Only a name already taken is worth another try with new random bytes; other errors end
        // the loop.
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return -1;
    // The umask can take bits away from the mode given to open; this sets exactly 0600.
    fchmod(fd, 0600);
    if (rec->setUid && fchown(fd, rec->ownerUid, rec->ownerGid) != 0)
        TRACE(TR_SESSION, "psWritePswdFile(): fchown failed, errno = %d\n", errno);

    *msgNum = 0;
    int rc = writeRecords(fd, rec->fileKey, sess->sessGetPasswordAddr(sess), msgNum);
    // The data must reach the disk before the rename, or a crash could leave the final name on an
    // incomplete file. The tests of rc keep the message number of the first failure.
    if (rc == 0 && fsync(fd) != 0) rc = -1, *msgNum = 1834;
    if (close(fd) != 0 && rc == 0) rc = -1, *msgNum = 1834;
    if (rc == 0 && rename(tmp.c_str(), path) != 0) rc = -1, *msgNum = 1834;
    if (rc != 0) unlink(tmp.c_str());
    return rc;
}

} // namespace

int psWritePswdFile(Sess_o* sess)
{
    char* path = nullptr;
    pswdFI* rec = pswdFGetPswdFileName(sess, &path);
    if (!rec || !path || !*path) {
        TRNLSLOG(TR_SESSION, MSG_PASSWORD_FILE_FOLDER_COULD_NOT_WRITTEN, path ? path : "");
        return -1;
    }
    const char* slash = strrchr(path, '/');
    // "/a/b.PWD" gives "/a", "b.PWD" gives ".", and "/b.PWD" gives an empty text that becomes "/".
    std::string dir = slash ? std::string(path, size_t(slash - path)) : std::string(".");
    if (dir.empty()) dir = "/";

    unsigned msgNum = 0;
    std::string subject;
    int rc = writeRaised(sess, rec, path, dir, &msgNum, &subject);
    if (rc != 0) {
        if (msgNum == 1075) TRNLSLOG(TR_SESSION, MSG_NOT_ENOUGH_MEMORY_ENCRYPT);
        else TRNLSLOG(TR_SESSION, MSG_PASSWORD_FILE_FOLDER_COULD_NOT_WRITTEN, subject.c_str());
    }
    return rc;
}

int psDeletePasswordFile(Sess_o* sess)
{
    char* path = nullptr;
    pswdFGetPswdFileName(sess, &path);
    if (!path || !*path) return -1;
    Raised raised;
    return unlink(path);
}

int pswdFCleanUp(Sess_o* sess)
{
    pswdFI* rec = sess->sessGetpswdFIp(sess);
    if (!rec) return RC_OK;
    int rc = RC_OK;
    if (rec->writePswd) {
        rc = psWritePswdFile(sess);
        // The flags are cleared whatever the write returned, so one request leads to one attempt.
        rec->writePswd = 0;
        if (rec->mailPswd && rec->mailProg) psMailPswd(sess);
        rec->mailPswd = 0;
    }
    // Comes last because psWritePswdFile and psMailPswd both take the password from the session.
    if (sess->sessGetBool(sess, SI_PASSWORD_KNOWN)) sess->sessClearPassword(sess);
    return rc;
}

int pswdFGeneratePswd(char* buffer)
{
    const size_t alphabet = strlen(PSWD_ALPHABET);              // 41
    // 256 / 41 is 6 and 6 * 41 is 246, so bytes 246 to 255 are skipped; if kept, they would favour
    // the first ten characters. Byte 100 gives 100 % 41 = 18, the letter S.
    const unsigned limit = unsigned(256 / alphabet * alphabet);  // 246: no bias
    int n = 0;
    while (n < PSWD_GEN_LEN) {
        uint8_t r[16];
        if (!randomBytes(r, sizeof r)) {
            TRLOG(TR_ERROR, "pswdFGeneratePswd(): getrandom failed, errno = %d\n", errno);
            buffer[0] = '\0';
            return RC_SYSTEM_ERROR;
        }
        for (size_t i = 0; i < sizeof r && n < PSWD_GEN_LEN; ++i)
            if (r[i] < limit) buffer[n++] = PSWD_ALPHABET[r[i] % alphabet];
        explicit_bzero(r, sizeof r);
    }
    buffer[n] = '\0';
    return RC_OK;
}

// Reported from the detached mailer.
static void mailReport(int what, const char* prog)
{
    TRNLSLOG(TR_SESSION, what == PS_MAIL_NOT_STARTED ? MSG_MAIL_PROGRAM_COULD_NOT_STARTED : MSG_MAIL_PROGRAM_ENDED_ERROR, prog);
}

void psMailPswd(Sess_o* sess)
{
    pswdFI* rec = sess->sessGetpswdFIp(sess);
    if (!rec || !rec->mailProg) return;
    const char* prog = textOf(sess, rec->mailProg);
    char* path = textOf(sess, rec->path);
    const char* slash = path ? strrchr(path, '/') : nullptr;
    // Just the last part of the path goes into the message, or the whole path when it has no
    // slash.
    const char* fileName = slash ? slash + 1 : (path ? path : "");
    char text[2048] = "";
    nlMessage(MSG_NEW_PASSWORD_GENERATED_NODE, text, fileName, sess->sessGetPasswordAddr(sess));

    psMailText(prog, text, mailReport);
    // The text holds the new password in the clear, so it is wiped before the stack space is given
    // up.
    explicit_bzero(text, sizeof text);
}
