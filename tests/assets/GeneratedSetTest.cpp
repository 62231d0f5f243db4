// The generated asset folder against the inventory: sheets, pictures, fonts, texts, sounds.

#include <gtest/gtest.h>

#include <regex>

#include "assets/AssetFolder.h"
#include "tools/assetgen/Manifest.h"

using namespace assettest;
namespace fs = std::filesystem;
using velmora::assets::Manifest;

namespace {

// Loaded once, on first use, and shared by the tests. A load error is reported in whichever test
// asks first, and later callers get an empty manifest. ADD_FAILURE is used because the fatal
// assertions cannot stand in a function that returns a value.
const Manifest& manifest() {
  static const Manifest m = [] {
    std::string error;
    auto loaded = velmora::assets::loadManifest(
        std::string(VELMORA_SOURCE_DIR) + "/resources/asset-manifest.txt", error);
    if (!loaded) ADD_FAILURE() << error;
    return loaded.value_or(Manifest{});
  }();
  return m;
}

// A table that cannot be read fails the test here and comes back empty, so the caller's lookups go
// on and fail by key.
std::map<std::string, std::string> langTable(const std::string& file) {
  auto dict = readStringDict(assetDir() / file);
  EXPECT_TRUE(dict) << file << " is not a key/string dictionary";
  return dict.value_or(std::map<std::string, std::string>{});
}

// The printf conversions of a format text, in order ("%s%d").
std::string conversions(const std::string& format) {
  std::string out;
  // Takes the % and the one character after it, then steps past both: "a %s b %d" gives "%s%d",
  // and "%%" counts as one pair. A % at the very end is not collected. Writing the bound as i + 1
  // keeps an empty text from wrapping the unsigned size.
  for (size_t i = 0; i + 1 < format.size(); ++i)
    if (format[i] == '%') out += format.substr(i, 2), ++i;
  return out;
}

}  // namespace

TEST(GeneratedSet, EveryListedFrameIsInItsSheetWithinTheTexture) {
  // With no sheets the loop below would check nothing and the test would pass.
  ASSERT_FALSE(manifest().sheets.empty());
  for (const auto& spec : manifest().sheets) {
    auto sheet = readSheet(assetDir() / spec.plist);
    ASSERT_TRUE(sheet) << spec.plist << " does not parse as a sprite sheet";
    // The texture name is relative to the plist's own folder, while the variant paths below start
    // at the asset folder.
    fs::path texture = (assetDir() / spec.plist).parent_path() / sheet->texture;
    auto size = pngSize(texture);
    ASSERT_TRUE(size) << texture << " is missing or not a PNG";
    EXPECT_EQ(*size, std::make_pair(sheet->width, sheet->height)) << spec.plist;
    // The same sheet for high-density screens: twice the pixels each way, the same frames.
    std::vector<fs::path> textures{texture};
    for (const auto& [variant, path] : spec.variants) textures.push_back(assetDir() / path);
    for (const fs::path& plain : textures) {
      const fs::path dense = plain.parent_path() / (plain.stem().string() + "@2x" + plain.extension().string());
      EXPECT_EQ(pngSize(dense), std::make_optional(std::make_pair(2 * sheet->width, 2 * sheet->height))) << dense;
    }
    // Equal counts, together with the lookup of each listed name below, also expose frames in the
    // sheet that the manifest does not list.
    EXPECT_EQ(sheet->frames.size(), spec.frames.size()) << spec.plist;
    for (const auto& frame : spec.frames) {
      auto it = sheet->frames.find(frame.name);
      ASSERT_NE(it, sheet->frames.end()) << frame.name << " missing from " << spec.plist;
      const SheetFrame& f = it->second;
      EXPECT_EQ(std::make_pair(f.w, f.h), std::make_pair(frame.width, frame.height)) << frame.name;
      EXPECT_TRUE(f.x >= 0 && f.y >= 0 && f.x + f.w <= sheet->width && f.y + f.h <= sheet->height)
          << frame.name << " lies outside " << sheet->texture;
    }
  }
}

TEST(GeneratedSet, FrameNamesAreUniqueAcrossSheets) {
  // The frame cache is global: a second frame of the same name would replace the first.
  std::set<std::string> seen;
  // insert() reports false in its second value when the name is already in the set.
  for (const auto& name : manifest().frameNames())
    EXPECT_TRUE(seen.insert(name).second) << name << " is listed twice";
}

TEST(GeneratedSet, CardPicturesCoverEveryMagnitudeAndTheBack) {
  std::set<std::string> table;
  for (const auto& sheet : manifest().sheets)
    if (sheet.plist == "imgs/game.plist")
      for (const auto& f : sheet.frames) table.insert(f.name);
  for (int m = 0; m < 30; ++m) {
    // Three to a rank, with suits 1 to 3 in the last digit: 1 gives 12, 3 gives 21 and 29 gives
    // 103. Magnitude 0 would come out as 11 by this sum, so it is mapped to picture 0 separately.
    int picture = m == 0 ? 0 : 10 * (m / 3 + 1) + (m % 3 + 1);
    EXPECT_TRUE(table.count(std::to_string(picture) + ".png")) << "magnitude " << m;
  }
  EXPECT_TRUE(table.count("100.png"));
}

