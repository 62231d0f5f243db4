// What the generator writes on each card face, and the numbered portraits the client picks from.
#include "tools/assetgen/CardFaces.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "assets/AssetFolder.h"
#include "services/Avatars.h"

using velmora::assets::cardFace;

TEST(CardFaces, EachFaceCarriesItsNumeralSuitAndInk) {
  static const char* numerals[] = {"二", "三", "四", "五", "六", "七", "八", "九"};
  static const char* marks[] = {"文", "萬", "索"};
  std::set<int> red;
  int used = 0;
  for (int picture = 0; picture <= 103; ++picture) {
    const auto face = cardFace(picture);
    // This check must come before the table lookups below: rank - 2 and suit - 1 are valid indexes
    // only for ranks 2 to 9 and suits 1 to 3. Picture 83 reads numerals[6] and marks[2].
    if (!face.used) continue;
    ++used;
    if (face.red) red.insert(picture);
    const int rank = picture / 10, suit = picture % 10;
    if (picture == 12) {
      EXPECT_EQ(face.rank, "Chi chi");
      EXPECT_TRUE(face.numeral.empty() && face.suitMark.empty()) << "Chi chi has its own face";
      continue;
    }
    EXPECT_EQ(face.numeral, numerals[rank - 2]) << picture;
    EXPECT_EQ(face.suitMark, marks[suit - 1]) << picture;
  }
  // Eight ranks in three suits make 24, and Chi chi makes 25.
  EXPECT_EQ(used, 25);
  // Four copies each: the twenty red cards of the deck.
  EXPECT_EQ(red, (std::set<int>{12, 82, 83, 92, 93}));
  for (int unused : {0, 11, 13, 94, 100, 101, 102, 103}) EXPECT_FALSE(cardFace(unused).used) << unused;
}

TEST(CardFaces, ThePlainFacesShareTheTableSheetsLayout) {
  const auto named = assettest::pngSize(assettest::assetDir() / "imgs/game.png");
  // Asserted first because two unreadable files would both give nullopt and compare equal. The
  // sizes must match since one property list serves both textures.
  ASSERT_TRUE(named);
  EXPECT_EQ(assettest::pngSize(assettest::assetDir() / "imgs/game_plain.png"), named);
}

TEST(CardFaces, EveryPortraitTheClientPicksIsGenerated) {
  const auto sheet = assettest::readSheet(assettest::assetDir() / "imgs/game.plist");
  ASSERT_TRUE(sheet);
  std::set<std::string> picked;
  // The ids run to three times the portrait count, so the size check below also proves that ids
  // past the last portrait reuse existing names instead of making new ones.
  for (int32_t id = 0; id <= 3 * kAvatarCount; ++id) {
    picked.insert(avatarFrameFor(id));
    EXPECT_TRUE(sheet->frames.count(avatarFrameFor(id))) << avatarFrameFor(id);
  }
  EXPECT_EQ(picked.size(), static_cast<std::size_t>(kAvatarCount) + 1) << "the silhouette and every portrait";
  EXPECT_NE(avatarFrameFor(7), avatarFrameFor(8)) << "accounts made one after another differ";
}
