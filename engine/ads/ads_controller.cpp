/*
 * Takes a scene from its first quiet second to a placed banner, as a small state machine driven by
 * tick and by the form's answer. WaitingForRoom leads to Asking, where the scene objects are lent
 * to the services and consent is read or asked for; the answer leads to Running, where advertising
 * starts and the banner rectangle is worked out. Privacy choices go from Running back to Asking,
 * with the service stopped in between. The objects are lent before the form or a banner is shown,
 * and taken back when the controller ends.
 */
#include "engine/ads/ads_controller.h"

#include "engine/engine.h"
#include "engine/render/framebuffer.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace quorvane::engine::ads {

namespace {

// Compares doubled centre distances with the summed sizes, which avoids halving. Boxes that only
// touch do not overlap: with centres 10 apart and both 10 wide, 20 < 20 is false.
bool overlaps(const Rect& a, const Rect& b) {
    return std::abs(a.centre.x - b.centre.x) * 2 < a.size.x + b.size.x &&
           std::abs(a.centre.y - b.centre.y) * 2 < a.size.y + b.size.y;
}

}  // namespace

AdsController::AdsController(const ControllerContext& context, AdsServices& services, Engine& engine,
                             const Tracer& tracer)
    : Behaviour(context), services_(services), engine_(engine), tracer_(tracer) {}

// Detaching also drops the callback of an open form. It captures this controller, while the
// services live on after the scene.
AdsController::~AdsController() {
    // The objects go with the scene: detach them first, so that stopping
    // touches none of them.
    services_.attach(nullptr);
    // In the other phases advertising has not been started, or was stopped before the form opened
    // again.
    if (phase_ == Phase::Running) {
        trace({{"call", "ads.stop"}});
        services_.advertising().stop();
    }
}

std::span<const AdsController::Method> AdsController::methodTable() {
    static const std::array<Method, 4> kMethods = {{
        {"PushButtonConsentAllow", &AdsController::PushButtonConsentAllow, Access::Handler},
        {"PushButtonConsentRefuse", &AdsController::PushButtonConsentRefuse, Access::Handler},
        {"PushButtonPrivacyChoices", &AdsController::PushButtonPrivacyChoices, Access::Handler},
        {"PushButtonHouseBanner", &AdsController::PushButtonHouseBanner, Access::Handler},
    }};
    return kMethods;
}

// The names are looked up in the scene after construction, and a missing object fails the load.
// That is why the other methods use these pointers without a null test, and why the constructor
// must not use them.
std::vector<FieldSlot> AdsController::fieldSlots() {
    const auto object = [](std::string_view name, SceneObject*& slot) {
        return FieldSlot{name, FieldSlot::Kind::Object, &slot};
    };
    return {object("imageConsentForm", imageConsentForm),
            object("buttonHouseBanner", buttonHouseBanner),
            object("imageAdStandInPersonalised", imageAdStandInPersonalised),
            object("imageAdStandInPlain", imageAdStandInPlain),
            object("buttonPrivacyChoices", buttonPrivacyChoices),
            object("imageStartBlackOut", imageStartBlackOut),
            object("imageBlockTouch", imageBlockTouch),
            object("imageBlackoutShort", imageBlackoutShort)};
}

void AdsController::trace(nlohmann::ordered_json event) const {
    if (tracer_.enabled()) tracer_.emit(event);
}

bool AdsController::roomQuiet() const {
    // A screen too narrow for the room (a phone held sideways) shows only
    // the request to turn it upright.
    const Scene* scene = engine_.scene();
    return !imageStartBlackOut->isShown() && !imageBlockTouch->isShown() && !imageBlackoutShort->isShown() &&
           scene && !scene->narrow();
}

void AdsController::tick() {
    if (phase_ == Phase::WaitingForRoom) {
        // Counted from the first frame drawn without a cover.
        if (!roomQuiet()) quietSeconds_ = 0;
        else if (quietSeconds_ >= kSettleSeconds) askConsent();
        else quietSeconds_ += platform.frame.deltaTime();
        return;
    }
    // A window that changes size moves the banner with the canvas.
    if (phase_ == Phase::Running && bannerShown_ &&
        (engine_.framebuffer().width != surfaceWidth_ || engine_.framebuffer().height != surfaceHeight_))
        showBanner();
}

void AdsController::askConsent() {
    objects_ = {imageConsentForm, buttonHouseBanner, imageAdStandInPersonalised, imageAdStandInPlain};
    // The form is shown through these objects, so they are attached before the consent service is
    // used. The services keep the address of objects_, not a copy.
    services_.attach(&objects_);
    // Set before showForm, because a consent service may answer within that call. Set afterwards,
    // it would overwrite the Running of consentAnswered.
    phase_ = Phase::Asking;
    ConsentService& consent = services_.consent();
    const ConsentState state = consent.state();
    trace({{"call", "consent.state"}, {"state", consentStateName(state)}});
    // A known answer, or consent that is not needed, goes straight on without a form.
    if (state != ConsentState::Unknown) return consentAnswered(state);
    trace({{"call", "consent.form"}});
    consent.showForm([this](ConsentState answer) { consentAnswered(answer); });
}

// Reached from a stored answer, from the form, and again after each new privacy choice.
// Advertising must be started before showBanner, since an in-game service ignores a banner request
// until then.
void AdsController::consentAnswered(ConsentState state) {
    consent_ = state;
    phase_ = Phase::Running;
    trace({{"call", "ads.start"}, {"consent", consentStateName(state)}});
    services_.advertising().start(state);
    if (services_.consent().offersChoices()) buttonPrivacyChoices->show();
    // With no advertising there is no banner to place, nor a place to check.
    if (services_.config().provider != Provider::None) showBanner();
}

