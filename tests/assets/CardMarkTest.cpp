// The red cards' second cue: under a simulated deuteranopia and protanopia the red and the black
// faces must still differ by the corner mark alone, in both the named and the plain sheets.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <memory>

#include "assets/AssetFolder.h"
#include "assets/ColourVision.h"
#include "tools/assetgen/CardFaces.h"

using namespace assettest;
using velmora::assets::cardFace;
using velmora::assets::kRedMarkInset;
using velmora::assets::kRedMarkLeg;

namespace {

using Surface = std::unique_ptr<SDL_Surface, decltype(&SDL_FreeSurface)>;

Surface loadRgba(const std::filesystem::path& path) {
  Surface loaded(IMG_Load(path.c_str()), SDL_FreeSurface);
  if (!loaded) return Surface(nullptr, SDL_FreeSurface);
  return Surface(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_RGBA32, 0), SDL_FreeSurface);
}

// Mean simulated luminance over the pixels of a frame that `inside` picks.
template <class Pick>
float meanLuminance(const SDL_Surface* s, const SheetFrame& f, Vision v, Pick inside) {
  float sum = 0;
  int n = 0;
  for (int y = 0; y < f.h; ++y)
    for (int x = 0; x < f.w; ++x) {
      if (!inside(float(x) + 0.5f, float(y) + 0.5f, float(f.w))) continue;
      const auto* p = static_cast<const std::uint8_t*>(s->pixels) + (f.y + y) * s->pitch + (f.x + x) * 4;
      sum += simulate(v, p[0], p[1], p[2]).luminance();
      ++n;
    }
  return n ? sum / float(n) : -1;
}

// The mark's corner, kept a pixel clear of its smoothed edges; and the same corner mirrored to
// the top right, which is plain paper on every face.
bool inMark(float x, float y, float) {
  const float o = kRedMarkInset + 1;
  return x >= o && y >= o && (x - kRedMarkInset) + (y - kRedMarkInset) <= kRedMarkLeg - 2;
}
bool inPaper(float x, float y, float w) { return inMark(w - x, y, w); }

struct SheetCase {
  const char* texture;
};

class CardMark : public ::testing::TestWithParam<SheetCase> {};

TEST_P(CardMark, RedAndBlackDifferByTheMarkUnderDichromacy) {
  const auto sheet = readSheet(assetDir() / "imgs/game.plist");
  ASSERT_TRUE(sheet);
  const Surface pixels = loadRgba(assetDir() / GetParam().texture);
  ASSERT_TRUE(pixels) << IMG_GetError();
  ASSERT_EQ(pixels->w, sheet->width);
  for (Vision v : {Vision::kDeuteranopia, Vision::kProtanopia}) {
    float weakestRed = 1e9f, strongestBlack = 0;
    int red = 0, black = 0;
    for (int picture = 0; picture <= 103; ++picture) {
      const auto face = cardFace(picture);
      if (!face.used) continue;
      const auto frame = sheet->frames.find(std::to_string(picture) + ".png");
      ASSERT_NE(frame, sheet->frames.end()) << picture;
      const float mark = meanLuminance(pixels.get(), frame->second, v, inMark);
      const float paper = meanLuminance(pixels.get(), frame->second, v, inPaper);
      ASSERT_GE(mark, 0) << picture;
      const float c = contrast(mark, paper);
      SCOPED_TRACE(std::string(visionName(v)) + " card " + std::to_string(picture));
      if (face.red) {
        ++red;
        weakestRed = std::min(weakestRed, c);
        // Dark ink on the paper, as legible as small text needs.
        EXPECT_LT(mark, paper);
        EXPECT_GE(c, 3.0f);
      } else {
        ++black;
        strongestBlack = std::max(strongestBlack, c);
        EXPECT_LE(c, 1.3f) << "a black card's corner must stay plain paper";
      }
    }
    EXPECT_EQ(red, 5);
    EXPECT_EQ(black, 20);
    EXPECT_GT(weakestRed, 2 * strongestBlack) << visionName(v);
  }
}

INSTANTIATE_TEST_SUITE_P(Sheets, CardMark, ::testing::Values(SheetCase{"imgs/game.png"}, SheetCase{"imgs/game_plain.png"}),
                         [](const auto& info) { return std::string(info.index == 0 ? "Named" : "Plain"); });

}  // namespace
