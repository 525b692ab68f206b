// What a call reports: the lines it writes to the error log and the trace,
// captured for a test to look at. Lines come without the source-file
// prefix; empty lines are dropped.
#pragma once
#include <functional>
#include <string>
#include <vector>

struct ZqtReports {
    std::vector<std::string> lines;

    bool has(const std::string& line) const;          // a line equal to it
    bool hasMessage(unsigned number) const;           // the numbered message was reported
    bool empty() const { return lines.empty(); }
    std::string text() const;                         // every line, for failure output
};

ZqtReports zqtCaptureReports(const std::function<void()>& call);
