#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace quorvane::engine {

// Where the engine tells of problems it survives: a damaged store, a failed
// flush, a content fault met at run time. Each message names what and where.
using Report = std::function<void(const std::string& message)>;

// Writes the message to standard error, one line, prefixed with the program.
void reportToStderr(const std::string& message);

// Passes on at most a few reports of each kind, so that a file damaged a
// million times over is told in a few lines; finish() then says how many of
// each kind were left out.
class CappedReport {
public:
    static constexpr std::size_t kDefaultPerKind = 8;

    CappedReport(const Report& report, std::string source, std::size_t perKind = kDefaultPerKind);
    CappedReport(const CappedReport&) = delete;
    CappedReport& operator=(const CappedReport&) = delete;
    ~CappedReport() { finish(); }

    void operator()(std::string_view kind, const std::string& message);
    // "SOURCE: 999 more reports of KIND left out", once per kind capped.
    void finish();

private:
    const Report& report_;
    std::string source_;
    std::size_t perKind_;
    std::map<std::string, std::size_t, std::less<>> counts_;
};

}  // namespace quorvane::engine
