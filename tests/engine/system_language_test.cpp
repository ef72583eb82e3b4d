/*
 * Checks how the language is chosen from the process's locale variables, how an override takes
 * their place, and how short language codes are parsed. The fixture clears the variables before
 * each of its tests and restores them afterwards, so a test can set them freely and start from the
 * same state on any machine. One EnvLanguage object serves a whole test while the variables change
 * under it, which works because current() reads them at each call.
 */
#include "engine/system_language_env.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

using quorvane::Language;
using quorvane::engine::EnvLanguage;
using quorvane::engine::parseLanguageCode;

// The places in this array are also those in saved_, whose size must stay the same as this one.
constexpr std::array<const char*, 3> kVariables{"LC_ALL", "LC_MESSAGES", "LANG"};

// Null removes the variable, while an empty string leaves it set but empty; the cases below need
// both. The final 1 makes setenv replace a value that is already there.
void setVariable(const char* name, const char* value) {
    if (value == nullptr) {
        ::unsetenv(name);
    } else {
        ::setenv(name, value, 1);
    }
}

// Saves the locale variables of the test process and puts them back.
class SystemLanguageTest : public testing::Test {
protected:
    void SetUp() override {
        for (std::size_t i = 0; i < kVariables.size(); ++i) {
            const char* value = std::getenv(kVariables[i]);
            // Copied before unsetenv, since the pointer from getenv may not outlive a change to
            // the environment. nullopt keeps an unset variable apart from an empty one.
            saved_[i] = value == nullptr ? std::nullopt : std::optional<std::string>(value);
            ::unsetenv(kVariables[i]);
        }
    }
    void TearDown() override {
        for (std::size_t i = 0; i < kVariables.size(); ++i) {
            setVariable(kVariables[i], saved_[i] ? saved_[i]->c_str() : nullptr);
        }
    }

private:
    std::array<std::optional<std::string>, 3> saved_;
};

TEST_F(SystemLanguageTest, FirstSetLocaleVariableDecides) {
    struct Case {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        Language expected;
    };
    // The search goes from left to right and ends at the first value that is not empty, even if it
    // names neither language: with C.UTF-8 in LC_ALL the answer is Other, although LC_MESSAGES
    // says ko_KR.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, Language::Other},
        {nullptr, nullptr, "ja_JP.UTF-8", Language::Japanese},
        {nullptr, nullptr, "ko_KR.UTF-8", Language::Korean},
        {nullptr, nullptr, "en_US.UTF-8", Language::Other},
        {nullptr, nullptr, "fr_FR", Language::Other},
        {nullptr, nullptr, "C", Language::Other},
        {nullptr, "ko_KR", "ja_JP", Language::Korean},
        {"ja_JP", "ko_KR", "en_US", Language::Japanese},
        {"", "ko_KR", "ja_JP", Language::Korean},   // empty counts as unset
        {"", "", "ja", Language::Japanese},
        {"POSIX", nullptr, "ja_JP", Language::Other},  // set and not empty: it decides
        {"C.UTF-8", "ko_KR", nullptr, Language::Other},
    };
    const EnvLanguage language;
    for (const Case& c : cases) {
        // Null must not reach the string concatenation, where it would be undefined behaviour.
        SCOPED_TRACE(std::string("LC_ALL=") + (c.lcAll ? c.lcAll : "(unset)") +
                     " LC_MESSAGES=" + (c.lcMessages ? c.lcMessages : "(unset)") +
                     " LANG=" + (c.lang ? c.lang : "(unset)"));
        // Each row sets or removes all three, so nothing is left over from the row before.
        setVariable("LC_ALL", c.lcAll);
        setVariable("LC_MESSAGES", c.lcMessages);
        setVariable("LANG", c.lang);
        EXPECT_EQ(language.current(), c.expected);
    }
}

TEST_F(SystemLanguageTest, OverrideWinsUntilCleared) {
    EnvLanguage language;
    setVariable("LANG", "ja_JP.UTF-8");
    language.setOverride(Language::Korean);
    EXPECT_EQ(language.current(), Language::Korean);
    // Other is an override like the rest and hides the Japanese LANG; only nullopt clears it.
    language.setOverride(Language::Other);
    EXPECT_EQ(language.current(), Language::Other);
    language.setOverride(std::nullopt);
    EXPECT_EQ(language.current(), Language::Japanese) << "a cleared override must give way";
    setVariable("LANG", "ko_KR.UTF-8");
    EXPECT_EQ(language.current(), Language::Korean) << "the environment must be read at each call";
}

TEST(SystemLanguage, ParseLanguageCode) {
    struct Case {
        const char* code;
        std::optional<Language> expected;
    };
    // Codes must match exactly, in lower case. Other is the answer for en alone, while an unknown
    // code such as fr gives nullopt, unlike the locale fr_FR above, which gives Other.
    const Case cases[] = {
        {"ja", Language::Japanese}, {"ko", Language::Korean}, {"en", Language::Other},
        {"", std::nullopt},         {"jp", std::nullopt},     {"JA", std::nullopt},
        {"ja_JP", std::nullopt},    {"fr", std::nullopt},     {"e", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseLanguageCode(c.code), c.expected) << "code \"" << c.code << "\"";
    }
}

}  // namespace
