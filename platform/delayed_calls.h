#pragma once

#include <string_view>

namespace quorvane {

// Delayed calls of one controller. Each controller has its own instance; the
// engine runs the named method of that controller once the delay has passed.
//
// Calls that fall due in the same frame run by due time, then in the order
// they were scheduled. A call scheduled while delayed calls are running runs
// in a later frame at the earliest, even with a delay of zero.
class DelayedCalls {
public:
    // methodName must be one of the controller's methods; the controller's
    // invoke() helper guarantees that. The name is kept as given, so it must
    // outlive the call (the controllers pass names from their static tables).
    virtual void schedule(std::string_view methodName, double delaySeconds) = 0;
    // Drops every pending call of this controller. Calls already running are
    // not interrupted; calls of other controllers are not touched.
    virtual void cancelAll() = 0;

protected:
    ~DelayedCalls() = default;
};

}  // namespace quorvane
