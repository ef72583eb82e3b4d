/*
 * Writes problem reports to standard error as single lines, and caps repeated ones by counting
 * them per kind, with a closing summary.
 */
#include "engine/report.h"

#include <algorithm>
#include <cstdio>

namespace quorvane::engine {

void reportToStderr(const std::string& message) {
    // Built whole and written at once, so that reports from two threads do not
    // interleave within a line.
    std::string line = "quorvane: " + message;
    for (char& c : line) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

// The report is held by reference and must outlive this object, whose destructor may still call
// it.
CappedReport::CappedReport(const Report& report, std::string source, std::size_t perKind)
    : report_(report), source_(std::move(source)), perKind_(perKind) {}

void CappedReport::operator()(std::string_view kind, const std::string& message) {
    auto found = counts_.find(kind);
    if (found == counts_.end()) found = counts_.emplace(std::string(kind), 0).first;
    if (++found->second <= perKind_ && report_) report_(message);
}

void CappedReport::finish() {
    for (auto& [kind, count] : counts_) {
        if (count > perKind_ && report_) {
            report_(source_ + ": " + std::to_string(count - perKind_) + " more reports of " + kind +
                    " left out");
        }
        // Cut back to the cap, so a second finish(), such as the destructor's, does not repeat the
        // summary.
        count = std::min(count, perKind_);
    }
}

}  // namespace quorvane::engine
