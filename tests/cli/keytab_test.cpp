// Key tables and the key decoder: every row's bytes decode to the row's
// code (the earlier of two equal rows wins), unknown sequences ring and
// give Beep, the erase character is BackSpace, TERM picks the table, and
// the rows agree with the terminfo database where it has the terminal.
#include "console/clkeytab.h"
#include "console/clterm.h"
#include "tests/support/msgfixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <unistd.h>

namespace {

struct Decoded {
    int key, mapped, waitingAfter;
    std::string out;
};

// Feeds bytes through a pipe and decodes the first key as the editor does.
Decoded decode(const std::string& bytes)
{
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    EXPECT_EQ(write(fds[1], bytes.data(), bytes.size()), (ssize_t)bytes.size());
    testing::internal::CaptureStdout();
    Decoded d{};
    d.key = psReadByte(fds[0]);
    int control = 0;
    psRemapControlChar(&d.key, &control, fds[0], &d.mapped);
    fflush(stdout);
    d.out = testing::internal::GetCapturedStdout();
    d.waitingAfter = psRemainingBytes(fds[0]);
    close(fds[0]);
    close(fds[1]);
    return d;
}

std::string bytesOf(const termKeyDesc& row)
{
    return std::string((const char*)row.seq, row.length);
}

// The code the first row with exactly these bytes gives (single bytes: the
// first row that begins with the byte).
int expectedCode(const termKeyTable& t, const std::string& bytes)
{
    for (int i = 0; i < t.count; i++) {
        const termKeyDesc& r = t.rows[i];
        if (bytes.size() == 1 ? r.seq[0] == (uint8_t)bytes[0] : bytesOf(r) == bytes)
            return r.code == KEY_ENTER2 ? (int)KEY_ENTER : (int)r.code;
    }
    return -1;
}

class KeyTable : public ::testing::Test {
protected:
    void SetUp() override { psSetEraseChar(-1); }
};

}  // namespace

TEST_F(KeyTable, RowCountsAndAscendingOrder)
{
    const int counts[TERM_TABLE_COUNT] = { 25, 25, 25, 25, 23, 18, 24 };
    for (int i = 0; i < TERM_TABLE_COUNT; i++) {
        const termKeyTable& t = termKeyTables[i];
        EXPECT_EQ(t.count, counts[i]) << t.term;
        // The search relies on ascending rows; dtterm's trailing ESC row is
        // the one exception the tables carry (a lone ESC never searches).
        for (int r = 1; r < t.count; r++) {
            if (std::string(t.term) == "dtterm" && r == t.count - 1) continue;
            EXPECT_LE(std::memcmp(t.rows[r - 1].seq, t.rows[r].seq, KEY_SEQ_MAX), 0)
                << t.term << " row " << r;
        }
        for (int r = 0; r < t.count; r++) EXPECT_STREQ(t.rows[r].name, clKeyName(t.rows[r].code));
    }
}

TEST_F(KeyTable, EveryRowDecodesToItsCode)
{
    for (const termKeyTable& t : termKeyTables) {
        psSelectTable(t.term);
        for (int r = 0; r < t.count; r++) {
            std::string b = bytesOf(t.rows[r]);
            if (b.empty() || b == "\x1b") continue;   // empty rows never match; a lone ESC is Esc
            Decoded d = decode(b);
            EXPECT_EQ(d.key, expectedCode(t, b)) << t.term << " row " << r;
            EXPECT_EQ(d.mapped, 1) << t.term << " row " << r;
            EXPECT_EQ(d.out, "") << t.term << " row " << r;
            EXPECT_EQ(d.waitingAfter, 0) << t.term << " row " << r;
        }
    }
    // Earlier rows win: tab is Tab right, DEL Delete, ESC [ C Right arrow.
    psSelectTable("xterm");
    EXPECT_EQ(decode("\t").key, (int)KEY_TAB_RIGHT);
    EXPECT_EQ(decode("\x7f").key, (int)KEY_DELETE);
    EXPECT_EQ(decode("\x1b[C").key, (int)KEY_RIGHT);
    EXPECT_EQ(decode("\r").key, (int)KEY_ENTER);
}

