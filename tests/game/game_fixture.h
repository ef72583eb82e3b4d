/*
 * Each test gets a store in a temporary folder of its own and an engine built on it in SetUp, with
 * no scene loaded yet. A test first calls startGame, which writes the record and loads the scene;
 * the helpers that press, wait and look things up then work on that scene. Problems reported by
 * the store or the engine gather in one list, and TearDown fails the test if it holds anything.
 */
#pragma once

// Runs the real game content and controllers in an engine, for tests that
// need to read controller state a script cannot see (lock counters, pending
// calls).

#include "backends/controllers.h"
#include "engine/engine.h"
#include "engine/file_store.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace quorvane::testing {

class FixedLanguage final : public SystemLanguage {
public:
    Language current() const override { return language; }
    Language language = Language::Other;
};

// Collects a controller's state: integers and integer arrays by name.
class StateReader final : public StateVisitor {
public:
    // The first argument is dropped, so entries that share a name under different first arguments
    // overwrite each other and the last one stays.
    void integer(std::string_view, std::string_view name, long long value) override {
        values[std::string(name)] = value;
    }
    void integers(std::string_view, std::string_view name, std::span<const int> list) override {
        arrays[std::string(name)] = std::vector<int>(list.begin(), list.end());
    }
    // Floating-point state is discarded; a test cannot read it through this class.
    void number(std::string_view, std::string_view, double) override {}
    void text(std::string_view, std::string_view name, std::string_view value) override {
        texts[std::string(name)] = std::string(value);
    }
    std::map<std::string, long long> values;
    std::map<std::string, std::vector<int>> arrays;
    std::map<std::string, std::string> texts;
};

class GameTest : public ::testing::Test {
protected:
    // The process id and test name keep test processes running side by side out of each other's
    // folders. Declared before the store, which is initialised from it.
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("quorvane-game-test-" + std::to_string(::getpid()) + "-" +
         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::vector<std::string> reports;
    engine::FileStore store{folder, [this](const std::string& m) { reports.push_back(m); }};
    FixedLanguage language;
    engine::ControllerRegistry registry;
    engine::Host host;
    engine::Tracer tracer;
    // Declared after the objects it is built from, so it is also destroyed before them.
    std::unique_ptr<engine::Engine> engine;
    std::int64_t frames = 0;
    // The content the engine reads; a test may point it at a copy of its own
    // before SetUp.
    std::filesystem::path content = QUORVANE_CONTENT_DIR;

    void SetUp() override {
        registerControllers(registry);
        engine = std::make_unique<engine::Engine>(engine::EngineConfig{
            content, folder, store, language, registry, host, tracer,
            [this](const std::string& m) { reports.push_back(m); }});
    }
    // The engine goes first, so that it is gone before its folder is deleted. The message is
    // evaluated only on failure, so front() is not called on an empty list.
    void TearDown() override {
        engine.reset();
        std::filesystem::remove_all(folder);
        EXPECT_TRUE(reports.empty()) << "the engine reported: " << reports.front();
    }

    // Starts the game scene on a record of the given flags.
    void startGame(const std::map<std::string, int>& keys = {}) {
        // Adds to what the store already holds; a test that starts several games must delete the
        // old keys itself.
        for (const auto& [key, value] : keys) store.setInt(key, value);
        // A failed ASSERT leaves only this helper, and the calling test carries on.
        ASSERT_TRUE(store.flush());
        const auto error = engine->loadScene("QuorvaneGameScene");
        ASSERT_FALSE(error.has_value()) << error->message;
    }
    void press(const std::string& handler) {
        ASSERT_TRUE(engine->callHandler(handler)) << "no handler " << handler;
    }
    // Runs whole frames at 60 per second, rounded to the nearest: 5.5 seconds are 330 frames.
    void wait(double seconds) {
        const auto count = std::llround(seconds * 60);
        for (long long i = 0; i < count; ++i) {
            // Rounds the running total, not each frame, so lengths alternate (16667, 16666, 16667
            // microseconds) and 60 frames make exactly one second. The frame count persists
            // between waits, so no error builds up.
            const auto before = std::llround(static_cast<double>(frames) * 1e6 / 60);
            ++frames;
            const auto after = std::llround(static_cast<double>(frames) * 1e6 / 60);
            engine->frame(engine::microsToSeconds(after - before));
        }
    }
    // A snapshot: call it again after a press to see the change.
    StateReader state() const {
        StateReader reader;
        engine->controller(0).describeState(reader);
        return reader;
    }
    std::vector<std::string> pending() const {
        std::vector<std::string> names;
        for (const auto& call : engine->scheduler().pending()) names.emplace_back(call.name);
        return names;
    }
    bool isPending(const std::string& method) const {
        const auto names = pending();
        return std::find(names.begin(), names.end(), method) != names.end();
    }
    // A missing object fails the test here, so a misspelt name cannot pass as merely hidden.
    bool shown(const std::string& object) const {
        const auto* node = engine->scene()->find(object);
        EXPECT_NE(node, nullptr) << object;
        return node && node->isShown();
    }
};

}  // namespace quorvane::testing
