/*
 * Checks that a browser language tag maps to Japanese or Korean by its first part, whatever its
 * case or separator, and otherwise to Other.
 */
#include "backends/web/web_language.h"

#include <gtest/gtest.h>

namespace quorvane::web {
namespace {

TEST(WebLanguage, LanguagePrimarySubtagOfTheBrowserTagDecides) {
    // "jam" and "kok-IN" begin with the letters of "ja" and "ko", so comparing only two letters
    // would fail here.
    const struct {
        const char* tag;
        Language language;
    } cases[] = {
        {"ja-JP", Language::Japanese}, {"ja", Language::Japanese}, {"JA-jp", Language::Japanese},
        {"ja_JP", Language::Japanese}, {"ko-KR", Language::Korean}, {"ko", Language::Korean},
        {"en-US", Language::Other},    {"", Language::Other},       {"jam", Language::Other},
        {"kok-IN", Language::Other},   {"zh-Hans-CN", Language::Other},
    };
    for (const auto& entry : cases) EXPECT_EQ(languageOfTag(entry.tag), entry.language) << "tag \"" << entry.tag << "\"";
}

}  // namespace
}  // namespace quorvane::web
