#pragma once

#include <string_view>

namespace quorvane {

struct Colour {
    float r = 1, g = 1, b = 1, a = 1;  // each 0..1
    friend bool operator==(const Colour&, const Colour&) = default;
};

struct Vec2 {
    float x = 0, y = 0;  // layout units; y grows downwards
    friend bool operator==(const Vec2&, const Vec2&) = default;
};

// One named object of the current scene: an image, a button, a text, a cover
// or a plain group. Controllers reach the objects the scene bound to their
// fields through this and nothing else.
//
// Every call takes effect at once on the scene's state (what is drawn follows
// with the next frame) and never fails: a call that does not fit the object
// (a picture index beyond its list, a text on an object without one) is
// reported once by the engine and otherwise ignored.
class SceneObject {
public:
    virtual std::string_view name() const = 0;

    // Switches the object itself on or off. Children of a hidden object are
    // not drawn and take no touches, whatever their own state.
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual void setShown(bool shown) = 0;
    // The object's own switch, as the last show/hide left it.
    virtual bool isShown() const = 0;

    // Chooses one picture of the object's picture list (0-based).
    virtual void setPicture(int index) = 0;
    virtual void setText(std::string_view text) = 0;
    // Multiplies the object's pictures by this colour (alpha included).
    virtual void setColour(Colour colour) = 0;
    // Moves the object relative to its parent.
    virtual void setLocalPosition(Vec2 position) = 0;
    virtual Vec2 localPosition() const = 0;

protected:
    ~SceneObject() = default;
};

// The animator of a scene object: plays the clip the scene declares for a
// trigger. Firing a trigger the scene does not declare is reported and ignored.
class Animator {
public:
    virtual std::string_view name() const = 0;
    virtual void setTrigger(std::string_view trigger) = 0;

protected:
    ~Animator() = default;
};

}  // namespace quorvane
