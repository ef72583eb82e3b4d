/*
 * Scene text written as JSON inside the tests goes through the parser and comes out as clips,
 * which are then either sampled directly or played by a live scene. The sampling tests call the
 * pose function with a chosen time, so no clock is involved. The playback tests build a scene from
 * the parsed definition, start clips by a trigger or by showing an object, and move time on by
 * hand in seconds; these steps add up, so the order of calls within a test matters. The last tests
 * feed the parser clips it must refuse and look for telling words in the error.
 */
#include "engine/animation.h"
#include "engine/scene.h"

#include <gtest/gtest.h>

#include <memory>

namespace quorvane::engine {
namespace {

Clip parseClip(const std::string& clip) {
    // The clip's text becomes the value of trigger T, and the closing brackets after it end the
    // triggers, the animator, the object, the list and the scene in turn. The argument must
    // therefore be one complete JSON object.
    const std::string text = R"({"scene": "A", "objects": [{"name": "o", "animator": {"name": "OAnimator",
        "triggers": {"T": )" + clip + "}}}]}";
    auto parsed = parseSceneFile(text, "A.json");
    // A fatal gtest assertion cannot be used in a function that returns a value, so a parse error
    // is recorded as a failure and an empty clip goes back to the caller, which carries on.
    if (auto* error = std::get_if<LoadError>(&parsed)) {
        ADD_FAILURE() << error->message;
        return {};
    }
    // Returned by value, since the parsed definition that owns the clip ends with this function.
    return std::get<SceneDefinition>(parsed).objects[0].animator->clips[0];
}

TEST(AnimationTest, AnimationInterpolatesEachPropertyOverTheKeysThatGiveIt) {
    const Clip clip = parseClip(R"({"keys": [
        {"t": 0, "pos": [0, 0], "alpha": 1},
        {"t": 1, "pos": [100, -50], "rotation": 90},
        {"t": 2, "alpha": 0, "rotation": 0, "ease": "in"}]})");
    struct Case {
        float time;
        Vec2 offset;
        float rotation, alpha;
    };
    // The eased rows follow from squaring the fraction. At 0.5 alpha is a quarter of the way from
    // key 0 to key 2, as the middle key gives none: 1 - 0.25² = 0.9375. At 1.5 it is 1 - 0.75² =
    // 0.4375, while rotation runs only from key 1 and is halfway: 90 - 90 × 0.5² = 67.5.
    const Case cases[] = {
        {0, {0, 0}, 90, 1},  // before its first key a property holds that key's value
        {0.5f, {50, -25}, 90, 0.9375f},
        {1.5f, {100, -50}, 67.5f, 0.4375f},  // "in" eases the stretch that ends at the last key
        {2, {100, -50}, 0, 0},
        {9, {100, -50}, 0, 0},  // clamped to the clip
    };
    for (const Case& c : cases) {
        Pose pose;
        // No key gives a scale, so a value set beforehand shows whether applying the clip leaves
        // it untouched.
        pose.scale = {2, 2};
        applyClip(clip, c.time, pose);
        EXPECT_NEAR(pose.offset.x, c.offset.x, 1e-3) << "t " << c.time;
        EXPECT_NEAR(pose.offset.y, c.offset.y, 1e-3) << "t " << c.time;
        EXPECT_NEAR(pose.rotation, c.rotation, 1e-3) << "t " << c.time;
        EXPECT_NEAR(pose.alpha, c.alpha, 1e-3) << "t " << c.time;
        EXPECT_EQ(pose.scale, (Vec2{2, 2})) << "a property no key gives keeps its value";
    }
}

TEST(AnimationTest, AnimationEasesTheStretchEndingAtAKey) {
    EXPECT_FLOAT_EQ(ease(Ease::Linear, 0.25f), 0.25f);
    EXPECT_FLOAT_EQ(ease(Ease::In, 0.5f), 0.25f);
    EXPECT_FLOAT_EQ(ease(Ease::Out, 0.5f), 0.75f);
    // Each half of this curve is a squared one: 2 × 0.25² = 0.125 on the way in, and 1 - 2 × 0.25²
    // = 0.875 on the way out.
    EXPECT_FLOAT_EQ(ease(Ease::InOut, 0.25f), 0.125f);
    EXPECT_FLOAT_EQ(ease(Ease::InOut, 0.75f), 0.875f);
    const Clip clip = parseClip(R"({"keys": [{"t": 0, "alpha": 0}, {"t": 1, "alpha": 1, "ease": "out"}]})");
    Pose pose;
    applyClip(clip, 0.5f, pose);
    EXPECT_FLOAT_EQ(pose.alpha, 0.75f);
}

