// Tokens, keywords and the layout of options-file lines.
#include "gui/controllers/optline.h"
#include "runtime/options/optkeywords.h"

#include <cctype>
#include <cstring>

namespace {

// Cuts options-file lines into pieces for the editors. There are two ways of splitting: oflToken
// breaks at each space, even inside quotes, while oflLayout goes through tokenEnd, which keeps a
// quoted value whole and so does not take an asterisk inside it for a comment.
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The end of the token that starts at p: a quote runs to its partner.
const char* tokenEnd(const char* p)
{
    while (*p && !isSpace(*p)) {
        if (*p == '"' || *p == '\'') {
            const char* close = std::strchr(p + 1, *p);
            // A quote without a partner takes the rest of the line.
            if (!close) return p + std::strlen(p);
            p = close;
        }
        p++;
    }
    return p;
}

}   // namespace

std::string oflToken(const char* line, int n)
{
    if (!line) return "";
    const char* p = line;
    for (int i = 0;; i++) {
        while (*p && isSpace(*p)) p++;
        if (!*p) return "";
        const char* start = p;
        while (*p && !isSpace(*p)) p++;
        if (i == n) return std::string(start, p);
    }
}

std::string oflUpper(std::string text)
{
    // toupper is undefined for negative char values, hence the cast.
    for (char& c : text) c = char(std::toupper((unsigned char)c));
    return text;
}

int oflOptionId(optionObject* options, const char* keyword)
{
    if (!options || !options->shTab || !keyword || !*keyword) return -1;
    int id = options->shTab->optSTStringToId(options->shTab, oflUpper(keyword).c_str());
    return id == OPT_ID_LAST ? -1 : id;
}

void oflLayout(const char* line, std::string* indent, std::string* comment)
{
    const char* p = line;
    while (*p == ' ' || *p == '\t') p++;
    indent->assign(line, p);
    comment->clear();
    const char* prevEnd = nullptr;
    while (*p) {
        while (*p && isSpace(*p)) p++;
        if (!*p) break;
        // Without an earlier token the asterisk opens a comment line, which yields no comment
        // here. For BOOKS "a * b" * x the comment is " * x", its leading blank included.
        if (*p == '*' && prevEnd) {
            comment->assign(prevEnd);
            return;
        }
        prevEnd = tokenEnd(p);
        p = prevEnd;
    }
}
