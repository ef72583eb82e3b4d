#pragma once

#include "engine/report.h"

#include <filesystem>
#include <string>
#include <vector>

namespace quorvane::engine::ads {

// Which consent and advertising services the game runs with. Chosen by the
// shipped content (content/ads.json) and nothing else:
//
// {
//   "provider": "none",            // none | house | consented
//   "houseLink": "developer-android",  // house: the link its banner opens
//   "bannerArea": "areaBanner",    // the object whose box the layout leaves
//                                  // free for a banner
//   "keepClear": ["imageWall1", "imageItemBar"]  // objects a banner may never cover
// }
enum class Provider {
    None,       // consent not needed, no form, no banner, nothing stored
    House,      // the maker's other games, drawn by the game from the links table
    Consented,  // the game's own consent form, and a stand-in advertising service
};

struct AdsConfig {
    Provider provider = Provider::None;
    std::string houseLink = "developer-android";
    std::string bannerArea = "areaBanner";
    std::vector<std::string> keepClear;
};

// Reads the file. A missing file is the default (none); a damaged file or an
// unknown provider is reported, naming the file and what is wrong, and gives
// none, so no service runs on a guess.
AdsConfig loadAdsConfig(const std::filesystem::path& file, const Report& report);

std::string_view providerName(Provider provider);

}  // namespace quorvane::engine::ads
