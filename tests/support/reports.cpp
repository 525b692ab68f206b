// Captures what a call reports. Until the trace and error-log modules land
// their stand-ins write every report to standard error, so that is what is
// captured here.
#include "tests/support/reports.h"

#include <cstdio>
#include <unistd.h>

bool ZqtReports::has(const std::string& line) const
{
    for (const auto& l : lines)
        if (l == line) return true;
    return false;
}

bool ZqtReports::hasMessage(unsigned number) const
{
    return has("message " + std::to_string(number));
}

std::string ZqtReports::text() const
{
    std::string all;
    for (const auto& l : lines) all += l + "\n";
    return all;
}

// Drops a leading "%-10s(%4u): " (source file and line).
static std::string withoutPrefix(const std::string& line)
{
    size_t open = line.find('(');
    size_t close = line.find("): ");
    if (open == std::string::npos || close == std::string::npos || close < open) return line;
    if (line.find_first_of(" \t") < line.find_last_not_of(' ', open - 1)) return line;
    for (size_t i = open + 1; i < close; ++i)
        if (line[i] != ' ' && (line[i] < '0' || line[i] > '9')) return line;
    return line.substr(close + 3);
}

ZqtReports zqtCaptureReports(const std::function<void()>& call)
{
    fflush(stderr);
    FILE* sink = tmpfile();
    int saved = dup(STDERR_FILENO);
    dup2(fileno(sink), STDERR_FILENO);
    call();
    fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);

    ZqtReports r;
    rewind(sink);
    char buf[4096];
    std::string line;
    while (fgets(buf, sizeof buf, sink)) {
        line += buf;
        if (line.back() != '\n' && !feof(sink)) continue;
        if (line.back() == '\n') line.pop_back();
        line = withoutPrefix(line);
        if (!line.empty()) r.lines.push_back(line);
        line.clear();
    }
    fclose(sink);
    return r;
}