TEST_F(KeyTable, UnknownSequencesRingAndDiscardTypeahead)
{
    struct { const char* term; const char* bytes; } cases[] = {
        { "xterm", "\x1b[Qxyz" },
        { "vt100", "\x1b[2~" },    // Insert has no vt100 row
        { "vt100", "\x1b[F" },     // nor End
        { "vt100", "\x7f" },       // nor Delete: a plain byte, left unmarked
        { "ansi-term", "\x1b[3~" },
    };
    for (auto& c : cases) {
        psSelectTable(c.term);
        Decoded d = decode(c.bytes);
        if (c.bytes[0] == 0x1b) {
            EXPECT_EQ(d.key, (int)KEY_BEEP) << c.term << " " << c.bytes + 1;
            EXPECT_EQ(d.out, "\a") << c.term;
            EXPECT_EQ(d.waitingAfter, 0) << c.term;
        } else {
            EXPECT_EQ(d.key, 0x7f);
            EXPECT_EQ(d.mapped, 0);
        }
    }
}

TEST_F(KeyTable, LoneEscAndPlainCharacters)
{
    psSelectTable("xterm");
    Decoded esc = decode("\x1b");
    EXPECT_EQ(esc.key, (int)KEY_ESC);
    EXPECT_EQ(esc.mapped, 0);
    // "A" is text although 65 is the code of Up arrow.
    Decoded a = decode("A");
    EXPECT_EQ(a.key, 'A');
    EXPECT_EQ(a.mapped, 0);
}

TEST_F(KeyTable, EraseCharacterIsBackSpace)
{
    psSelectTable("xterm");
    psSetEraseChar(0x7f);
    Decoded d = decode("\x7f");
    EXPECT_EQ(d.key, (int)KEY_BACKSPACE);
    EXPECT_EQ(d.mapped, 1);
    psSetEraseChar(-1);
}

TEST_F(KeyTable, TermSelectsTheTable)
{
    struct { const char* term; const char* table; } cases[] = {
        { nullptr, "xterm" }, { "", "xterm" }, { "xterm-256color", "xterm" }, { "VT100", "xterm" },
        { "vt100", "vt100" }, { "qivterm", "qivterm" }, { "dtterm", "dtterm" },
        { "iris-ansi", "iris-ansi" }, { "ansi-term", "ansi-term" }, { "link220", "link220" },
    };
    for (auto& c : cases) EXPECT_STREQ(clKeyTableFor(c.term)->term, c.table) << (c.term ? c.term : "(unset)");
}

// Rows checked against terminfo for the terminals that have an entry.
TEST_F(KeyTable, RowsAgreeWithTerminfo)
{
    if (zqtCommandOutput("command -v infocmp").empty()) GTEST_SKIP() << "infocmp is not installed";
    struct { const char* entry; const char* cap; const char* table; uint32_t code; } cases[] = {
        { "xterm-r6", "kf1", "xterm", KEY_F1 },      { "xterm-r6", "kf3", "xterm", KEY_F3 },
        { "xterm-r6", "kich1", "xterm", KEY_INSERT }, { "dtterm", "kdch1", "dtterm", KEY_DELETE },
        { "vt100", "kf1", "vt100", KEY_F1 },          { "vt100", "kf3", "vt100", KEY_F3 },
        { "ansi", "kich1", "ansi-term", KEY_INSERT }, { "ansi", "kf1", "ansi-term", KEY_F1 },
        { "ansi", "kf3", "ansi-term", KEY_F3 },       { "ansi", "khome", "ansi-term", KEY_HOME },
        { "ansi", "kcbt", "ansi-term", KEY_TAB_LEFT }, { "ansi", "kcuu1", "ansi-term", KEY_UP },
        { "iris-ansi", "kf1", "iris-ansi", KEY_F1 },  { "iris-ansi", "kich1", "iris-ansi", KEY_INSERT },
        { "iris-ansi", "kcbt", "iris-ansi", KEY_TAB_LEFT },
    };
    int checked = 0;
    for (auto& c : cases) {
        std::string v = zqtCommandOutput(std::string("infocmp -1 ") + c.entry +
                                         " 2>/dev/null | sed -n 's/^[[:space:]]*" + c.cap +
                                         "=\\(.*\\),$/\\1/p'");
        while (!v.empty() && (v.back() == '\n')) v.pop_back();
        if (v.empty()) continue;   // no entry, or no such capability in it
        std::string bytes;
        for (size_t i = 0; i < v.size(); i++) {
            if (v[i] == '\\' && i + 1 < v.size() && v[i + 1] == 'E') { bytes += '\x1b'; i++; }
            else bytes += v[i];
        }
        psSelectTable(c.table);
        EXPECT_EQ(expectedCode(*clKeyTableFor(c.table), bytes), (int)c.code) << c.entry << " " << c.cap;
        EXPECT_EQ(decode(bytes).key, (int)c.code) << c.entry << " " << c.cap;
        checked++;
    }
    if (checked == 0) GTEST_SKIP() << "no terminfo entry of these terminals";
}
