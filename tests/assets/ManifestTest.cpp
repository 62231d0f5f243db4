// The inventory parser and the sheet packer.

#include <gtest/gtest.h>

#include "assets/AssetFolder.h"
#include "tools/assetgen/Manifest.h"
#include "tools/assetgen/SheetWriter.h"

using namespace velmora::assets;

TEST(Manifest, ReadsEveryKindOfEntry) {
  std::string error;
  // The raw string opens with the comment line itself, so there is no blank first line. The result
  // is tested before it is dereferenced, and a refusal prints the parser's own message.
  auto m = parseManifest(R"(# comment
sheet imgs/game.plist plain=imgs/game_plain.png
frame btn_u.png pill 150x64 fill=#c8960f text="Bỏ ù"
image imgs/bgVuongPhu.jpg felt 1120x700
font fonts/UTM AZUKI.ttf DejaVuSans-Oblique.ttf|DejaVuSans.ttf
sound soundxuong/leo.mp3 speech "Lèo"
sound sound/click.mp3 tone synth 0.05 sine 1800
copy lang/vi.xml lang/vi.xml
)",
                         error);
  ASSERT_TRUE(m) << error;
  ASSERT_EQ(m->sheets.size(), 1u);
  // The entry names no main texture: it follows from the list's path, imgs/game.plist giving
  // imgs/game.png.
  EXPECT_EQ(m->sheets[0].texture(), "imgs/game.png");
  EXPECT_EQ(m->sheets[0].variants, (std::map<std::string, std::string>{{"plain", "imgs/game_plain.png"}}));
  // at() throws when the entry is missing, so a parser that dropped the line fails the test
  // instead of causing a read past the end.
  const FrameSpec& f = m->sheets[0].frames.at(0);
  EXPECT_EQ(f.name, "btn_u.png");
  EXPECT_EQ(std::make_pair(f.width, f.height), std::make_pair(150, 64));
  // The quotes are gone and the space inside them is kept, so quoted text counts as one value.
  EXPECT_EQ(f.option("text"), "Bỏ ù");
  // This path has a space in it and stands unquoted, so the entry cannot simply be cut at its
  // first space. The candidates are split at the bar and keep their order.
  EXPECT_EQ(m->fonts.at(0).path, "fonts/UTM AZUKI.ttf");
  EXPECT_EQ(m->fonts.at(0).candidates, (std::vector<std::string>{"DejaVuSans-Oblique.ttf", "DejaVuSans.ttf"}));
  EXPECT_EQ(m->sounds.at(0).args, std::vector<std::string>{"Lèo"});
  // The four are synth, 0.05, sine and 1800; the word tone that selects the kind is not among
  // them.
  EXPECT_EQ(m->sounds.at(1).args.size(), 4u);
  EXPECT_EQ(m->copies.at(0).source, "lang/vi.xml");
}

// Messages are compared word for word, so rewording one in the parser means changing it here. A
// copy whose source climbs out of the folder gets the general copy message, not the unsafe path
// one.
TEST(Manifest, RefusesMalformedLinesWithTheirNumber) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"frame a.png pill 10x10", "line 1: frame before any sheet"},
      {"sheet s.plist\nframe a.png pill 10by10", "line 2: bad size '10by10'"},
      {"sheet s.plist\nframe a.png pill 0x10", "line 2: bad size '0x10'"},
      {"sheet ../outside.plist", "line 1: unsafe path '../outside.plist'"},
      {"image /etc/passwd rect 1x1", "line 1: unsafe path '/etc/passwd'"},
      {"copy lang/vi.xml ../../secret", "line 1: copy takes a path and a source"},
      {"sound a.mp3 speech two words", "line 1: speech takes one quoted text"},
      {"music a.mp3", "line 1: unknown entry 'music'"},
      {"sheet s.plist plain", "line 1: sheet variant 'plain' is not NAME=TEXTURE"},
      {"sheet s.plist plain=../../x.png", "line 1: sheet variant 'plain=../../x.png' is not NAME=TEXTURE"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(parseManifest(c.text, error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

TEST(SheetPacker, FramesNeverOverlapAndTheListReadsBack) {
  std::vector<PackedFrame> frames;
  // Widths run from 20 to 219 and heights from 10 to 139, in a fixed but uneven mix. Frame 7, for
  // example, is 20 + 259 % 200 = 79 wide and 10 + 371 % 130 = 121 high. The & and < in the names
  // force the list writer to escape them for XML.
  for (int i = 0; i < 60; ++i)
    frames.push_back({std::to_string(i) + "&<.png", 0, 0, 20 + (i * 37) % 200, 10 + (i * 53) % 130});
  // Far wider than the others, so the packer must choose a sheet at least 1120 wide and still
  // place the small frames around it.
  frames.push_back({"wide.png", 0, 0, 1120, 104});
  // Positions are written into the frames passed in; the result carries the sheet's size and
  // whether everything fitted.
  PackResult size = packFrames(frames);
  ASSERT_TRUE(size.ok);
  for (size_t a = 0; a < frames.size(); ++a) {
    const auto& f = frames[a];
    EXPECT_TRUE(f.x >= 0 && f.y >= 0 && f.x + f.w <= size.width && f.y + f.h <= size.height) << f.name;
    for (size_t b = a + 1; b < frames.size(); ++b) {
      const auto& g = frames[b];
      // Touching edges count as apart: a frame at x 0 with width 20 may have a neighbour at x 20.
      bool apart = f.x + f.w <= g.x || g.x + g.w <= f.x || f.y + f.h <= g.y || g.y + g.h <= f.y;
      EXPECT_TRUE(apart) << f.name << " overlaps " << g.name;
    }
  }

  auto file = std::filesystem::path(testing::TempDir()) / "packed.plist";
  std::ofstream(file) << plistText(frames, "packed.png", size.width, size.height);
  auto sheet = assettest::readSheet(file);
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->texture, "packed.png");
  EXPECT_EQ(sheet->frames.size(), frames.size());
  // The name is looked up unescaped, and frames[7] must still be the frame of that name, so this
  // also relies on the packer leaving the vector in its order.
  const auto& back = sheet->frames.at("7&<.png");
  EXPECT_EQ(std::make_tuple(back.x, back.y, back.w, back.h),
            std::make_tuple(frames[7].x, frames[7].y, frames[7].w, frames[7].h));
}

TEST(SheetPacker, RefusesFramesWiderThanATexture) {
  std::vector<PackedFrame> frames{{"huge.png", 0, 0, 5000, 10}};
  EXPECT_FALSE(packFrames(frames).ok);
}
