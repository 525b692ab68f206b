// Test support of the administrative client's tests: canned response
// streams built record by record, a verb source that hands them out split
// at chosen byte boundaries, and golden output files.
#pragma once
#include "admin/admresp.h"
#include "admin/admstream.h"

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

// Builds the bytes of a response stream.
struct RespBytes {
    std::string b;
    RespBytes& u8(int v);
    RespBytes& u16(int v);
    RespBytes& u32(uint32_t v);
    RespBytes& raw(const std::string& s);
    RespBytes& text(const std::string& s, int type = REC_TEXT);   // records 1 and 4
    RespBytes& block(const std::string& s);                       // record 3
    RespBytes& console(int32_t number, const std::string& name, const std::string& text);
    RespBytes& end(int code, uint32_t count = 0);
    // Table: count, title, then columns (width, alignment, heading).
    RespBytes& table(const std::string& title, const std::vector<std::tuple<int, int, std::string>>& cols);
    RespBytes& cell(int type, const std::string& value, int decimals = 0);
    RespBytes& cellU32(int type, uint32_t v);
    RespBytes& endTable();
};

// Verbs handed out in order; exhausted gives -50 (a lost connection).
struct CannedVerbs {
    std::vector<std::string> verbs;
    size_t next = 0;
    static int nextVerb(void* ctx, const uint8_t** data, uint32_t* length);
};
// The stream split at the given byte positions.
CannedVerbs splitAt(const std::string& bytes, const std::vector<size_t>& cuts);

// Everything the response loop writes, and its result.
struct RespRun {
    std::string all;          // every piece in order
    std::string redirected;   // the pieces a redirection file would get
    int rc = 0;
    int pageQuestions = 0;
};
RespRun runResponse(CannedVerbs& verbs, AdmRespConfig cfg, int pageAnswer = -1);
AdmRespConfig respConfig(int columns, int rows = 0);

// Compares text with tests/admin/golden/<name>; with ZQ_UPDATE_GOLDEN set
// in the environment the file is written instead.
void expectGolden(const std::string& name, const std::string& text);

// Opens the built repository with the number formats of format 1.
void admTestMessages();

// ---- definitions
#include "runtime/msgrepo.h"
#include "runtime/nlsinfo.h"
#include "tests/support/testsupport.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <fstream>

inline RespBytes& RespBytes::u8(int v) { b.push_back((char)(uint8_t)v); return *this; }
inline RespBytes& RespBytes::u16(int v) { u8(v >> 8); return u8(v); }
inline RespBytes& RespBytes::u32(uint32_t v) { u16((int)(v >> 16)); return u16((int)(v & 0xFFFF)); }
inline RespBytes& RespBytes::raw(const std::string& s) { b += s; return *this; }
inline RespBytes& RespBytes::text(const std::string& s, int type) { return u8(type).u16((int)s.size()).raw(s); }

inline RespBytes& RespBytes::block(const std::string& s)
{
    u8(REC_BLOCK);
    raw(std::string(10, '\x7f'));   // the bytes the client does not use
    return u16((int)s.size()).raw(s);
}

inline RespBytes& RespBytes::console(int32_t number, const std::string& name, const std::string& text)
{
    // Nine fields: 0 "x", 1 the name, 2-7 empty, 8 the text; the data area
    // holds them in the order 8, 0, 1 to show that offsets are honoured.
    u8(REC_CONSOLE).u32(0).u32((uint32_t)number).raw(std::string(7, '\0'));
    uint16_t off8 = 0, off0 = (uint16_t)text.size(), off1 = (uint16_t)(off0 + 1);
    u16(off0).u16(1).u16(off1).u16((int)name.size());
    for (int i = 2; i < 8; ++i) u16(0).u16(0);
    u16(off8).u16((int)text.size());
    return raw(text).raw("x").raw(name);
}

inline RespBytes& RespBytes::end(int code, uint32_t count) { return u8(REC_END).u16(code).u32(count); }

inline RespBytes& RespBytes::table(const std::string& title, const std::vector<std::tuple<int, int, std::string>>& cols)
{
    u8(REC_TABLE).u16((int)cols.size()).u16((int)title.size()).raw(title);
    for (const auto& [width, align, heading] : cols) u16(width).u8(align).u16((int)heading.size()).raw(heading);
    return *this;
}

inline RespBytes& RespBytes::cell(int type, const std::string& value, int decimals)
{
    return u8(type).u8(0).u8(0).u8(decimals).u16((int)value.size()).raw(value);
}

inline RespBytes& RespBytes::cellU32(int type, uint32_t v)
{
    std::string s;
    for (int i = 3; i >= 0; --i) s.push_back((char)(uint8_t)(v >> (8 * i)));
    return cell(type, s);
}

inline RespBytes& RespBytes::endTable() { return u8(255).u8(0).u8(0).u8(0).u16(0); }

inline int CannedVerbs::nextVerb(void* ctx, const uint8_t** data, uint32_t* length)
{
    auto* v = static_cast<CannedVerbs*>(ctx);
    if (v->next >= v->verbs.size()) return -50;
    const std::string& s = v->verbs[v->next++];
    *data = reinterpret_cast<const uint8_t*>(s.data());
    *length = (uint32_t)s.size();
    return 0;
}

inline CannedVerbs splitAt(const std::string& bytes, const std::vector<size_t>& cuts)
{
    CannedVerbs v;
    size_t from = 0;
    for (size_t c : cuts) {
        v.verbs.push_back(bytes.substr(from, c - from));
        from = c;
    }
    v.verbs.push_back(bytes.substr(from));
    return v;
}

namespace admtest_detail {
struct Capture {
    RespRun* run;
    int answer;
};
inline void captureWrite(void* ctx, const char* text, bool redirect)
{
    auto* c = static_cast<Capture*>(ctx);
    c->run->all += text;
    if (redirect) c->run->redirected += text;
}
inline int captureAsk(void* ctx)
{
    auto* c = static_cast<Capture*>(ctx);
    ++c->run->pageQuestions;
    c->run->all += "<page?>";
    return c->answer;
}
}   // namespace admtest_detail

inline RespRun runResponse(CannedVerbs& verbs, AdmRespConfig cfg, int pageAnswer)
{
    RespRun run;
    admtest_detail::Capture cap{&run, pageAnswer};
    AdmOutput out{admtest_detail::captureWrite, admtest_detail::captureAsk, &cap};
    AdmStream s;
    admStreamInit(&s, CannedVerbs::nextVerb, &verbs);
    run.rc = admProcessResponse(&s, &cfg, &out);
    return run;
}

inline AdmRespConfig respConfig(int columns, int rows)
{
    AdmRespConfig c{};
    c.rows = rows;
    c.columns = columns;
    c.paging = rows > 0;
    c.codeSet = 21;
    return c;
}

inline void expectGolden(const std::string& name, const std::string& text)
{
    std::string path = std::string(ZQ_SOURCE_DIR) + "/tests/admin/golden/" + name;
    if (getenv("ZQ_UPDATE_GOLDEN")) {
        std::ofstream(path, std::ios::binary) << text;
        return;
    }
    EXPECT_EQ(zqtReadFile(path), text) << "golden file " << name;
}

inline void admTestMessages()
{
    static bool done = [] {
        newNlsGlobalObject(nullptr);
        nlinit((std::string(ZQ_BINARY_DIR) + "/zqcameng.txt").c_str(), 10, nullptr);
        nls.thousandsSep = ',';
        nls.decimalSep = '.';
        return true;
    }();
    (void)done;
}
