/*
 * Keeps the player's consent answer and shows or hides the in-game banner objects, and picks the
 * pair of services that fits the configured provider. Consent goes from showForm, which keeps a
 * callback, through answer, which stores the choice and then calls it. Advertising goes from
 * start, which fixes the mode, to showBanner and stop. Both work on borrowed scene objects that
 * attach sets and clears, and do without them when they are null.
 */
#include "engine/ads/providers.h"

#include <string>

namespace quorvane::engine::ads {

ConsentState StoredConsent::state() const {
    // A missing key is an ordinary first run, told apart from a damaged value, which is reported
    // below.
    if (!store_.hasKey(kKey)) return ConsentState::Unknown;
    const int value = store_.getInt(kKey, 0);
    if (value == kGranted) return ConsentState::Granted;
    if (value == kDenied) return ConsentState::Denied;
    if (report_)
        report_("preference " + std::string(kKey) + " holds " + std::to_string(value) + ", neither " +
                std::to_string(kGranted) + " (allowed) nor " + std::to_string(kDenied) +
                " (refused); the consent form asks again");
    return ConsentState::Unknown;
}

void StoredConsent::showForm(std::function<void(ConsentState)> done) {
    // The callback doubles as the sign that the form is open, for answer and formOpen alike.
    done_ = std::move(done);
    if (objects_ && objects_->consentForm) objects_->consentForm->show();
}

void StoredConsent::reset() {
    store_.deleteKey(kKey);
    store_.flush();
}

void StoredConsent::answer(ConsentState state) {
    if (!done_ || (state != ConsentState::Granted && state != ConsentState::Denied)) return;
    store_.setInt(kKey, state == ConsentState::Granted ? kGranted : kDenied);
    // A failed flush is reported by the store and retried with the next one;
    // the answer holds for this session either way.
    store_.flush();
    if (objects_ && objects_->consentForm) objects_->consentForm->hide();
    // Moved out and cleared before the call, so the form already counts as closed and a callback
    // may open it again without losing its new callback.
    auto done = std::move(done_);
    done_ = nullptr;
    done(state);
}

void StoredConsent::attach(const AdsObjects* objects) {
    objects_ = objects;
    if (!objects) done_ = nullptr;
}

void InGameAdvertising::start(ConsentState consent) {
    // The mode is fixed by the first start; a change of consent takes a stop in between.
    if (started_) return;
    started_ = true;
    personalised_ = consent == ConsentState::Granted;
}

void InGameAdvertising::showBanner(ScreenRect /*where*/) {
    // The in-game banners are scene objects that the layout places in the
    // banner area itself; the rectangle is where that area lies on screen.
    if (!started_) return;
    bannerShown_ = true;
    showCurrent(true);
}

void InGameAdvertising::hideBanner() {
    if (!bannerShown_) return;
    bannerShown_ = false;
    showCurrent(false);
}

void InGameAdvertising::stop() {
    // Hidden before the mode is cleared, because banner() may choose its object by the mode. The
    // other way round, the personalised panel would stay visible.
    hideBanner();
    started_ = false;
    personalised_ = false;
}

void InGameAdvertising::attach(const AdsObjects* objects) {
    objects_ = objects;
    if (!objects) {
        // The scene that showed the banner is gone with it.
        bannerShown_ = false;
        started_ = false;
        personalised_ = false;
    }
}

void InGameAdvertising::showCurrent(bool shown) {
    // Null when no scene is attached or the provider has no banner; the flags are still kept.
    if (SceneObject* object = banner()) object->setShown(shown);
}

// Without a stored form consent_ points at this object's own noConsent_, so an AdsServices must
// stay where it was built.
AdsServices::AdsServices(AdsConfig config, PreferenceStore& store, Report report) : config_(std::move(config)) {
    switch (config_.provider) {
    case Provider::None:
        inGame_ = std::make_unique<NoAdvertising>();
        break;
    case Provider::House:
        inGame_ = std::make_unique<HouseAdvertising>();
        break;
    case Provider::Consented:
        storedConsent_ = std::make_unique<StoredConsent>(store, std::move(report));
        consent_ = storedConsent_.get();
        inGame_ = std::make_unique<StandInAdvertising>();
        break;
    }
    advertising_ = inGame_.get();
}

void AdsServices::attach(const AdsObjects* objects) {
    if (storedConsent_) storedConsent_->attach(objects);
    if (inGame_) inGame_->attach(objects);
}

}  // namespace quorvane::engine::ads
