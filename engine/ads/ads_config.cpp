/*
 * Turns the JSON advertising choice into an AdsConfig. One table of provider names serves to match
 * the file's text, to list the valid names in a report and to name a provider again. Keys absent
 * from the file keep the defaults of AdsConfig, and the first fault found ends the reading with a
 * fresh default, so a half-read choice never gets out.
 */
#include "engine/ads/ads_config.h"

#include <nlohmann/json.hpp>

#include <array>
#include <fstream>
#include <utility>

namespace quorvane::engine::ads {

namespace {

constexpr std::array<std::pair<std::string_view, Provider>, 3> kProviders = {{
    {"none", Provider::None},
    {"house", Provider::House},
    {"consented", Provider::Consented},
}};

std::string knownProviders() {
    std::string names;
    // An empty list marks the first entry, so the result reads "none, house, consented" with no
    // comma in front.
    for (const auto& [name, provider] : kProviders) names += (names.empty() ? "" : ", ") + std::string(name);
    return names;
}

}  // namespace

std::string_view providerName(Provider provider) {
    for (const auto& [name, value] : kProviders)
        if (value == provider) return name;
    return "none";
}

AdsConfig loadAdsConfig(const std::filesystem::path& file, const Report& report) {
    std::error_code error;
    // This form of exists does not throw: a path that cannot be examined counts as missing and
    // gives the default without a report.
    if (!std::filesystem::exists(file, error)) return {};
    const auto fail = [&](const std::string& what) {
        if (report) report(file.string() + ": " + what + "; advertising is off (provider none)");
        return AdsConfig{};
    };
    std::ifstream in(file);
    if (!in) return fail("cannot be read");
    try {
        const nlohmann::json root = nlohmann::json::parse(in);
        if (!root.is_object()) return fail("not an object");
        AdsConfig config;
        for (const auto& [key, value] : root.items()) {
            if (key == "provider") {
                const std::string name = value.get<std::string>();
                bool known = false;
                for (const auto& [providerKey, provider] : kProviders) {
                    if (providerKey == name) {
                        config.provider = provider;
                        known = true;
                    }
                }
                // The comparison is exact, so "House" is as unknown as a misspelt name.
                if (!known) return fail("unknown provider \"" + name + "\" (known: " + knownProviders() + ")");
            } else if (key == "houseLink") {
                config.houseLink = value.get<std::string>();
            } else if (key == "bannerArea") {
                config.bannerArea = value.get<std::string>();
            } else if (key == "keepClear") {
                config.keepClear = value.get<std::vector<std::string>>();
            } else {
                return fail("unknown key \"" + key + "\"");
            }
        }
        return config;
    } catch (const nlohmann::json::exception& failure) {
        // Broken JSON and a value of the wrong type, such as a number for houseLink, both end
        // here, since parse and get throw exceptions of this base.
        return fail(std::string("not an advertising choice: ") + failure.what());
    }
}

}  // namespace quorvane::engine::ads
