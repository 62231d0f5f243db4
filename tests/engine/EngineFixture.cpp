/*
 * Gives each engine test a reset engine, a running scene and a scratch folder, and clears them
 * away afterwards. The folder is also a search path, so files put there by the two writers can be
 * found by their short names.
 */
#include "engine/EngineFixture.h"

#include <SDL.h>
#include <SDL_image.h>

#include <fstream>
#include <unistd.h>

namespace velmora::engine::test {

void EngineTest::SetUp() {
    resetEngine();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The test's name and the process id keep runs at the same time apart. Ids get reused, so a
    // leftover folder is still removed first.
    dir = std::filesystem::temp_directory_path() /
          ("velmora-engine-" + std::string(info->name()) + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    FileUtils::getInstance()->addSearchPath(dir.string());
    FileUtils::getInstance()->setWritablePath((dir / "user").string());
    scene = Scene::create();
    director()->runWithScene(scene);
    frame();
}

void EngineTest::TearDown() {
    resetEngine();
    // With an error code the removal does not throw, so a failed cleanup does not fail the test.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

std::string EngineTest::writePng(const std::string& name, int w, int h) {
    // This format means the bytes lie in the order R, G, B, A on every platform.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 10, 20, 30, 255));
    std::string path = (dir / name).string();
    // The name may contain folders, which must exist before the file can be saved.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    EXPECT_EQ(IMG_SavePNG(s, path.c_str()), 0);
    SDL_FreeSurface(s);
    return path;
}

std::string EngineTest::writeFile(const std::string& name, const std::string& content) {
    std::string path = (dir / name).string();
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // Binary mode writes the content byte for byte, and the unnamed stream closes the file before
    // the path is returned.
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

}  // namespace velmora::engine::test
