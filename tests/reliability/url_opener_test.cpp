// What reaches the host's URL opener, and what a scene name can reach: only
// addresses of the shipped links table, only scene files of the content
// folder. Nothing from a controller's argument is ever opened or followed as
// a path.

#include "engine/engine.h"
#include "engine/file_store.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

namespace quorvane::engine {
namespace {

namespace fs = std::filesystem;

// Sits in the fixture scene in place of its usual controller and lends the
// test its platform.
class LinkController final : public Behaviour<LinkController> {
public:
    explicit LinkController(const ControllerContext& context) : Behaviour(context) { last = this; }
    // Clears the pointer only if it still refers to this object. If a newer controller has been
    // made in the meantime, last is already that one and must stay.
    ~LinkController() override {
        if (last == this) last = nullptr;
    }

    // Both names lead to Nothing, so a call from the scene has no effect and every address
    // recorded comes from a test's own call to open.
    static std::span<const Method> methodTable() {
        static const Method methods[] = {
            {"Press", &LinkController::Nothing, Access::Handler},
            {"Leave", &LinkController::Nothing, Access::Handler},
        };
        return methods;
    }
    std::vector<FieldSlot> fieldSlots() override { return {}; }
    void Nothing() {}
    // Takes the same way through the platform as a real controller. The language is passed in by
    // the test, so one engine can be asked for several.
    void open(std::string_view link, Language language) { platform.urls.openLink(link, language); }

    static inline LinkController* last = nullptr;
};

// The far end of the path: it keeps each address in the order it arrives and opens no browser.
class RecordingHost final : public Host {
public:
    void openUrl(const std::string& address) override { opened.push_back(address); }
    std::vector<std::string> opened;
};

// Keeps the language of the machine that runs the tests out of the result.
class FixedLanguage final : public SystemLanguage {
public:
    Language current() const override { return Language::Other; }
};

class UrlOpenerTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "quorvane-links-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << "cannot make a temp folder";
        folder_ = pattern;
        // Has to be registered before start, which loads the scene that asks for a controller by
        // this name.
        registry_.add("TestController", [](const ControllerContext& context) {
            return std::make_unique<LinkController>(context);
        });
    }
    void TearDown() override {
        // The engine goes first, while the folder it was given still exists.
        engine_.reset();
        fs::remove_all(folder_);
    }
    void start(const fs::path& content) {
        // Without this, the assignment below would build the new engine while the old one was
        // still alive, and both would share the store, the host and the pointer in LinkController.
        engine_.reset();
        engine_ = std::make_unique<Engine>(EngineConfig{
            content, folder_, store_, language_, registry_, host_, tracer_,
            [this](const std::string& message) { reports_.push_back(message); }});
        ASSERT_FALSE(engine_->loadScene("TestScene").has_value());
        ASSERT_NE(LinkController::last, nullptr);
    }

    fs::path folder_;
    FileStore store_{fs::temp_directory_path() / "quorvane-links-unused", {}};
    FixedLanguage language_;
    ControllerRegistry registry_;
    RecordingHost host_;
    Tracer tracer_;
    std::vector<std::string> reports_;
    // Declared last and so destroyed first, before reports_, which its report callback writes to,
    // and the other members handed to it.
    std::unique_ptr<Engine> engine_;
};

TEST_F(UrlOpenerTest, OpensOnlyAddressesOfTheLinksTable) {
    start(fs::path(QUORVANE_TEST_FIXTURES) / "content");
    LinkController& controller = *LinkController::last;
    controller.open("home", Language::Japanese);
    controller.open("home", Language::Other);
    controller.open("shop", Language::Korean);  // a link with one address for all
    // The same id gives a different address for each language, while shop gives its single address
    // for Korean too. The vector compares the order as well as the contents.
    EXPECT_EQ(host_.opened, (std::vector<std::string>{"https://example.com/ja", "https://example.com/en",
                                                      "https://example.com/shop"}));
    EXPECT_TRUE(reports_.empty());

    // Ids that are not in the table, however they look, open nothing.
    const char* unknown[] = {"", "nope", "Home", "https://example.com/ja", "home; xdg-open x",
                             "$(touch /tmp/x)", "../links", "home\n"};
    host_.opened.clear();
    // An id has to match exactly: "Home" differs in case, "home\n" has one character more, and the
    // full address is a value of the table, not an id. Clearing the reports each time ties the one
    // report to the id just tried.
    for (const char* id : unknown) {
        reports_.clear();
        controller.open(id, Language::Japanese);
        ASSERT_EQ(reports_.size(), 1u) << "an unknown link must be reported: \"" << id << "\"";
        EXPECT_NE(reports_[0].find("no address for link"), std::string::npos) << reports_[0];
    }
    // front() is evaluated only when the check fails, and then the list is not empty.
    EXPECT_TRUE(host_.opened.empty()) << "opened " << host_.opened.front();
}

