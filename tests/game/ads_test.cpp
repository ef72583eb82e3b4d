// The consent and advertising services in the real game scene, with each
// provider the content can choose: what they show, store and post, that
// they wait until the room can be seen, and that the room's own start-up
// stays call for call the same whichever provider runs.

#include "engine/ads/providers.h"
#include "tests/game/game_fixture.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace quorvane::testing {
namespace {

namespace fs = std::filesystem;

// The objects the services draw with: their calls are theirs, not the room's.
const std::set<std::string> kAdsObjects = {
    "imageConsentForm", "buttonHouseBanner", "imageAdStandInPersonalised", "imageAdStandInPlain",
    "buttonPrivacyChoices"};

class AdsTest : public GameTest {
protected:
    fs::path contentCopy = folder.string() + "-content";
    std::vector<nlohmann::json> trace;

    // The shipped content with ads.json replaced: each entry linked, so the
    // copy costs nothing and follows the content as it stands.
    void useAdsFile(const std::string& adsJson) {
        fs::create_directories(contentCopy);
        for (const auto& entry : fs::directory_iterator(QUORVANE_CONTENT_DIR))
            if (entry.path().filename() != "ads.json")
                fs::create_symlink(entry.path(), contentCopy / entry.path().filename());
        std::ofstream(contentCopy / "ads.json") << adsJson;
        content = contentCopy;
    }
    void useProvider(const std::string& provider) {
        std::ifstream in(fs::path(QUORVANE_CONTENT_DIR) / "ads.json");
        auto shipped = nlohmann::json::parse(in);
        shipped["provider"] = provider;
        useAdsFile(shipped.dump());
    }
    void SetUp() override {
        GameTest::SetUp();
        tracer.setSink([this](const std::string& line) { trace.push_back(nlohmann::json::parse(line)); });
    }
    void TearDown() override {
        GameTest::TearDown();
        fs::remove_all(contentCopy);
    }
    // Builds the engine again on the content chosen since SetUp.
    void restartEngine() {
        engine.reset();
        tracer.setTime(0);
        GameTest::SetUp();
    }

