// mkhelp: compiles the console help source (cli/help/*.txt) into the binary
// help file zqvc.hlp that the HELP command of zqvc reads. Source format:
// "# ..." lines are comments; "== title" starts a topic of the help index;
// the lines after it, up to the next title, are its text. A text longer
// than one screen goes on in continuation topics that are not listed.
// All integers big-endian: a 6-byte header (link count, topic count, line
// width), 6-byte links (unused, link id, topic), 60-byte topics (type,
// continuation, text offset, line count, 48-byte title), then the texts in
// lines of exactly the line width, blank-padded. On any error it writes
// nothing.
//
//   mkhelp -o zqvc.hlp source.txt
#include "runtime/bigendian.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr unsigned LINE_WIDTH = 78;
constexpr unsigned TITLE_LEN = 48;
constexpr unsigned LINES_PER_TOPIC = 18;   // a screen of 24 rows shows a part at once
constexpr unsigned MAX_TOPICS = 65534;      // topic numbers are u16; 65535 means none

struct Topic {
    uint16_t type = 1, next = 0;
    std::string title;
    std::vector<std::string> lines;
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4 || std::strcmp(argv[1], "-o") != 0) {
        std::fprintf(stderr, "usage: mkhelp -o zqvc.hlp source.txt\n");
        return 2;
    }
    std::ifstream in(argv[3]);
    if (!in) { std::fprintf(stderr, "%s: cannot be read\n", argv[3]); return 1; }

    std::vector<Topic> source;
    std::string line;
    int lineNo = 0, errors = 0;
    while (std::getline(in, line)) {
        lineNo++;
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
        if (!line.empty() && line[0] == '#') continue;
        if (line.rfind("== ", 0) == 0) {
            Topic t;
            t.title = line.substr(3);
            if (t.title.empty() || t.title.size() > TITLE_LEN) {
                std::fprintf(stderr, "%s:%d: a title has 1 to %u characters\n", argv[3], lineNo, TITLE_LEN);
                errors++;
            }
            source.push_back(t);
            continue;
        }
        if (source.empty()) {
            if (!line.empty()) { std::fprintf(stderr, "%s:%d: text before the first title\n", argv[3], lineNo); errors++; }
            continue;
        }
        if (line.size() > LINE_WIDTH) {
            std::fprintf(stderr, "%s:%d: a line has at most %u characters\n", argv[3], lineNo, LINE_WIDTH);
            errors++;
        }
        source.back().lines.push_back(line);
    }
    // Empty lines at the end of a topic are dropped.
    for (Topic& t : source)
        while (!t.lines.empty() && t.lines.back().empty()) t.lines.pop_back();

    // Index topics first (their numbers are their index positions), then
    // the continuations of long texts.
    std::vector<Topic> topics = source;
    for (size_t i = 0; i < source.size(); i++) {
        std::vector<std::string> all = source[i].lines;
        if (all.size() <= LINES_PER_TOPIC) continue;
        topics[i].lines.assign(all.begin(), all.begin() + LINES_PER_TOPIC);
        size_t prev = i;
        for (size_t at = LINES_PER_TOPIC; at < all.size(); at += LINES_PER_TOPIC) {
            Topic c;
            c.type = 0;
            c.title = source[i].title;
            c.lines.assign(all.begin() + at, all.begin() + std::min(all.size(), at + LINES_PER_TOPIC));
            topics.push_back(c);
            topics[prev].next = (uint16_t)(topics.size() - 1);
            prev = topics.size() - 1;
        }
    }
    if (source.empty()) { std::fprintf(stderr, "%s: no topics\n", argv[3]); errors++; }
    if (topics.size() > MAX_TOPICS) { std::fprintf(stderr, "%s: too many topics\n", argv[3]); errors++; }
    if (errors) return 1;

    size_t n = topics.size();
    std::string out(6 + 6 * n + 60 * n, '\0');
    unsigned char* p = (unsigned char*)out.data();
    SetTwo(p, (uint16_t)(n + 1));
    SetTwo(p + 2, (uint16_t)n);
    SetTwo(p + 4, (uint16_t)LINE_WIDTH);
    for (size_t i = 0; i < n; i++) {
        unsigned char* l = p + 6 + 6 * i;
        SetTwo(l, 0);
        SetTwo(l + 2, (uint16_t)i);
        SetTwo(l + 4, (uint16_t)i);
    }
    uint32_t offset = (uint32_t)out.size();
    std::string texts;
    for (size_t i = 0; i < n; i++) {
        unsigned char* t = (unsigned char*)out.data() + 6 + 6 * n + 60 * i;
        SetTwo(t, topics[i].type);
        SetTwo(t + 2, topics[i].next);
        SetFour(t + 4, offset + (uint32_t)texts.size());
        SetFour(t + 8, (uint32_t)topics[i].lines.size());
        std::string title = topics[i].title;
        title.resize(TITLE_LEN, ' ');
        std::memcpy(t + 12, title.data(), TITLE_LEN);
        for (std::string l : topics[i].lines) {
            l.resize(LINE_WIDTH, ' ');
            texts += l;
        }
    }
    out += texts;

    std::string tmp = std::string(argv[2]) + ".tmp";
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) { std::fprintf(stderr, "%s: cannot be written\n", tmp.c_str()); return 1; }
    bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok || std::rename(tmp.c_str(), argv[2]) != 0) {
        std::remove(tmp.c_str());
        std::fprintf(stderr, "%s: cannot be written\n", argv[2]);
        return 1;
    }
    return 0;
}
