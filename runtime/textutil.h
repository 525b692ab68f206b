// Text and keyword utilities, all in one include: tokens and keywords, case
// conversion, numbers in text, CRCs and checksums, comparisons, paths,
// conversions and dumps, and the default archive description.
#pragma once
#include "runtime/textutil_case.h"
#include "runtime/textutil_cmp.h"
#include "runtime/textutil_conv.h"
#include "runtime/textutil_crc.h"
#include "runtime/textutil_desc.h"
#include "runtime/textutil_num.h"
#include "runtime/textutil_path.h"
#include "runtime/textutil_token.h"
