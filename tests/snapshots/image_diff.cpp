// Compares two PNG pictures within a tolerance: a pixel differs when one of
// its channels is off by more than kChannelTolerance, and the pictures match
// while at most kDifferingShare of their pixels differ. Exit 0 on a match.

#include "engine/render/png.h"

#include <cstdio>
#include <cstdlib>
#include <variant>

namespace {

constexpr int kChannelTolerance = 40;
constexpr double kDifferingShare = 0.003;

}  // namespace

int main(int argc, char** argv) {
    using quorvane::engine::render::Image;
    using quorvane::engine::render::ImageError;
    if (argc != 3) {
        std::fprintf(stderr, "usage: quorvane_image_diff REFERENCE.png PICTURE.png\n");
        return 2;
    }
    auto reference = quorvane::engine::render::readPng(argv[1]);
    auto picture = quorvane::engine::render::readPng(argv[2]);
    for (auto* image : {&reference, &picture}) {
        if (auto* error = std::get_if<ImageError>(image)) {
            std::fprintf(stderr, "%s\n", error->message.c_str());
            return 2;
        }
    }
    const Image& a = std::get<Image>(reference);
    const Image& b = std::get<Image>(picture);
    if (a.width != b.width || a.height != b.height) {
        std::fprintf(stderr, "%s is %dx%d, %s is %dx%d\n", argv[1], a.width, a.height, argv[2], b.width, b.height);
        return 1;
    }
    std::size_t differing = 0;
    for (std::size_t i = 0; i < a.pixels.size(); i += 4) {
        bool off = false;
        for (std::size_t c = 0; c < 4; ++c) off = off || std::abs(a.pixels[i + c] - b.pixels[i + c]) > kChannelTolerance;
        differing += off;
    }
    const std::size_t total = a.pixels.size() / 4;
    if (static_cast<double>(differing) > kDifferingShare * static_cast<double>(total)) {
        std::fprintf(stderr, "%zu of %zu pixels differ (at most %.1f%% may)\n", differing, total, kDifferingShare * 100);
        return 1;
    }
    return 0;
}
