/*
 * Renders short Vietnamese strings with SdlText and judges the result by its pixels. The alignment
 * and outline tests build a TextStyle, call render and pass the surface to scan, which reduces it
 * to the extent of the ink and a colour match. The wrapping test stays below rendering: it
 * measures with SDL_ttf on the same font handle it gives to wrap, so its expectations hold
 * whatever the glyph widths are.
 */
#include "platform/engine/sdl/SdlText.h"

#include <gtest/gtest.h>

using namespace velmora::engine::sdl;

namespace {

const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Columns and rows that hold any ink, and whether the given colour occurs.
struct Ink {
    // The extremes start inverted so that the first ink pixel replaces both. With no ink at all,
    // maxX stays -1 and minX stays huge.
    int minX = 1 << 30, maxX = -1, minY = 1 << 30, maxY = -1;
    bool sawOutline = false;
};

Ink scan(SDL_Surface* s, Rgba outline) {
    Ink ink;
    for (int y = 0; y < s->h; ++y)
        for (int x = 0; x < s->w; ++x) {
            // The pitch is in bytes and may include row padding, so the row offset comes from
            // pitch / 4 and not from the width.
            const Uint32 p = static_cast<const Uint32*>(s->pixels)[y * (s->pitch / 4) + x];
            // Pixels less than about half opaque, such as soft glyph edges, do not count as ink.
            if ((p >> 24) < 128) continue;
            ink.minX = std::min(ink.minX, x), ink.maxX = std::max(ink.maxX, x);
            ink.minY = std::min(ink.minY, y), ink.maxY = std::max(ink.maxY, y);
            if ((p >> 16 & 0xFF) == outline.r && (p >> 8 & 0xFF) == outline.g && (p & 0xFF) == outline.b)
                ink.sawOutline = true;
        }
    return ink;
}

}  // namespace

TEST(SdlText, AlignmentPlacesInkInsideTheBox) {
    SdlText text;
    ASSERT_TRUE(text.ready());
    struct Case {
        HAlign h;
        VAlign v;
        bool left, right, top, bottom;  // which box edges the ink hugs
    };
    const Case cases[] = {
        {HAlign::Left, VAlign::Top, true, false, true, false},
        {HAlign::Right, VAlign::Bottom, false, true, false, true},
        {HAlign::Center, VAlign::Center, false, false, false, false},
    };
    for (const Case& c : cases) {
        TextStyle style;
        style.fontPath = kFont;
        style.width = 300;
        style.height = 100;
        style.hAlign = c.h;
        style.vAlign = c.v;
        RasterText r = text.render("Đánh", style);
        ASSERT_TRUE(r.surface);
        EXPECT_FLOAT_EQ(r.width, 300);
        EXPECT_FLOAT_EQ(r.height, 100);
        const Ink ink = scan(r.surface.get(), {0, 0, 0});
        EXPECT_EQ(ink.minX < 10, c.left);
        EXPECT_EQ(ink.maxX > 290, c.right);
        EXPECT_EQ(ink.minY < 15, c.top);
        EXPECT_EQ(ink.maxY > 85, c.bottom);
        // Half of the 300 wide box is 150; the 6 pixels of tolerance absorb side bearings and
        // rounding.
        if (!c.left && !c.right) {
            EXPECT_NEAR((ink.minX + ink.maxX) / 2.0, 150, 6);
        }
    }
}

TEST(SdlText, WrapsAtSpacesAndCutsLongWords) {
    SdlText text;
    TTF_Font* f = text.font(kFont, 20);
    ASSERT_NE(f, nullptr);
    int w = 0, h = 0;
    TTF_SizeUTF8(f, "Bốc bài", &w, &h);
    // Two pixels more than one "Bốc bài" lets that pair fit but not a third word, and the newline
    // forces its own break.
    const auto lines = text.wrap(f, "Bốc bài Bốc bài\nÙ", w + 2);
    EXPECT_EQ(lines, (std::vector<std::string>{"Bốc bài", "Bốc bài", "Ù"}));
    // Too narrow for any word: characters go one per line, whole UTF-8 sequences kept.
    const auto narrow = text.wrap(f, "Ăn", 1);
    EXPECT_EQ(narrow, (std::vector<std::string>{"Ă", "n"}));
}

TEST(SdlText, OutlineRingsTheGlyphs) {
    SdlText text;
    const Rgba ring{0, 0, 255, 255};
    TextStyle plain{.fontPath = kFont, .size = 30, .colour = {255, 255, 255, 255}};
    TextStyle outlined = plain;
    outlined.outline = 2;
    outlined.outlineColour = ring;
    RasterText a = text.render("Chíu", plain), b = text.render("Chíu", outlined);
    ASSERT_TRUE(a.surface && b.surface);
    // An outline of 2 adds 2 on the left and 2 on the right, hence 4.
    EXPECT_FLOAT_EQ(b.width, a.width + 4);
    EXPECT_FALSE(scan(a.surface.get(), ring).sawOutline);
    EXPECT_TRUE(scan(b.surface.get(), ring).sawOutline);
    // The fill stays white in the middle of a stroke of the outlined text.
    EXPECT_TRUE(scan(b.surface.get(), {255, 255, 255}).sawOutline);
}