TEST_F(UrlOpenerTest, ABrokenLinksTableOpensNothing) {
    const fs::path content = folder_ / "content";
    fs::create_directories(content);
    fs::copy(fs::path(QUORVANE_TEST_FIXTURES) / "content" / "TestScene.json", content);
    // Without the recursive option, copy makes the target folder and copies the files directly in
    // it, but no folders below.
    fs::copy(fs::path(QUORVANE_TEST_FIXTURES) / "content" / "TestScene", content / "TestScene");
    // Three braces open and two close, so the table already fails as JSON, before the number in
    // place of an address matters.
    std::ofstream(content / "links.json") << R"({"links": {"home": {"en": 7}})";
    start(content);
    // Nothing has been opened yet, so the report has to come from starting up. The scene must load
    // all the same, as start checks that.
    EXPECT_FALSE(reports_.empty()) << "a broken links table must be reported";
    LinkController::last->open("home", Language::Other);
    EXPECT_TRUE(host_.opened.empty());
}

TEST_F(UrlOpenerTest, SceneNamesAreNeverPaths) {
    start(fs::path(QUORVANE_TEST_FIXTURES) / "content");
    const char* names[] = {"../content/TestScene", "TestScene/group", "/etc/passwd", "", ".", "..",
                           "TestScene.json", "TestScene\\..\\TestScene"};
    for (const char* name : names) {
        // The scene loaded by its plain name in start, so a refusal here is due to the name.
        // Joined to the content folder as a path, the first entry would lead straight back to that
        // same scene. The message must be "unknown scene", not a failure to read some file.
        const auto error = engine_->loadScene(name);
        ASSERT_TRUE(error.has_value()) << "loaded \"" << name << "\"";
        EXPECT_NE(error->message.find("unknown scene"), std::string::npos) << error->message;
    }
}

TEST(ShippedLinks, EveryAddressIsAPlainHttpsAddress) {
    // The desktop and web openers hand these to the system as they are.
    std::ifstream in(fs::path(QUORVANE_CONTENT_DIR) / "links.json");
    ASSERT_TRUE(in) << "content/links.json cannot be read";
    const nlohmann::json table = nlohmann::json::parse(in);
    int count = 0;
    for (const auto& link : table.at("links").items()) {
        for (const auto& variant : link.value().items()) {
            // get throws if the value is not a string, which fails the test as well.
            const std::string address = variant.value().get<std::string>();
            SCOPED_TRACE(link.key() + "/" + variant.key() + ": " + address);
            EXPECT_EQ(address.rfind("https://", 0), 0u);
            for (const char c : address) {
                // char may be signed, and a byte from 0x80 up would then be negative. As an
                // unsigned value it is caught by the upper bound and printed as a readable number.
                // The bounds also shut out the space (0x20), control characters and DEL (0x7F).
                const auto byte = static_cast<unsigned char>(c);
                EXPECT_TRUE(byte > 0x20 && byte < 0x7F && c != '"' && c != '\'' && c != '`' && c != '\\')
                    << "a character a shell or a command line would take apart: " << static_cast<int>(byte);
            }
            ++count;
        }
    }
    // With an empty table the loops would check nothing and the test would pass.
    EXPECT_GT(count, 0);
}

}  // namespace
}  // namespace quorvane::engine

namespace quorvane::engine {
namespace {

// What the desktop and the browser hand on to open a page.
TEST(PageAddress, OnlyHttpAndHttpsPagesAreOpened) {
    const std::pair<const char*, bool> cases[] = {
        {"https://example.com/games?hl=ja", true},
        {"http://example.com/", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"-dangerous-option", false},
        {"HTTPS://example.com/", false},
        {"https://", false},
        {"https:///etc/passwd", false},
        {"https://example.com/a b", false},
        {"https://example.com/\nfile:///etc/passwd", false},
        {"", false},
    };
    for (const auto& [address, opened] : cases) {
        EXPECT_EQ(isPageAddress(address), opened) << "\"" << address << "\"";
    }
}

}  // namespace
}  // namespace quorvane::engine
