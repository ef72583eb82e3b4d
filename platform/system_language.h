#pragma once

namespace quorvane {

enum class Language { Japanese, Korean, Other };

class SystemLanguage {
public:
    // The device's language now; ask at each use, it may change while the
    // game runs.
    virtual Language current() const = 0;

protected:
    ~SystemLanguage() = default;
};

// The text of a language; every language other than Japanese and Korean reads
// the English one.
template <class Text>
const Text& byLanguage(Language language, const Text& japanese, const Text& korean,
                       const Text& english) {
    switch (language) {
    case Language::Japanese: return japanese;
    case Language::Korean: return korean;
    case Language::Other: break;
    }
    return english;
}

}  // namespace quorvane