TEST(AnimationTest, AnimationTriggersPlayLoopAndMoveTheHitArea) {
    const std::string text = R"({"scene": "A", "objects": [
        {"name": "parent", "pos": [100, 0], "animator": {"name": "PAnimator", "triggers": {
           "Slide": {"keys": [{"t": 0, "pos": [0, 0]}, {"t": 1, "pos": [200, 0]}]},
           "Spin": {"duration": 2, "loop": true, "keys": [{"t": 0, "rotation": 0}, {"t": 2, "rotation": 360}]}}},
         "children": [{"name": "button", "pos": [0, 50], "size": [40, 40], "onTap": "Go"}]}]})";
    auto parsed = parseSceneFile(text, "A.json");
    // The streamed message is evaluated only when the assertion fails, so reading the error
    // alternative here does not throw after a good parse.
    ASSERT_TRUE(std::holds_alternative<SceneDefinition>(parsed)) << std::get<LoadError>(parsed).message;
    Tracer tracer;
    Scene scene(std::move(std::get<SceneDefinition>(parsed)), tracer, Report{});
    SceneAnimator& animator = *scene.findAnimator("PAnimator");
    SceneNode& button = *scene.find("button");

    animator.setTrigger("Slide");
    // Half of the slide adds 100 to the parent's own 100, which puts the child at 200 across.
    scene.advanceAnimations(0.5);
    EXPECT_EQ(button.worldRect().centre, (Vec2{200, 50})) << "a clip moves the children, and their touch area";
    // The total is now 1.25 s, past the last key at 1 s, so the clip has ended.
    scene.advanceAnimations(0.75);
    EXPECT_FALSE(animator.playing());
    EXPECT_EQ(button.worldRect().centre, (Vec2{300, 50})) << "the last key's pose stays";
    EXPECT_EQ(button.localPosition(), (Vec2{0, 50})) << "a clip leaves the controller's position alone";

    animator.setTrigger("Spin");
    scene.advanceAnimations(5.0);
    EXPECT_TRUE(animator.playing()) << "a looping clip goes on";
    EXPECT_NEAR(scene.find("parent")->pose().rotation, 180, 1e-3) << "5 s into a 2 s loop is 1 s";
}

TEST(AnimationTest, AnOnShowClipPlaysFromItsStartEachTimeTheObjectIsShown) {
    const std::string text = R"({"scene": "A", "objects": [
        {"name": "arrival", "shown": false, "onShow": {"keys": [{"t": 0, "pos": [0, -100], "alpha": 0},
                                                                {"t": 1, "pos": [0, 0], "alpha": 1}]}},
        {"name": "pulse", "onShow": {"duration": 2, "loop": true, "keys": [{"t": 0, "scale": 1}, {"t": 1, "scale": 2},
                                                                           {"t": 2, "scale": 1}]}}]})";
    auto parsed = parseSceneFile(text, "A.json");
    ASSERT_TRUE(std::holds_alternative<SceneDefinition>(parsed)) << std::get<LoadError>(parsed).message;
    Tracer tracer;
    Scene scene(std::move(std::get<SceneDefinition>(parsed)), tracer, Report{});
    SceneNode& arrival = *scene.find("arrival");
    SceneNode& pulse = *scene.find("pulse");

    EXPECT_FALSE(scene.animating()) << "an object shown from the start plays nothing at load";
    arrival.show();
    EXPECT_EQ(arrival.pose().offset, (Vec2{0, -100})) << "the clip's first pose holds from the show on";
    scene.advanceAnimations(0.5);
    EXPECT_NEAR(arrival.pose().alpha, 0.5f, 1e-3);
    // Had this call restarted the clip, the next quarter second would give alpha 0.25 and not
    // 0.75.
    arrival.show();
    scene.advanceAnimations(0.25);
    EXPECT_NEAR(arrival.pose().alpha, 0.75f, 1e-3) << "showing a shown object does not restart its clip";
    scene.advanceAnimations(1);
    EXPECT_FALSE(scene.animating());
    arrival.hide();
    arrival.show();
    // Checked with no time step in between: the show itself must put the first key's pose back, or
    // alpha would still be 1 from the finished run.
    EXPECT_NEAR(arrival.pose().alpha, 0, 1e-3) << "shown again after a hide, it arrives again";

    // The object has been shown since load, and showing a shown object starts nothing, so it has
    // to be hidden first.
    pulse.hide();
    pulse.show();
    // This step also runs the arrival clip, restarted above, to its end. Otherwise the scene would
    // still be animating at the last check.
    scene.advanceAnimations(5);
    EXPECT_NEAR(pulse.pose().scale.x, 2, 1e-3) << "a looping clip goes on: 5 s into a 2 s loop is 1 s";
    pulse.hide();
    EXPECT_FALSE(scene.animating()) << "a hidden object's loop keeps no frame busy";
}

