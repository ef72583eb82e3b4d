#pragma once

#include <string_view>

namespace quorvane {

class SceneLoader {
public:
    // Asks for the named scene. The switch happens as soon as the running
    // handler or delayed call returns: the current scene's controllers end
    // then, with every pending delayed call and running routine of theirs, and
    // the new scene's start-up runs before its first frame. An unknown scene
    // name is reported and the current scene stays.
    virtual void loadScene(std::string_view sceneName) = 0;

protected:
    ~SceneLoader() = default;
};

}  // namespace quorvane