// Gives the banner's place in pixels, or nothing when the area is missing, leaves the canvas or
// overlaps an object that must stay clear. Each refusal is reported through reportOnce, as a
// resize can bring the same one up again.
std::optional<ScreenRect> AdsController::bannerRect() {
    Scene* scene = engine_.scene();
    if (!scene) return std::nullopt;
    const AdsConfig& config = services_.config();
    const SceneNode* area = scene->find(config.bannerArea);
    if (!area) {
        scene->reportOnce(scene->definition().file.string() + ": no banner area " + config.bannerArea +
                          " (named by ads.json); no banner is shown");
        return std::nullopt;
    }
    const Rect box = area->worldRect();
    const Vec2 layout = scene->canvasSize();
    // Layout coordinates have their origin in the middle of the canvas, so a box fits when twice
    // its centre's distance plus its size stays within the canvas. On a canvas 1000 wide, a box
    // 400 wide centred at 300 just fits: 600 + 400 = 1000.
    if (std::abs(box.centre.x) * 2 + box.size.x > layout.x || std::abs(box.centre.y) * 2 + box.size.y > layout.y) {
        scene->reportOnce(scene->definition().file.string() + ": banner area " + config.bannerArea +
                          " reaches beyond the canvas; no banner is shown");
        return std::nullopt;
    }
    for (const std::string& name : config.keepClear) {
        const SceneNode* other = scene->find(name);
        if (!other) {
            scene->reportOnce("ads.json: keepClear names " + name + ", which " + scene->name() +
                              " does not have; no banner is shown");
            return std::nullopt;
        }
        // A button's touch box counts: the banner must not take its touches.
        if (overlaps(box, other->touchRect())) {
            scene->reportOnce(scene->definition().file.string() + ": banner area " + config.bannerArea +
                              " overlaps " + name + "; no banner is shown");
            return std::nullopt;
        }
    }
    const auto& surface = engine_.framebuffer();
    const render::Viewport view = render::fitLayout(layout, surface.width, surface.height);
    const Vec2 topLeft = view.toPixels({box.centre.x - box.size.x / 2, box.centre.y - box.size.y / 2});
    const Vec2 bottomRight = view.toPixels({box.centre.x + box.size.x / 2, box.centre.y + box.size.y / 2});
    // Left and top round up, right and bottom round down, so the rectangle never reaches outside
    // the area. Edges at 10.3 and 50.7 give left 11 and width 50 - 11 = 39.
    const int left = static_cast<int>(std::ceil(topLeft.x));
    const int top = static_cast<int>(std::ceil(topLeft.y));
    return ScreenRect{left, top, static_cast<int>(std::floor(bottomRight.x)) - left,
                      static_cast<int>(std::floor(bottomRight.y)) - top};
}

void AdsController::showBanner() {
    // Noted before the area is checked, so that tick does not try a refused area again on every
    // frame, only after the next change of size.
    surfaceWidth_ = engine_.framebuffer().width;
    surfaceHeight_ = engine_.framebuffer().height;
    const auto where = bannerRect();
    if (!where) return;
    trace({{"call", "ads.banner"}, {"rect", {where->x, where->y, where->width, where->height}}});
    services_.advertising().showBanner(*where);
    bannerShown_ = true;
}

void AdsController::PushButtonConsentAllow() {
    post("Play_Click");
    // There is a stored consent only with the consented provider. The answer comes back through
    // the callback given to showForm, not from here.
    if (StoredConsent* stored = services_.storedConsent()) stored->answer(ConsentState::Granted);
}

void AdsController::PushButtonConsentRefuse() {
    post("Play_Click");
    if (StoredConsent* stored = services_.storedConsent()) stored->answer(ConsentState::Denied);
}

void AdsController::PushButtonPrivacyChoices() {
    post("Play_Click");
    ConsentService& consent = services_.consent();
    // A second press while the form is open is ignored, since the phase is then Asking.
    if (phase_ != Phase::Running || !consent.offersChoices()) return;
    // The service follows the new answer from a fresh start.
    trace({{"call", "ads.stop"}});
    // Stopping is needed before the new answer arrives: an in-game service that is still started
    // ignores start and would keep its old mode.
    services_.advertising().stop();
    bannerShown_ = false;
    trace({{"call", "consent.reset"}});
    consent.reset();
    phase_ = Phase::Asking;
    trace({{"call", "consent.form"}});
    consent.showForm([this](ConsentState answer) { consentAnswered(answer); });
}

void AdsController::PushButtonHouseBanner() {
    post("Play_Click");
    platform.urls.openLink(services_.config().houseLink, language());
}

void AdsController::describeState(StateVisitor& visitor) const {
    // While the form is open again consent_ still holds the previous answer, so both texts depend
    // on the phase first.
    const bool running = phase_ == Phase::Running;
    visitor.text("ads", "provider", providerName(services_.config().provider));
    visitor.text("ads", "consent", running ? consentStateName(consent_) : "not asked");
    const std::string_view mode = !running                               ? "not started"
                                  : consent_ == ConsentState::Granted    ? "personalised"
                                  : consent_ == ConsentState::NotNeeded  ? "tracks nothing"
                                                                         : "non-personalised";
    visitor.text("ads", "advertising", mode);
    visitor.integer("ads", "banner", bannerShown_ ? 1 : 0);
}

}  // namespace quorvane::engine::ads
