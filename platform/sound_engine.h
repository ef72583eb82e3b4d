#pragma once

#include <string_view>

namespace quorvane {

class SceneObject;

class SoundEngine {
public:
    // Posts a named event (a one-shot, a loop start or stop, a music state)
    // on an object. Never blocks; an event the sound bank lacks is reported
    // once and ignored.
    virtual void postEvent(std::string_view event, const SceneObject& on) = 0;
    // Sets a named real-time parameter for every sound; value 0..100.
    virtual void setGlobalParameter(std::string_view parameter, float value) = 0;

protected:
    ~SoundEngine() = default;
};

}  // namespace quorvane