    static bool isAdsCall(const nlohmann::json& line) {
        const std::string call = line.at("call");
        if (call.starts_with("ads.") || call.starts_with("consent.")) return true;
        if (line.contains("object") && kAdsObjects.contains(line.at("object").get<std::string>())) return true;
        if (line.contains("key") && line.at("key") == engine::ads::StoredConsent::kKey) return true;
        return call == "sound" && line.at("object") == "AdsManager";
    }
    std::vector<nlohmann::json> roomCalls() const {
        std::vector<nlohmann::json> calls;
        for (const auto& line : trace)
            if (!isAdsCall(line)) calls.push_back(line);
        return calls;
    }
    std::vector<std::string> adsCalls() const {
        std::vector<std::string> calls;
        for (const auto& line : trace) {
            if (!isAdsCall(line)) continue;
            std::string text = line.at("call");
            for (const char* field : {"object", "state", "consent", "key", "value", "event"})
                if (line.contains(field)) text += " " + line.at(field).dump();
            calls.push_back(text);
        }
        return calls;
    }
    const engine::ads::InGameAdvertising& advertising() { return *engine->ads().inGame(); }
    void tapObject(const std::string& name) {
        const auto* node = engine->scene()->find(name);
        ASSERT_NE(node, nullptr) << name;
        const auto result = engine->tap(node->worldRect().centre);
        ASSERT_EQ(result.button, name) << "the touch on " << name << " did not reach it";
    }
};

// A record whose start-up schedules every delayed call it can, so the trace
// holds the whole of it: the blackout lifting at 5 s, the music states at 15 s.
const std::map<std::string, int> kBusyStart = {{"P_RatHouseOpen", 1}, {"P_DogDonuts", 1}, {"P_ClearFirst", 1}};

TEST_F(AdsTest, EachProviderShowsStoresAndPostsOnlyItsOwnAndLeavesTheRoomsStartAlone) {
    struct Case {
        std::string provider;
        std::vector<std::string> calls;  // the services' calls over the first 20 s
        std::set<std::string> shown;     // of the services' objects
    };
    const std::vector<Case> cases = {
        {"none", {"consent.state \"not needed\"", "ads.start \"not needed\""}, {}},
        {"house",
         {"consent.state \"not needed\"", "ads.start \"not needed\"", "ads.banner",
          "show \"buttonHouseBanner\""},
         {"buttonHouseBanner"}},
        {"consented", {"consent.state \"unknown\"", "consent.form", "show \"imageConsentForm\""}, {"imageConsentForm"}},
    };

    std::vector<nlohmann::json> roomOfNone;
    for (const Case& c : cases) {
        SCOPED_TRACE("provider " + c.provider);
        useProvider(c.provider);
        restartEngine();
        trace.clear();
        startGame(kBusyStart);
        wait(20);

        EXPECT_EQ(adsCalls(), c.calls);
        for (const auto& name : kAdsObjects) EXPECT_EQ(shown(name), c.shown.contains(name)) << name;
        EXPECT_FALSE(store.hasKey(engine::ads::StoredConsent::kKey)) << "nothing is stored before an answer";

        // Nothing is asked before the room has been in sight for a second.
        const auto firstAsked = std::find_if(trace.begin(), trace.end(), isAdsCall);
        ASSERT_NE(firstAsked, trace.end());
        EXPECT_GE(firstAsked->at("t").get<double>(), 6.0) << "a service was called before the room showed";

        const auto room = roomCalls();
        if (c.provider == "none") roomOfNone = room;
        EXPECT_EQ(room, roomOfNone) << "the room's own calls differ from those with no provider";
        fs::remove_all(contentCopy);
    }
}

TEST_F(AdsTest, TheConsentFormAsksOnceKeepsItsAnswerThroughANewGameAndChangesFromTheMenu) {
    useProvider("consented");
    restartEngine();
    startGame();
    wait(6.5);
    ASSERT_TRUE(shown("imageConsentForm"));
    EXPECT_FALSE(advertising().started()) << "nothing starts before the answer";
    {
        // Refusing is as easy to see and to touch as allowing.
        const auto& allow = engine->scene()->find("buttonConsentAllow")->definition();
        const auto& refuse = engine->scene()->find("buttonConsentRefuse")->definition();
        EXPECT_EQ(refuse.size, allow.size);
        EXPECT_EQ(refuse.look->fill, allow.look->fill);
        EXPECT_EQ(refuse.textStyle.size, allow.textStyle.size);
    }

    // Refusing: one touch, stored at once, and the service starts without
    // personalisation.
    tapObject("buttonConsentRefuse");
    EXPECT_EQ(store.getInt(engine::ads::StoredConsent::kKey, 0), engine::ads::StoredConsent::kDenied);
    EXPECT_FALSE(shown("imageConsentForm"));
    EXPECT_TRUE(advertising().started());
    EXPECT_FALSE(advertising().personalised());
    EXPECT_TRUE(shown("imageAdStandInPlain"));
    EXPECT_FALSE(shown("imageAdStandInPersonalised"));
    {
        engine::FileStore reread(folder, [](const std::string&) {});
        EXPECT_EQ(reread.getInt(engine::ads::StoredConsent::kKey, 0), engine::ads::StoredConsent::kDenied)
            << "the answer was flushed";
    }

    // A new game from the title keeps the answer: the form is not shown again.
    ASSERT_FALSE(engine->loadScene("QuorvaneTitleScene").has_value());
    press("PushNewGameButton");
    press("PushDeleteOkButton");
    wait(5.1);
    ASSERT_EQ(engine->scene()->name(), "QuorvaneGameScene");
    trace.clear();
    wait(6.5);
    EXPECT_EQ(adsCalls(), (std::vector<std::string>{"consent.state \"denied\"", "ads.start \"denied\"",
                                                    "show \"buttonPrivacyChoices\"", "ads.banner", "show \"imageAdStandInPlain\""}));
    EXPECT_FALSE(shown("imageConsentForm"));

    // The about-us panel's privacy choices ask again, and allowing restarts
    // the service personalised.
    press("PushButtonMenu");
    press("PushButtonAboutUs");
    tapObject("buttonPrivacyChoices");
    EXPECT_FALSE(store.hasKey(engine::ads::StoredConsent::kKey));
    EXPECT_FALSE(advertising().started());
    ASSERT_TRUE(shown("imageConsentForm"));
    engine->clearSoundLog();
    tapObject("buttonConsentAllow");
    EXPECT_EQ(store.getInt(engine::ads::StoredConsent::kKey, 0), engine::ads::StoredConsent::kGranted);
    EXPECT_TRUE(advertising().personalised());
    EXPECT_TRUE(shown("imageAdStandInPersonalised"));
    EXPECT_FALSE(shown("imageAdStandInPlain"));
    EXPECT_EQ(engine->soundLog(), (std::vector<std::string>{"Play_Click"})) << "an answer sounds as any button";
}

TEST_F(AdsTest, NothingIsAskedWhileAScriptedMomentPlaysOrTheRoomCannotBeSeen) {
    useProvider("consented");
    restartEngine();
    startGame();
    wait(4);
    engine->scene()->find("imageBlockTouch")->show();
    wait(3);
    EXPECT_FALSE(shown("imageConsentForm"));
    EXPECT_TRUE(adsCalls().empty());
    engine->scene()->find("imageBlockTouch")->hide();
    wait(0.9);
    EXPECT_FALSE(shown("imageConsentForm")) << "the room is in sight for a moment first";
    // A phone turned sideways shows only the request to turn it back.
    engine->setSurface(2340, 1080, false, 3);
    wait(2);
    EXPECT_TRUE(adsCalls().empty());
    engine->setSurface(1080, 2340, false, 3);
    wait(0.9);
    EXPECT_FALSE(shown("imageConsentForm"));
    wait(0.2);
    EXPECT_TRUE(shown("imageConsentForm"));
}

TEST_F(AdsTest, TheHouseBannerOpensTheLinksTablesPage) {
    useProvider("house");
    restartEngine();
    startGame();
    wait(6.5);
    tapObject("buttonHouseBanner");
    const auto url = std::find_if(trace.begin(), trace.end(), [](const auto& line) { return line.at("call") == "url"; });
    ASSERT_NE(url, trace.end());
    EXPECT_EQ(url->at("link"), "developer-android");
    EXPECT_TRUE(url->at("address").get<std::string>().starts_with("https://"));
}

TEST_F(AdsTest, ADamagedChoiceOrBannerAreaIsNamedAndRunsNoService) {
    struct Case {
        std::string adsJson;
        std::string message;  // part of the one report
        std::string consentCall;
    };
    const std::vector<Case> cases = {
        {"{\"provider\": \"consented\"", "ads.json: not an advertising choice", "consent.state \"not needed\""},
        {"{\"provider\": \"tracker\"}", "ads.json: unknown provider \"tracker\"", "consent.state \"not needed\""},
        {"{\"provider\": \"house\", \"keepClear\": [\"imageUnderWalls\"]}",
         "banner area areaBanner overlaps imageUnderWalls", "consent.state \"not needed\""},
        {"{\"provider\": \"house\", \"bannerArea\": \"areaNowhere\"}", "no banner area areaNowhere",
         "consent.state \"not needed\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.adsJson);
        useAdsFile(c.adsJson);
        restartEngine();
        trace.clear();
        startGame();
        wait(6.5);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_NE(reports.front().find(c.message), std::string::npos) << reports.front();
        reports.clear();
        const auto calls = adsCalls();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.front(), c.consentCall);
        for (const auto& name : kAdsObjects) EXPECT_FALSE(shown(name)) << name;
        fs::remove_all(contentCopy);
    }
}

TEST_F(AdsTest, AStoredAnswerThatIsNeitherIsNamedAndAskedAgain) {
    useProvider("consented");
    restartEngine();
    startGame({{std::string(engine::ads::StoredConsent::kKey), 7}});
    wait(6.5);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports.front().find("AdConsent holds 7"), std::string::npos) << reports.front();
    reports.clear();
    EXPECT_TRUE(shown("imageConsentForm"));
    tapObject("buttonConsentAllow");
    EXPECT_EQ(store.getInt(engine::ads::StoredConsent::kKey, 0), engine::ads::StoredConsent::kGranted);
}

}  // namespace
}  // namespace quorvane::testing
