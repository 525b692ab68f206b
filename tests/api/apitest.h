// Small helpers the interface's tests share.
#pragma once
#include <string>

// How often what stands in text.
inline size_t zqtCount(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}
