#include "engine/render/draw_list.h"

#include <gtest/gtest.h>

#include <vector>

namespace quorvane::engine::render {
namespace {

Path contours(const std::vector<std::vector<Vec2>>& points) {
    Path path;
    for (const auto& contour : points) {
        for (const Vec2& point : contour) path.add(point);
        path.closeContour();
    }
    return path;
}

const Colour kRed{1, 0, 0, 1}, kGreen{0, 1, 0, 0.5f}, kBlue{0, 0, 1, 0.8f};

// A list of several shapes, drawn in software, holds every step of drawing
// them with the painter one after another: the paths' contours stay their
// own, the clips go with the steps they were set for.
TEST(DrawList, DrawsInSoftwareWhatThePainterDrawsStepByStep) {
    const Path square = contours({{{4, 4}, {30, 4}, {30, 30}, {4, 30}}});
    // An outline: the outer contour and the inner one the other way round.
    const Path ring = contours({{{20, 20}, {60, 20}, {60, 60}, {20, 60}}, {{28, 28}, {28, 52}, {52, 52}, {52, 28}}});
    const Path triangle = contours({{{10, 50}, {70, 70}, {15, 75}}});
    AtlasImage page;
    page.width = page.height = 4;
    page.pixels.resize(4 * 4 * 4);
    // Premultiplied: no channel above its alpha.
    for (std::size_t i = 0; i < page.pixels.size(); ++i)
        page.pixels[i] = static_cast<std::uint8_t>(i % 4 == 3 ? 200 : (i * 7) % 200);
    const PictureSource sprite{&page, nullptr, 0, 1, 1, 3, 3};
    const Affine turned{3, 1, -1, 3, 40, 5};

    Framebuffer expected, drawn;
    expected.resize(80, 80);
    Painter painter;
    painter.setTarget(expected);
    painter.clear({0.1f, 0.2f, 0.3f, 1});
    painter.fillPath(square, kRed);
    painter.setClip(0, 0, 50, 80);
    painter.fillPath(ring, kGreen);
    painter.fillRect(2.5f, 60.25f, 40.75f, 70.5f, kBlue);
    painter.setClip(0, 0, 80, 80);
    painter.fillPath(triangle, kBlue);
    painter.drawPixels(sprite.view(), turned, {1, 1, 1, 0.9f});

    DrawList list;
    list.begin(80, 80, 2);
    list.clear({0.1f, 0.2f, 0.3f, 1});
    list.fillPath(square, kRed);
    list.setClip(0, 0, 50, 80);
    list.fillPath(ring, kGreen);
    list.fillRect(2.5f, 60.25f, 40.75f, 70.5f, kBlue);
    list.setClip(0, 0, 80, 80);
    list.fillPath(triangle, kBlue);
    list.drawPicture(sprite, turned, {1, 1, 1, 0.9f});
    Painter replay;
    drawInSoftware(list, replay, drawn);

    ASSERT_EQ(drawn.width, 80);
    EXPECT_TRUE(drawn.pixels == expected.pixels);
    EXPECT_EQ(list.atlasScale(), 2);
    // Begun again, the list holds only the new frame.
    list.begin(80, 80, 1);
    list.fillPath(triangle, kRed);
    ASSERT_EQ(list.commands().size(), 1u);
    EXPECT_EQ(list.contourStart(list.commands()[0].firstContour), 0u);
}

// A canvas narrower than the screen's height carries its first and last
// rows out to the screen's top and bottom, and leaves the sides alone.
TEST(DrawList, BarsCarryTheCanvasEdgeRowsUpAndDown) {
    DrawList list;
    list.begin(6, 10, 1);
    list.clear({0, 0, 0, 1});
    list.setClip(1, 3, 5, 7);
    list.clear({1, 1, 1, 1});
    list.fillRect(1, 3, 5, 4, kRed);    // the canvas's top row
    list.fillRect(1, 6, 5, 7, kBlue);   // and its bottom row
    list.extendBars({1, 3, 5, 7});
    Painter painter;
    Framebuffer frame;
    drawInSoftware(list, painter, frame);
    for (int y = 0; y < 10; ++y) {
        const std::uint8_t* side = frame.row(y);
        EXPECT_EQ(side[0] + side[1] + side[2], 0) << "row " << y << ": the bars beside stay black";
        const int edge = y < 3 ? 3 : y >= 7 ? 6 : y;
        for (int x = 1; x < 5; ++x) {
            for (int channel = 0; channel < 4; ++channel) {
                EXPECT_EQ(frame.row(y)[x * 4 + channel], frame.row(edge)[x * 4 + channel]) << "row " << y << ", column " << x;
            }
        }
    }
    EXPECT_NE(frame.row(0)[4], frame.row(9)[4]) << "the top bar and the bottom one carry different rows";
}

}  // namespace
}  // namespace quorvane::engine::render
