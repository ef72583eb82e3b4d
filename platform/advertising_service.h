#pragma once

#include "platform/consent_service.h"

namespace quorvane {

// A rectangle of the screen the game draws into, in its pixels; (0, 0) is
// the top left corner.
struct ScreenRect {
    int x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// An advertising service. The game starts it after the consent service has
// answered, and only then asks for a banner.
//
// The game guarantees: no call before the player can see the room, none
// while a scripted moment plays, and a banner rectangle that lies outside
// the play area and the item bar. Every call returns at once.
class AdvertisingService {
public:
    // Starts the service with the player's answer. Granted allows
    // personalised advertising; Denied and Unknown allow only
    // non-personalised advertising; NotNeeded means the service tracks
    // nothing. A second start without stop() in between is ignored.
    virtual void start(ConsentState consent) = 0;

    // Shows a banner inside the rectangle (never beyond it), or moves the
    // banner there. Ignored before start().
    virtual void showBanner(ScreenRect where) = 0;
    virtual void hideBanner() = 0;

    // Ends the service: the banner goes, and nothing is shown until the
    // next start().
    virtual void stop() = 0;

protected:
    ~AdvertisingService() = default;
};

}  // namespace quorvane
