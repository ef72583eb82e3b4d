#pragma once

#include <memory>

namespace quorvane {

// A routine that takes one step per frame, after the controllers' per-frame
// ticks.
class Routine {
public:
    virtual ~Routine() = default;
    // Returns false when the routine has ended.
    virtual bool step() = 0;
};

class FrameTime {
public:
    // Seconds between the start of the previous frame and this one, as the
    // per-frame tick sees it.
    virtual double deltaTime() const = 0;
    // Starts a routine. Its first step runs at once, the following ones once
    // per frame; it ends when step() returns false or when its scene ends.
    virtual void startRoutine(std::unique_ptr<Routine> routine) = 0;

protected:
    ~FrameTime() = default;
};

}  // namespace quorvane
