#pragma once

#include "engine/ads/ads_config.h"
#include "engine/report.h"
#include "platform/advertising_service.h"
#include "platform/consent_service.h"
#include "platform/preference_store.h"
#include "platform/scene_object.h"

#include <functional>
#include <memory>
#include <string_view>

namespace quorvane::engine::ads {

// The scene objects the game's own services draw with, while a scene that
// holds them runs; every pointer is null otherwise.
struct AdsObjects {
    SceneObject* consentForm = nullptr;
    SceneObject* houseBanner = nullptr;
    SceneObject* standInPersonalised = nullptr;
    SceneObject* standInPlain = nullptr;
};

// Consent that is not needed: the services track nothing.
class NoConsent final : public ConsentService {
public:
    ConsentState state() const override { return ConsentState::NotNeeded; }
    void showForm(std::function<void(ConsentState)> done) override { done(ConsentState::NotNeeded); }
    void reset() override {}
    bool offersChoices() const override { return false; }
};

// The game's own consent form: allow or refuse, each one touch. The answer
// is kept in the preference store under kKey, apart from the progress
// record, so a new game keeps it.
class StoredConsent final : public ConsentService {
public:
    static constexpr std::string_view kKey = "AdConsent";
    static constexpr int kGranted = 1;
    static constexpr int kDenied = 2;

    StoredConsent(PreferenceStore& store, Report report) : store_(store), report_(std::move(report)) {}

    ConsentState state() const override;
    void showForm(std::function<void(ConsentState)> done) override;
    void reset() override;
    bool offersChoices() const override { return true; }

    // The player's touch on the form: stores the answer, closes the form and
    // tells whoever asked. Ignored while no form is open.
    void answer(ConsentState state);
    bool formOpen() const { return static_cast<bool>(done_); }

    // A scene's objects, or null when it ends: an open form is dropped then,
    // and asked again at the next scene start since nothing was stored.
    void attach(const AdsObjects* objects);

private:
    PreferenceStore& store_;
    Report report_;
    const AdsObjects* objects_ = nullptr;
    std::function<void(ConsentState)> done_;
};

// What a started in-game service shows, for its banner objects.
class InGameAdvertising : public AdvertisingService {
public:
    virtual ~InGameAdvertising() = default;
    void start(ConsentState consent) override;
    void showBanner(ScreenRect where) override;
    void hideBanner() override;
    void stop() override;

    void attach(const AdsObjects* objects);
    bool started() const { return started_; }
    bool personalised() const { return personalised_; }
    bool bannerShown() const { return bannerShown_; }

protected:
    // The object that stands for the banner in the current mode.
    virtual SceneObject* banner() const = 0;
    const AdsObjects* objects_ = nullptr;

private:
    void showCurrent(bool shown);
    bool started_ = false;
    bool personalised_ = false;
    bool bannerShown_ = false;
};

// No advertising at all.
class NoAdvertising final : public InGameAdvertising {
protected:
    SceneObject* banner() const override { return nullptr; }
};

// A banner of the maker's other games. It tracks nothing and loads nothing:
// a touch opens the links table's page for the house link.
class HouseAdvertising final : public InGameAdvertising {
protected:
    SceneObject* banner() const override { return objects_ ? objects_->houseBanner : nullptr; }
};

// Stands in for a real advertising service: a plain panel in the banner's
// place that says which mode the service runs in.
class StandInAdvertising final : public InGameAdvertising {
protected:
    SceneObject* banner() const override {
        if (!objects_) return nullptr;
        return personalised() ? objects_->standInPersonalised : objects_->standInPlain;
    }
};

// The pair of services the content chose, alive as long as the engine. A
// service of the game's own draws with the running scene's objects; one of a
// publisher's would be held here the same way and need none of them.
class AdsServices {
public:
    AdsServices(AdsConfig config, PreferenceStore& store, Report report);

    const AdsConfig& config() const { return config_; }
    ConsentService& consent() { return *consent_; }
    AdvertisingService& advertising() { return *advertising_; }
    // The game's own form, when the provider asks with it.
    StoredConsent* storedConsent() { return storedConsent_.get(); }
    // The game's own advertising service, when the provider is one of them.
    const InGameAdvertising* inGame() const { return inGame_.get(); }

    // A scene's objects, or null when that scene ends.
    void attach(const AdsObjects* objects);

private:
    AdsConfig config_;
    NoConsent noConsent_;
    std::unique_ptr<StoredConsent> storedConsent_;
    ConsentService* consent_ = &noConsent_;
    std::unique_ptr<InGameAdvertising> inGame_;
    AdvertisingService* advertising_ = nullptr;
};

}  // namespace quorvane::engine::ads
