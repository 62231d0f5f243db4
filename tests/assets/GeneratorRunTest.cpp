// The generator as the build runs it, on small inventories.

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <vector>

#include "assets/AssetFolder.h"

namespace fs = std::filesystem;

namespace {

// Runs the generator with the given PATH; returns its exit status.
int runGenerator(const fs::path& manifest, const fs::path& out, const std::string& path,
                 const std::string& cjkFont = VELMORA_CJK_FONT) {
  // The resources folder is the one holding the manifest, so a test places its input files beside
  // its inventory.
  std::vector<std::string> args = {VELMORA_ASSETGEN, "--manifest", manifest.string(),
                                   "--resources", fs::path(manifest).parent_path().string(),
                                   "--fonts", VELMORA_FONT_DIR, "--cjk-font", cjkFont,
                                   "--out", out.string(), "--jobs", "2"};
  // The child gets just these two variables and inherits nothing, so the caller's PATH alone
  // decides which external tools it can find by name. Leak detection is off so that a leak report
  // cannot change the exit status in an ASan build.
  std::vector<std::string> env = {"PATH=" + path, "ASAN_OPTIONS=detect_leaks=0"};
  std::vector<char*> argv, envp;
  // The pointers reach into the strings of args and env, so both vectors must be complete before
  // this loop: growing one later could move its strings and leave argv or envp dangling.
  for (auto& a : args) argv.push_back(a.data());
  for (auto& e : env) envp.push_back(e.data());
  // posix_spawn finds the end of both arrays by their null entry.
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  pid_t pid = 0;
  // argv[0] is used as a path, with no search through PATH, so the generator starts even when PATH
  // names a folder that does not exist.
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  // Exit statuses lie between 0 and 255, so -1 cannot be mistaken for one. It covers both a child
  // that did not start and one ended by a signal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Clears what an earlier run left under the same name, so old output cannot satisfy a check. Tests
// that may run at the same time need different names.
fs::path scratch(const std::string& name) {
  fs::path dir = fs::path(testing::TempDir()) / ("assetgen-" + name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

}  // namespace

TEST(GeneratorRun, WithoutSoundToolsThePicturesAreMadeAndTheSoundsListedAsSkipped) {
  fs::path dir = scratch("silent");
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the generator reads it.
  std::ofstream(dir / "manifest.txt") << "sheet imgs/t.plist\n"
                                         "frame btn_u.png pill 150x64 text=\"Ù\"\n"
                                         "frame 21.png card 44x136\n"
                                         "sound sound/click.mp3 tone synth 0.05 sine 1800\n"
                                         "sound soundxuong/leo.mp3 speech \"Lèo\"\n";
  fs::path out = dir / "out";
  ASSERT_EQ(runGenerator(dir / "manifest.txt", out, "/nonexistent"), 0);

  auto sheet = assettest::readSheet(out / "imgs/t.plist");
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->frames.size(), 2u);
  EXPECT_TRUE(assettest::pngSize(out / "imgs/t.png"));
  // The whole text is compared: one path to a line, in inventory order, with a newline after the
  // last.
  EXPECT_EQ(assettest::readFile(out / "sound-skipped.txt"), "sound/click.mp3\nsoundxuong/leo.mp3\n");
  EXPECT_FALSE(fs::exists(out / "sound/click.mp3"));
}

TEST(GeneratorRun, AFaultyInventoryFailsTheBuild) {
  // A half-made set would pass unnoticed until a screen shows a blank: the run must fail.
  struct Case {
    // The name serves twice, as the scratch folder and as the label of a failure.
    const char* name;
    const char* manifest;
  } cases[] = {
      {"shape", "sheet a.plist\nframe x.png teapot 10x10\n"},
      {"font", "font fonts/x.ttf NoSuchFont.ttf\n"},
      {"copy", "copy lang/vi.xml missing.xml\n"},
      {"syntax", "frame x.png pill 10x10\n"},
  };
  for (const auto& c : cases) {
    fs::path dir = scratch(c.name);
    std::ofstream(dir / "manifest.txt") << c.manifest;
    EXPECT_NE(runGenerator(dir / "manifest.txt", dir / "out", "/nonexistent"), 0) << c.name;
  }
  // Card faces without their Chinese characters would be blank at the top.
  fs::path dir = scratch("cjk");
  // The first test accepts this same card entry with the default font, so here the missing font
  // file is what must stop the run.
  std::ofstream(dir / "manifest.txt") << "sheet a.plist\nframe 21.png card 44x136\n";
  EXPECT_NE(runGenerator(dir / "manifest.txt", dir / "out", "/nonexistent", "/nonexistent/font.ttf"), 0);
}
