#pragma once

#include "platform/delayed_calls.h"
#include "platform/external_pages.h"
#include "platform/frame.h"
#include "platform/preference_store.h"
#include "platform/scene_loader.h"
#include "platform/scene_object.h"
#include "platform/screenshot.h"
#include "platform/share_sheet.h"
#include "platform/sound_engine.h"
#include "platform/system_language.h"

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace quorvane {

// What every controller of a scene can reach. The engine provides one set per
// scene; delayed calls and the controller's own object are per controller.
struct Platform {
    SceneLoader& scenes;
    PreferenceStore& store;
    SystemLanguage& language;
    SoundEngine& sound;
    FrameTime& frame;
    Links& links;
    UrlOpener& urls;
    Screenshot& screenshot;
    ShareSheet& shareSheet;
};

struct ControllerContext {
    const Platform& platform;
    DelayedCalls& delayedCalls;
    const SceneObject& self;  // the scene object the controller sits on
};

// A scene field of a controller that the scene fills at load: one object, one
// animator, or a fixed array of objects.
struct FieldSlot {
    enum class Kind { Object, Animator, ObjectArray };
    std::string_view name;
    Kind kind;
    SceneObject** objects = nullptr;  // Object: one slot; ObjectArray: count slots
    Animator** animator = nullptr;
    std::size_t count = 1;
};

// Handlers are bound to buttons; follow-ups run only as delayed calls.
enum class Access { Handler, FollowUp };

struct MethodInfo {
    std::string_view name;
    Access access;
};

// Receives a controller's state for tests and traces, as groups of named
// values ("flags", "counters", "mix", ...). A name given with an index is an
// array element.
class StateVisitor {
public:
    virtual void integer(std::string_view group, std::string_view name, long long value) = 0;
    virtual void integers(std::string_view group, std::string_view name,
                          std::span<const int> values) = 0;
    virtual void number(std::string_view group, std::string_view name, double value) = 0;
    virtual void text(std::string_view group, std::string_view name, std::string_view value) = 0;

protected:
    ~StateVisitor() = default;
};

// The engine's view of a controller: its fields, its named methods and its
// start-up and per-frame work.
class Controller {
public:
    virtual ~Controller() = default;
    virtual std::vector<FieldSlot> fieldSlots() = 0;
    virtual std::size_t methodCount() const = 0;
    virtual MethodInfo method(std::size_t index) const = 0;
    virtual void callMethod(std::size_t index) = 0;
    // Runs once, after binding and before the scene's first frame.
    virtual void start() {}
    // Runs once a frame while the scene lasts.
    virtual void tick() {}
    // Tells the controller's state to tests and to the headless dump.
    virtual void describeState(StateVisitor& /*visitor*/) const {}
};

// The base of the game's controllers. Self declares
//   static std::span<const Method> methodTable();
// listing every handler and follow-up once; invoke() takes member pointers
// and finds their names there, so a delayed call cannot name a method that
// does not exist.
template <class Self>
class Behaviour : public Controller {
public:
    using Member = void (Self::*)();
    struct Method {
        std::string_view name;
        Member member;
        Access access;
    };

    explicit Behaviour(const ControllerContext& context)
        : platform(context.platform), delayedCalls_(context.delayedCalls), self_(context.self) {}

    std::size_t methodCount() const final { return Self::methodTable().size(); }
    MethodInfo method(std::size_t index) const final {
        const Method& entry = Self::methodTable()[index];
        return {entry.name, entry.access};
    }
    void callMethod(std::size_t index) final {
        (static_cast<Self*>(this)->*Self::methodTable()[index].member)();
    }

protected:
    // Schedules member after delaySeconds as a delayed call of this controller.
    void invoke(Member member, double delaySeconds) {
        for (const Method& entry : Self::methodTable()) {
            if (entry.member == member) {
                delayedCalls_.schedule(entry.name, delaySeconds);
                return;
            }
        }
        // A member missing from the table is a programming error that the
        // controller's own tests catch; the engine reports the empty name.
        delayedCalls_.schedule({}, delaySeconds);
    }
    void cancelInvoke() { delayedCalls_.cancelAll(); }
    // Posts a sound event on the controller's own object.
    void post(std::string_view event) { platform.sound.postEvent(event, self_); }
    Language language() const { return platform.language.current(); }

    const Platform& platform;

private:
    DelayedCalls& delayedCalls_;
    const SceneObject& self_;
};

}  // namespace quorvane