// A looping motion inside a cover runs while the cover is up: it comes and
// goes with its ancestor, while an arrival plays only on its own show.
TEST(AnimationTest, ALoopingClipRunsWhileAnAncestorShowsIt) {
    const std::string text = R"({"scene": "A", "objects": [
        {"name": "cover", "shown": false, "children": [{"name": "frame", "children": [
            {"name": "spinner", "onShow": {"duration": 2, "loop": true, "keys": [{"t": 0, "rotation": 0},
                                                                               {"t": 2, "rotation": 360}]}},
            {"name": "arrival", "onShow": {"keys": [{"t": 0, "alpha": 0}, {"t": 1, "alpha": 1}]}},
            {"name": "off", "shown": false, "onShow": {"duration": 2, "loop": true, "keys": [{"t": 0, "scale": 1},
                                                                                            {"t": 2, "scale": 2}]}}]}]}]})";
    auto parsed = parseSceneFile(text, "A.json");
    ASSERT_TRUE(std::holds_alternative<SceneDefinition>(parsed)) << std::get<LoadError>(parsed).message;
    Tracer tracer;
    Scene scene(std::move(std::get<SceneDefinition>(parsed)), tracer, Report{});
    SceneNode& cover = *scene.find("cover");

    EXPECT_FALSE(scene.animating()) << "nothing runs under a hidden cover";
    cover.show();
    scene.advanceAnimations(0.5);
    EXPECT_NEAR(scene.find("spinner")->pose().rotation, 90, 1e-3) << "the loop started with its cover";
    // Half a second of its clip would have given 0.5.
    EXPECT_NEAR(scene.find("arrival")->pose().alpha, 1, 1e-3) << "an arrival does not play for its parent's show";
    // If it ran along with the spinner, a quarter of its loop would have brought the scale to
    // 1.25.
    EXPECT_EQ(scene.find("off")->pose().scale.x, 1) << "a hidden loop stays still under a shown cover";
    cover.hide();
    EXPECT_FALSE(scene.animating()) << "the loop stopped with its cover";
    scene.find("frame")->hide();
    cover.show();
    EXPECT_FALSE(scene.animating()) << "a loop whose parent is hidden is not on screen";
    scene.find("frame")->show();
    // One second from the top is half a turn. Resuming from the 90 degrees reached earlier would
    // give 270.
    scene.advanceAnimations(1);
    EXPECT_NEAR(scene.find("spinner")->pose().rotation, 180, 1e-3) << "and starts from its top when it comes";
}

TEST(AnimationTest, AnOnShowClipBesideAnAnimatorIsRefusedAtLoad) {
    const std::string text = R"({"scene": "A", "objects": [{"name": "o", "onShow": {"keys": [{"t": 0, "alpha": 0}]},
        "animator": {"name": "OAnimator", "triggers": {"T": {}}}}]})";
    auto parsed = parseSceneFile(text, "A.json");
    ASSERT_TRUE(std::holds_alternative<LoadError>(parsed));
    const std::string& error = std::get<LoadError>(parsed).message;
    // The message has to name both the object and the key at fault, so that the scene's writer can
    // find the place.
    EXPECT_NE(error.find("object o"), std::string::npos) << error;
    EXPECT_NE(error.find("onShow"), std::string::npos) << error;
}

TEST(AnimationTest, AnimationClipsWithBadKeysAreRefusedAtLoad) {
    // Each clip is paired with a fragment of the message it must cause, so the rest of the wording
    // may change freely. The fifth, for example, lasts 0.5 s but has a key at 1 s.
    const std::pair<const char*, const char*> cases[] = {
        {R"({"keys": [{"t": 1, "alpha": 1}, {"t": 0.5, "alpha": 0}]})", "must not go back"},
        {R"({"keys": [{"alpha": 1}]})", "lacks \"t\""},
        {R"({"keys": [{"t": 0, "ease": "bounce"}]})", "\"ease\" must be"},
        {R"({"keys": [{"t": 0, "size": 3}]})", "unknown key \"size\""},
        {R"({"duration": 0.5, "keys": [{"t": 1, "alpha": 1}]})", "shorter than its last key"},
        {R"({"loop": true})", "a looping clip needs a duration"},
    };
    for (const auto& [clip, message] : cases) {
        // The conversion to a string is needed because two character pointers cannot be joined
        // with a plus.
        const std::string text = R"({"scene": "A", "objects": [{"name": "o", "animator": {"name": "OAnimator",
            "triggers": {"T": )" + std::string(clip) + "}}}]}";
        auto parsed = parseSceneFile(text, "A.json");
        // Fatal, because reading the error from an accepted scene would throw. The first clip
        // wrongly accepted therefore ends the test, and the cases after it do not run.
        ASSERT_TRUE(std::holds_alternative<LoadError>(parsed)) << clip << " must be refused";
        const std::string& error = std::get<LoadError>(parsed).message;
        EXPECT_NE(error.find(message), std::string::npos) << error;
        EXPECT_NE(error.find("clip T"), std::string::npos) << "the message names the clip: " << error;
    }
}

}  // namespace
}  // namespace quorvane::engine
