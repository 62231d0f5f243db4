// Where the player's files go: the XDG folders, their defaults, and one folder for --data.
#include "app/UserFolders.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

TEST(UserFolders, FollowTheXdgBaseDirectories) {
    struct Case {
        std::map<std::string, std::string> env;
        UserFolders want;
    };
    const Case cases[] = {
        {{{"HOME", "/home/an"}},
         {"/home/an/.config/velmora/", "/home/an/.local/share/velmora/", "/home/an/.local/state/velmora/"}},
        {{{"HOME", "/home/an/"}, {"XDG_CONFIG_HOME", "/c"}, {"XDG_DATA_HOME", "/d/"}, {"XDG_STATE_HOME", "/s"}},
         {"/c/velmora/", "/d/velmora/", "/s/velmora/"}},
        // Relative or empty values are ignored, as the XDG rules say.
        {{{"HOME", "/h"}, {"XDG_CONFIG_HOME", "rel"}, {"XDG_DATA_HOME", ""}},
         {"/h/.config/velmora/", "/h/.local/share/velmora/", "/h/.local/state/velmora/"}},
        {{}, {"./velmora-user/", "./velmora-user/", "./velmora-user/"}},
    };
    for (const Case& c : cases) {
        const UserFolders got = UserFolders::fromEnvironment(c.env);
        EXPECT_EQ(got.config, c.want.config);
        EXPECT_EQ(got.data, c.want.data);
        EXPECT_EQ(got.state, c.want.state);
    }
}

TEST(UserFolders, PrepareCreatesThemAndCarriesOldSettingsOver) {
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("velmora-folders-" + std::to_string(::getpid()));
    fs::remove_all(root);
    UserFolders folders = UserFolders::fromEnvironment({{"HOME", root.string()}});
    fs::create_directories(folders.data);
    std::ofstream(fs::path(folders.data) / "UserDefault.xml") << "<old/>";
    std::string error;
    ASSERT_TRUE(folders.prepare(&error)) << error;
    for (const std::string& dir : {folders.config, folders.data, folders.state}) {
        EXPECT_TRUE(fs::is_directory(dir));
        EXPECT_EQ(fs::status(dir).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none) << dir;
    }
    std::ifstream settings(folders.settingsFile());
    std::string text;
    std::getline(settings, text);
    EXPECT_EQ(text, "<old/>");
    // Once there, the new file is never overwritten by the old one.
    std::ofstream(folders.settingsFile()) << "<new/>";
    ASSERT_TRUE(folders.prepare(&error));
    std::ifstream again(folders.settingsFile());
    std::getline(again, text);
    EXPECT_EQ(text, "<new/>");

    // A folder where a file stands cannot be made: said, not ignored.
    std::ofstream(root / "blocked") << "x";
    UserFolders blocked = UserFolders::under((root / "blocked" / "inner").string());
    EXPECT_FALSE(blocked.prepare(&error));
    EXPECT_NE(error.find("cannot create"), std::string::npos);
    fs::remove_all(root);
}

}  // namespace
