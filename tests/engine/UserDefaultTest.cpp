/*
 * Stores settings, throws away what is in memory and reads them back from disk to see what really
 * survived. The usual sequence is to set a path, write, reset and set the path again, because the
 * reset also forgets the path. New contents go to a file ending in .tmp that is then renamed over
 * the real one, and the tests break that sequence in the middle to check that the old file stays
 * whole.
 */
#include "engine/EngineFixture.h"

#include <fstream>
#include <sstream>
#include <unistd.h>

namespace velmora::engine::test {
namespace {

using UserDefaultTest = EngineTest;

// Returns the file's full contents, or an empty string when it cannot be opened.
std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(UserDefaultTest, ValuesOfEveryKindSurviveAReloadAndMissingKeysGiveDefaults) {
    const std::string path = (dir / "settings.xml").string();
    auto* ud = UserDefault::getInstance();
    ud->setFilePath(path);
    ud->setBoolForKey("KEY_SOUND", false);
    ud->setIntegerForKey("KEY_RECONNECT_ZONE_INDEX_an", 3);
    // A value this long shows whether enough digits are written: the six that C++ streams print by
    // default would lose the end of it.
    ud->setDoubleForKey("KEY_RECONNECT_TIME_an", 1766444400.125);
    // These characters have a meaning in XML and must be escaped on writing and restored on
    // reading.
    ud->setStringForKey("KEY_USERNAME", "người chơi <&>\"");
    ASSERT_TRUE(ud->lastWriteOk());

    ud->reset();
    ud->setFilePath(path);
    // The default is the opposite of the stored value, so a lost entry cannot pass for a correct
    // one.
    EXPECT_FALSE(ud->getBoolForKey("KEY_SOUND", true));
    EXPECT_EQ(ud->getIntegerForKey("KEY_RECONNECT_ZONE_INDEX_an"), 3);
    EXPECT_DOUBLE_EQ(ud->getDoubleForKey("KEY_RECONNECT_TIME_an"), 1766444400.125);
    EXPECT_EQ(ud->getStringForKey("KEY_USERNAME"), "người chơi <&>\"");
    EXPECT_TRUE(ud->getBoolForKey("KEY_INVITATION_missing", true));
    EXPECT_EQ(ud->getStringForKey("missing", "def"), "def");

    ud->deleteValueForKey("KEY_USERNAME");
    ud->setFilePath(path);
    EXPECT_FALSE(ud->hasKey("KEY_USERNAME"));
}

TEST_F(UserDefaultTest, ACrashBetweenWriteAndRenameLeavesTheOldValueNeverATornFile) {
    const std::filesystem::path path = dir / "settings.xml";
    auto* ud = UserDefault::getInstance();
    ud->setFilePath(path.string());
    ud->setStringForKey("KEY_USERNAME", "old");
    const std::string before = slurp(path);

    // The process dies after the new file is written but before it replaces the old one.
    EXPECT_EXIT(
        {
            UserDefault::getInstance()->setBeforeRenameHook([] { _exit(0); });
            UserDefault::getInstance()->setStringForKey("KEY_USERNAME", std::string(200000, 'n'));
        },
        ::testing::ExitedWithCode(0), "");
    // The write ran in a child process that ended inside the hook. This process still has the old
    // value in memory, so only the disk can show what happened: the real file is unchanged byte
    // for byte and the new one is left beside it.
    EXPECT_EQ(slurp(path), before);
    ASSERT_TRUE(std::filesystem::exists(path.string() + ".tmp"));

    // A half-written temporary file from such a crash is ignored (and cleared) on the next start.
    std::ofstream(path.string() + ".tmp", std::ios::trunc) << "<settings><entry key=\"KEY_USERNAME\" val";
    ud->reset();
    ud->setFilePath(path.string());
    // The leftover is never used as a source of values, even though it is newer than the real
    // file.
    EXPECT_EQ(ud->getStringForKey("KEY_USERNAME"), "old");
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".tmp"));

    // After a completed write the new value is what a new start reads.
    ud->setStringForKey("KEY_USERNAME", "new");
    ud->reset();
    ud->setFilePath(path.string());
    EXPECT_EQ(ud->getStringForKey("KEY_USERNAME"), "new");
}

TEST_F(UserDefaultTest, AWriteThatCannotReachItsFolderIsReportedAndKeepsTheValueInMemory) {
    auto* ud = UserDefault::getInstance();
    // The folder is not created on demand here, so the write fails, yet the value can still be
    // read for the rest of the run.
    ud->setFilePath((dir / "no-such-folder" / "settings.xml").string());
    ud->setIntegerForKey("k", 5);
    EXPECT_FALSE(ud->lastWriteOk());
    EXPECT_EQ(ud->getIntegerForKey("k"), 5);
}

TEST_F(UserDefaultTest, DefaultLocationIsTheUsersDataFolder) {
    // The path stays empty until it is needed. The first write, with no path set, picks the
    // default one and creates the file there.
    EXPECT_EQ(UserDefault::getInstance()->getFilePath(), "");
    UserDefault::getInstance()->setBoolForKey("x", true);
    EXPECT_EQ(UserDefault::getInstance()->getFilePath(), (dir / "user" / "UserDefault.xml").string());
    EXPECT_TRUE(std::filesystem::exists(dir / "user" / "UserDefault.xml"));
}

}  // namespace
}  // namespace velmora::engine::test
