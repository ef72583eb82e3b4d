#pragma once

#include <functional>
#include <string_view>

namespace quorvane {

// What the player has said about advertising that uses data about them.
enum class ConsentState {
    Unknown,    // not asked yet, or the answer was reset: the form should be shown
    Granted,    // personalised advertising allowed
    Denied,     // refused: only non-personalised advertising
    NotNeeded,  // the service tracks nothing, so there is nothing to ask
};

// The state's name in traces and messages.
constexpr std::string_view consentStateName(ConsentState state) {
    switch (state) {
    case ConsentState::Unknown: return "unknown";
    case ConsentState::Granted: return "granted";
    case ConsentState::Denied: return "denied";
    case ConsentState::NotNeeded: return "not needed";
    }
    return "unknown";
}

// A consent-management service. The game asks it once a scene's room can be
// seen and no scripted moment plays, never earlier and never during one.
//
// Every call returns at once; nothing blocks. The service keeps its own
// answer (the game stores nothing for it) and shows its own form.
class ConsentService {
public:
    // The current answer, without showing anything. Cheap; may be asked again.
    virtual ConsentState state() const = 0;

    // Shows the service's form over the room. done runs exactly once with
    // the player's answer: Granted or Denied, or Unknown when the form was
    // dismissed without one. A service with no form to show runs done with
    // its state inside this call.
    virtual void showForm(std::function<void(ConsentState)> done) = 0;

    // Forgets the stored answer, so that state() is Unknown until the form
    // is answered again (the player's "privacy choices"). A service that
    // asks nothing stays NotNeeded.
    virtual void reset() = 0;

    // Whether the player can change an answer: a form exists to show again.
    virtual bool offersChoices() const = 0;

protected:
    ~ConsentService() = default;
};

}  // namespace quorvane
