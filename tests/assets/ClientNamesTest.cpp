// Every picture, sheet, font and sound the client code names by a literal, and every language
// key it looks up by a literal, must be in the generated set. Runs on whatever code exists.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "assets/AssetFolder.h"
#include "assets/SourceLiterals.h"

using namespace assettest;
namespace fs = std::filesystem;

namespace {

// Folders under the source root that are scanned, with their subfolders. One that does not exist
// is passed over by clientSources(), so the tests can run before all of them are there.
const char* kClientFolders[] = {"app", "net", "table", "frame", "screens", "services"};

bool endsWith(const std::string& s, const std::string& tail) {
  // The size comparison comes first, or the subtraction would wrap around for a text shorter than
  // the tail.
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

std::string extensionOf(const std::string& name) {
  auto dot = name.rfind('.');
  // The dot is kept, so "a.b.png" gives ".png"; a name without a dot gives an empty text.
  return dot == std::string::npos ? "" : name.substr(dot);
}

// Names known to the generated set: frames of every sheet and files under the asset folder.
struct GeneratedSet {
  std::set<std::string> frames;
  std::set<std::string> skippedSounds = assettest::skippedSounds();

  GeneratedSet() {
    for (const auto& entry : fs::recursive_directory_iterator(assetDir())) {
      if (entry.path().extension() != ".plist") continue;
      // Language dictionaries may share the extension, so a .plist that does not read as a sheet
      // is passed over without a failure here.
      if (auto sheet = readSheet(entry.path()))
        for (const auto& [name, frame] : sheet->frames) frames.insert(name);
    }
  }

  bool hasFile(const std::string& relative) const {
    return fs::is_regular_file(assetDir() / relative);
  }

  // A bare picture name is a sheet frame, or a file at the top or under imgs/.
  bool hasPicture(const std::string& name) const {
    // A name with a folder in it must match that exact path under the asset folder; sheets are not
    // searched for it.
    if (name.find('/') != std::string::npos) return hasFile(name);
    return frames.count(name) || hasFile(name) || hasFile("imgs/" + name);
  }
};

struct Finding {
  std::string file;
  std::string name;
};

std::vector<SourceFile> clientSources() {
  std::vector<SourceFile> out;
  for (const char* folder : kClientFolders) {
    fs::path dir = fs::path(VELMORA_SOURCE_DIR) / folder;
    if (!fs::is_directory(dir)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      auto ext = entry.path().extension();
      if (ext != ".cpp" && ext != ".h" && ext != ".hpp" && ext != ".cc") continue;
      // Paths are stored relative to the source root so that the failure report stays short and
      // does not depend on the machine.
      out.push_back({fs::relative(entry.path(), VELMORA_SOURCE_DIR).string(),
                     readFile(entry.path())});
    }
  }
  return out;
}

std::string report(const std::vector<Finding>& missing) {
  std::string out;
  for (const auto& f : missing) out += "\n  " + f.file + ": \"" + f.name + "\"";
  return out;
}

}  // namespace

TEST(ClientNames, EveryNamedAssetIsGenerated) {
  GeneratedSet set;
  std::vector<Finding> missing;
  for (const auto& source : clientSources()) {
    for (const std::string& name : stringLiterals(source.text)) {
      std::string ext = extensionOf(name);
      static const std::set<std::string> kinds = {".png", ".jpg", ".plist", ".ttf",
                                                  ".mp3", ".ogg", ".wav",   ".xml"};
      // This drops ordinary texts, since their ending is not in the list. The match is exact, so
      // an upper-case extension is not taken for an asset.
      if (!kinds.count(ext)) continue;
      // Pieces of names built at run time ("%d.png", ".png", "btn_") are not names.
      if (name.size() <= ext.size() || name.find('%') != std::string::npos ||
          name.find("://") != std::string::npos || name.front() == '.' || endsWith(name, "/" + ext))
        continue;
      // Only pictures may be found in a sheet or under imgs/ by their bare name. A sound also
      // passes when the generator listed it as skipped, and the rest must exist at the path as
      // written.
      bool found = false;
      if (ext == ".png" || ext == ".jpg") found = set.hasPicture(name);
      else if (ext == ".mp3" || ext == ".ogg" || ext == ".wav")
        found = set.hasFile(name) || set.skippedSounds.count(name);
      else found = set.hasFile(name);
      if (!found) missing.push_back({source.path, name});
    }
  }
  EXPECT_TRUE(missing.empty()) << "named in the code, absent from " << assetDir()
                               << " (list them in resources/asset-manifest.txt)" << report(missing);
}

TEST(ClientNames, EveryLiteralLanguageKeyIsInTheTable) {
  auto vi = readStringDict(assetDir() / "lang/vi.xml");
  // Without the table each key would be reported as missing, so an unreadable file ends the test
  // here.
  ASSERT_TRUE(vi);
  std::vector<Finding> missing;
  for (const auto& source : clientSources())
    for (const std::string& key : languageKeys(source.text))
      if (!vi->count(key)) missing.push_back({source.path, key});
  EXPECT_TRUE(missing.empty()) << "looked up in the code, absent from resources/lang/vi.xml"
                               << report(missing);
}

TEST(ClientNames, ScannerFindsLiteralsOutsideComments) {
  // The outer raw string needs its own delimiter, because the sample holds a raw string that
  // closes with a different one.
  const std::string code = R"cpp(
    // "commented.png" is prose
    auto a = Sprite::create("btn_danh.png"); /* "block.png" */
    auto b = u8"fonts/arial.ttf"; char q = '"'; auto c = "esc\"aped.png";
    label->setString(Utils::getSingleton().getStringForKey( "choose_stilt" ));
    auto d = getStringForKey(prefix + "x"); auto r = R"x(raw "inner.png")x";
  )cpp";
  // Literals are expected in source order, with escapes resolved and prefixes removed. The two
  // commented names must be absent, and the quote held in a character literal must not open a
  // string.
  std::vector<std::string> expected = {"btn_danh.png", "fonts/arial.ttf", "esc\"aped.png",
                                       "choose_stilt", "x", "raw \"inner.png\""};
  EXPECT_EQ(stringLiterals(code), expected);
  // The "x" added to a prefix is a literal but only part of a key, so it must not be reported as
  // one.
  EXPECT_EQ(languageKeys(code), std::vector<std::string>{"choose_stilt"});
}
