// The archive options' defaults.
#include "gui/controllers/aroptions.h"
#include "gui/controllers/baoptions.h"
#include "runtime/textutil_desc.h"
#include "runtime/msgout.h"

DcgArOptions cgDefaultArOptions(Sess_o* session)
{
    // The compression settings and their forced bits are the backup's.
    DcgBaOptions b = cgDefaultBaOptions(session);
    DcgArOptions o{};
    o.forced = b.forced & (BAF_COMPRESSION | BAF_COMPRESS_ALWAYS);
    o.compression = b.compression;
    o.compressAlways = b.compressAlways;
    char text[NL_MSGBUF_LEN];
    GenDefaultArchDescription(text);
    o.descriptions.push_back(text);
    o.descQueries = session && session->sessTestFuncMap(session, SERVER_FUNC_ENHANCED);
    return o;
}
