#pragma once

#include <nlohmann/json.hpp>

#include <cstdio>
#include <functional>
#include <string>

namespace quorvane::engine {

// The JSON Lines trace of every platform call a controller makes, each line
// stamped with the engine's time in seconds. Building a line costs an
// allocation, so callers ask enabled() first.
class Tracer {
public:
    using Sink = std::function<void(const std::string& line)>;

    void setSink(Sink sink) { sink_ = std::move(sink); }
    void setTraceParameters(bool on) { traceParameters_ = on; }
    bool enabled() const { return static_cast<bool>(sink_); }
    bool parametersEnabled() const { return enabled() && traceParameters_; }
    void setTime(double seconds) { time_ = seconds; }

    // event holds the call's own fields; "t" is added in front.
    void emit(const nlohmann::ordered_json& event) const;

private:
    Sink sink_;
    bool traceParameters_ = false;
    double time_ = 0;
};

}  // namespace quorvane::engine
