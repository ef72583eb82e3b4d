#pragma once

#include "engine/ads/providers.h"
#include "engine/trace.h"
#include "platform/controller.h"

#include <optional>
#include <span>
#include <vector>

namespace quorvane::engine {
class Engine;
}

namespace quorvane::engine::ads {

// Sits in a scene beside the scene's own controllers and starts the chosen
// services there. It does nothing at the scene's start-up: once the room has
// been in sight for a moment with no scripted moment playing, it asks the
// consent service (showing its form when there is no answer yet), then
// starts the advertising service and asks for a banner in the area the
// layout leaves free. The scene's end stops the service.
class AdsController final : public Behaviour<AdsController> {
public:
    AdsController(const ControllerContext& context, AdsServices& services, Engine& engine, const Tracer& tracer);
    ~AdsController() override;

    static std::span<const Method> methodTable();
    std::vector<FieldSlot> fieldSlots() override;
    void tick() override;
    void describeState(StateVisitor& visitor) const override;

    void PushButtonConsentAllow();
    void PushButtonConsentRefuse();
    void PushButtonPrivacyChoices();
    void PushButtonHouseBanner();

private:
    enum class Phase { WaitingForRoom, Asking, Running };

    bool roomQuiet() const;
    void askConsent();
    void consentAnswered(ConsentState state);
    void showBanner();
    std::optional<ScreenRect> bannerRect();
    void trace(nlohmann::ordered_json event) const;

    AdsServices& services_;
    Engine& engine_;
    const Tracer& tracer_;
    // How long the room is in sight before anything is asked: the player
    // sees where they are before a form covers it.
    static constexpr double kSettleSeconds = 1.0;

    Phase phase_ = Phase::WaitingForRoom;
    double quietSeconds_ = 0;
    ConsentState consent_ = ConsentState::Unknown;
    bool bannerShown_ = false;
    int surfaceWidth_ = 0, surfaceHeight_ = 0;  // of the banner last asked for
    AdsObjects objects_;

    // Scene fields.
    SceneObject* imageConsentForm = nullptr;
    SceneObject* buttonHouseBanner = nullptr;
    SceneObject* imageAdStandInPersonalised = nullptr;
    SceneObject* imageAdStandInPlain = nullptr;
    SceneObject* buttonPrivacyChoices = nullptr;
    // The covers of the start and of scripted moments: nothing is asked
    // while one is shown, nor while the screen is too narrow for the room.
    SceneObject* imageStartBlackOut = nullptr;
    SceneObject* imageBlockTouch = nullptr;
    SceneObject* imageBlackoutShort = nullptr;
};

}  // namespace quorvane::engine::ads
