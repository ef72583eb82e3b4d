/*
 * Lets a test build the controller from in-memory objects, act on it and read back what it did.
 * Room owns everything: it makes a Platform and a ControllerContext from the fakes, constructs the
 * manager, then points each of the manager's field slots at an Object or a FakeAnimator. The fakes
 * store what they receive in public members for the test to read. Nothing runs by itself:
 * scheduled calls only pile up, and the frame time stays put until a test changes it.
 */
#pragma once

// A game controller without an engine: every platform interface is a small
// fake, and every scene field of the controller is bound to a fake object of
// the same name. For unit tests and benchmarks that call the controller
// directly.

#include "game/quorvane_game_manager.h"

#include <cstddef>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::fakes {

class Object final : public SceneObject {
public:
    explicit Object(std::string name, bool shown = true) : name_(std::move(name)), shown_(shown) {}
    std::string_view name() const override { return name_; }
    void show() override { shown_ = true; }
    void hide() override { shown_ = false; }
    void setShown(bool shown) override { shown_ = shown; }
    bool isShown() const override { return shown_; }
    void setPicture(int index) override { picture = index; }
    // Text is dropped, so a test cannot ask about it here.
    void setText(std::string_view) override {}
    void setColour(Colour value) override {
        colour = value;
        // Counts every call, even one that sets the colour already there, so needless repeats show
        // up.
        ++colourCalls;
    }
    void setLocalPosition(Vec2 value) override { position = value; }
    Vec2 localPosition() const override { return position; }

    int picture = 0;
    Colour colour;
    int colourCalls = 0;
    Vec2 position;

private:
    std::string name_;
    bool shown_;
};

class FakeAnimator final : public Animator {
public:
    explicit FakeAnimator(std::string name) : name_(std::move(name)) {}
    std::string_view name() const override { return name_; }
    // Holds the latest trigger only; a second one replaces the first. The text is copied because
    // the view may not outlive the call.
    void setTrigger(std::string_view trigger) override { last.assign(trigger); }
    std::string last;

private:
    std::string name_;
};

// Keeps what a test asks about; with record off it only counts, so a
// benchmark measures the controller and not the fake.
class Sound final : public SoundEngine {
public:
    // Keeps event names in the order they were posted and ignores the object they were posted on.
    void postEvent(std::string_view event, const SceneObject&) override {
        if (record) events.emplace_back(event);
    }
    void setGlobalParameter(std::string_view parameter, float value) override {
        // The count and the last value are updated even with record off; only the list of sends,
        // which allocates, is skipped.
        ++parameterSends;
        lastValue = value;
        if (record) sent.push_back({std::string(parameter), value});
    }
    struct Send {
        std::string name;
        float value;
    };
    bool record = true;
    long long parameterSends = 0;
    float lastValue = 0;
    std::vector<std::string> events;
    std::vector<Send> sent;
};

class Frame final : public FrameTime {
public:
    double deltaTime() const override { return dt; }
    // The routine is owned by the parameter, so it is destroyed when the call ends and none of its
    // steps run.
    void startRoutine(std::unique_ptr<Routine>) override {}
    double dt = 1.0 / 60;
};

class Calls final : public DelayedCalls {
public:
    // Only notes the call. Nothing fires when the delay has passed, and the same name scheduled
    // twice gives two entries.
    void schedule(std::string_view methodName, double delaySeconds) override {
        pending.push_back({std::string(methodName), delaySeconds});
    }
    void cancelAll() override { pending.clear(); }
    struct Call {
        std::string name;
        double delay;
    };
    std::vector<Call> pending;
};

class Store final : public PreferenceStore {
public:
    // Looks up with find, so asking for a missing key returns the default without creating an
    // entry that hasKey would then see.
    std::int32_t getInt(std::string_view key, std::int32_t defaultValue) const override {
        const auto it = values.find(std::string(key));
        return it == values.end() ? defaultValue : it->second;
    }
    bool hasKey(std::string_view key) const override { return values.count(std::string(key)) > 0; }
    void setInt(std::string_view key, std::int32_t value) override { values[std::string(key)] = value; }
    void deleteKey(std::string_view key) override { values.erase(std::string(key)); }
    // Values are in the map from setInt on, so a flush has nothing to write and only counts
    // itself.
    bool flush() override {
        ++flushes;
        return true;
    }
    std::map<std::string, std::int32_t> values;
    int flushes = 0;
};

// One object stands in for six interfaces whose calls have no effect. Its answers are fixed: the
// language is Other, addresses are empty, and no file exists, even after captureScreenshot.
struct Quiet final : SceneLoader, SystemLanguage, Links, UrlOpener, Screenshot, ShareSheet {
    void loadScene(std::string_view) override {}
    Language current() const override { return Language::Other; }
    std::string_view address(std::string_view, Language) const override { return {}; }
    void openLink(std::string_view, Language) override {}
    std::string persistentDataPath() const override { return "."; }
    void captureScreenshot(std::string_view) override {}
    bool fileExists(const std::string&) const override { return false; }
    void deleteFile(const std::string&) override {}
    void share(std::string_view, std::string_view, std::string_view) override {}
};

// The game controller on fakes, every field bound to a shown object of its
// name. start() is not run: a test sets the flags it needs.
class Room {
public:
    // The slots come from the manager itself, so a field added to its list is bound here without a
    // change to this loop.
    Room() : manager(context) {
        for (const FieldSlot& slot : manager.fieldSlots()) {
            if (slot.kind == FieldSlot::Kind::Animator) {
                *slot.animator = &animators.emplace_back(std::string(slot.name));
                continue;
            }
            // Array elements are named from 1: an array slot called Star with a count of 3 gives
            // Star1, Star2 and Star3. Other slots keep their plain name.
            for (std::size_t i = 0; i < slot.count; ++i) {
                std::string name(slot.name);
                if (slot.kind == FieldSlot::Kind::ObjectArray) name += std::to_string(i + 1);
                // A deque leaves its elements in place when it grows at the end, so the pointers
                // in byName and in the slots stay valid. A vector could move them.
                Object& object = objects.emplace_back(name);
                byName[name] = &object;
                slot.objects[i] = &object;
            }
        }
    }
    // at() throws for an unknown name, where operator[] would insert a null pointer that is then
    // dereferenced.
    Object& operator[](const std::string& name) { return *byName.at(name); }

    // Members are built from top to bottom, so the fakes must precede platform, platform and calls
    // must precede context, and context must precede manager. Destruction runs the other way: the
    // manager goes first, while the objects its fields point to still exist.
    Quiet quiet;
    Store store;
    Sound sound;
    Frame frame;
    Calls calls;
    Object self{"GameManager"};
    Platform platform{quiet, store, quiet, sound, frame, quiet, quiet, quiet, quiet};
    ControllerContext context{platform, calls, self};
    std::deque<Object> objects;
    std::deque<FakeAnimator> animators;
    std::map<std::string, Object*> byName;
    QuorvaneGameManager manager;
};

}  // namespace quorvane::fakes