TEST(GeneratedSet, ZonePicturesExistForEveryBaseName) {
  std::set<std::string> frames;
  for (const auto& n : manifest().frameNames()) frames.insert(n);
  for (std::string base : {"NhaTranh", "SanDinh", "VuongPhu"}) {
    for (const std::string& name : {base + ".png", "btn_" + base + ".png", "btn_" + base + "1.png",
                                    "table_" + base + ".png", "player" + base + ".png"})
      EXPECT_TRUE(frames.count(name)) << name;
    // The background is a loose file, not a sheet frame, so it is looked for on disk.
    EXPECT_TRUE(fs::is_regular_file(assetDir() / ("imgs/bg" + base + ".jpg"))) << base;
  }
}

TEST(GeneratedSet, LoosePicturesFontsAndTextsExist) {
  for (const auto& image : manifest().images) {
    fs::path file = assetDir() / image.name;
    // file_size() throws for a missing file, so absence is turned into size 0 and fails as an
    // ordinary expectation.
    EXPECT_GT(fs::exists(file) ? fs::file_size(file) : 0, 0u) << image.name;
    if (file.extension() == ".png") {
      EXPECT_TRUE(pngSize(file)) << image.name;
    }
  }
  for (const auto& font : manifest().fonts) {
    std::string head = readFile(assetDir() / font.path).substr(0, 4);
    // The length is given because the signature begins with a zero byte, which would otherwise end
    // the string at once.
    EXPECT_TRUE(head == std::string("\0\1\0\0", 4) || head == "true") << font.path << " is no TrueType file";
  }
  for (const auto& copy : manifest().copies)
    EXPECT_EQ(readFile(assetDir() / copy.path),
              readFile(fs::path(VELMORA_SOURCE_DIR) / "resources" / copy.source))
        << copy.path;
}

TEST(GeneratedSet, SoundsExistUnlessTheToolsAreMissing) {
  auto skipped = skippedSounds();
  int checked = 0;
  for (const auto& sound : manifest().sounds) {
    if (skipped.count(sound.path)) continue;
    // A bare MP3 frame starts with eleven set bits: 0xFF, then a byte whose top three bits are
    // set, as in 0xFB. The casts matter where char is signed, since 0xFF would then compare as -1.
    // The size is tested before the second byte is read.
    std::string head = readFile(assetDir() / sound.path).substr(0, 4);
    // MP3 (tagged or a bare frame), or Ogg or WAV where no encoder exists: decoders sniff it.
    bool mp3 = head.rfind("ID3", 0) == 0 ||
               (head.size() > 1 && static_cast<unsigned char>(head[0]) == 0xFF &&
                (static_cast<unsigned char>(head[1]) & 0xE0) == 0xE0);
    EXPECT_TRUE(mp3 || head == "OggS" || head == "RIFF") << sound.path;
    ++checked;
  }
  // Skips only when not one sound was checked; a partly skipped set still counts as a tested one.
  if (checked == 0) GTEST_SKIP() << "espeak-ng and sox are missing here: the game runs silent";
}

TEST(LanguageTables, EveryTableParsesAndHoldsItsEntries) {
  auto vi = langTable("lang/vi.xml");
  // Indexing the map adds an empty text for an absent key, so a missing entry and an empty one
  // fail alike.
  for (int i = 0; i < 40; ++i) EXPECT_FALSE(vi["cuoc_" + std::to_string(i)].empty()) << "cuoc_" << i;
  for (std::string reason : {"idle", "kick", "ban", "manual", "unknown", "overlap_login"})
    EXPECT_FALSE(vi["disconnection_" + reason].empty()) << reason;
  EXPECT_FALSE(vi["huy_dang_ky_roi_ban_khi_het_van"].empty());

  auto levels = langTable("lang/level.xml");
  for (int i = 0; i < 19; ++i) EXPECT_FALSE(levels["level_" + std::to_string(i)].empty()) << i;

  auto guide = langTable("lang/tutorials.xml");
  for (int i = 1; i <= 5; ++i) EXPECT_GT(guide["tutorial_" + std::to_string(i)].size(), 100u) << i;
  EXPECT_NE(guide["loi_dai_2"].find("[p1]"), std::string::npos);

  EXPECT_FALSE(langTable("lang/chat.xml").empty());
  // Called only for the expectation inside langTable(); the entries themselves are not examined.
  langTable("vi2.xml");
}

TEST(LanguageTables, FormatTextsTakeTheArgumentsTheirCallersPass) {
  // A wrong conversion here reads the wrong argument type and crashes the formatter.
  auto vi = langTable("lang/vi.xml");
  struct Case {
    const char* key;
    const char* expected;
  } cases[] = {
      {"invite_content", "%s%d%s%d"},
      {"tu_den", "%s%s"},
      {"xac_nhan_mua_vat_pham", "%s%s"},
  };
  for (const auto& c : cases) EXPECT_EQ(conversions(vi[c.key]), c.expected) << c.key;
  // Every other text is shown as it is: a stray % would be taken for a conversion.
  for (const auto& [key, text] : vi) {
    // The init-capture gives the lambda a plain reference, because a structured binding cannot be
    // captured directly before C++20.
    bool isFormat = std::any_of(std::begin(cases), std::end(cases),
                                [&key = key](const Case& c) { return key == c.key; });
    if (!isFormat) {
      EXPECT_EQ(text.find('%'), std::string::npos) << key;
    }
  }
  // The recovery notice has "sms" replaced by the SMS syntax, exactly once.
  const std::string& sms = vi["open_sms_retake_password"];
  // The search is case-sensitive, so "SMS" in capitals does not count as an occurrence.
  auto at = sms.find("sms");
  // Must stop the test here: npos + 1 wraps to 0, and the second search would then find nothing
  // and pass.
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(sms.find("sms", at + 1), std::string::npos);
}
