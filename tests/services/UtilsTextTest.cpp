/*
 * Checks the helpers of Utils that turn values into text, validate input or look things up, mostly
 * with tables of inputs and expected results. The static helpers need no setup, while tests that
 * read language files, appellations, flags or zones create a TestUtils first. Each loop prints its
 * input on failure, so a new case needs only a new row. The clock test replaces the time source,
 * which keeps its expected values fixed.
 */
#include <gtest/gtest.h>

#include "services/Utils.h"
#include "services/UtilsTestSupport.h"

TEST(UtilsFormat, MoneyGroupsThousandsWithFullStops) {
    // The fraction is cut, not rounded: 1234.99 gives 1.234. A value within a millionth of the
    // next whole number still counts as that number, so 1999.9999996 gives 2.000. The sign is not
    // counted as a digit, so -123456 becomes -123.456 without a stop after the minus, and -0.5
    // keeps its sign.
    const struct {
        double amount;
        const char* text;
    } cases[] = {
        {0, "0"},          {999, "999"},           {1000, "1.000"},         {1000000, "1.000.000"},
        {1234567, "1.234.567"}, {-1000, "-1.000"}, {-999, "-999"},          {-123456, "-123.456"},
        {-1234, "-1.234"}, {12345.7, "12.345"},    {1234.99, "1.234"},      {1999.9999996, "2.000"},
        {-0.5, "-0"},      {1e15, "1.000.000.000.000.000"},
    };
    for (const auto& c : cases) EXPECT_EQ(Utils::formatMoneyWithComma(c.amount), c.text) << c.amount;
}

TEST(UtilsFormat, DurationsAreHoursMinutesSecondsWithoutWrapping) {
    // Hours run past 24 and past two digits: 90000 seconds divided by 3600 is 25 hours. Fractions
    // of a second are dropped, and negative or NaN input gives zero.
    const struct {
        double seconds;
        const char* text;
    } cases[] = {
        {-5, "00:00:00"},   {0, "00:00:00"},      {59.9, "00:00:59"},   {61, "00:01:01"},
        {3600, "01:00:00"}, {90000, "25:00:00"},  {360000, "100:00:00"}, {std::nan(""), "00:00:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(Utils::getCountTimeStringBySecs(c.seconds, "%H:%M:%S"), c.text) << c.seconds;
}

TEST(UtilsFormat, ClockHelpersFollowTheReplaceableClock) {
    // A quarter of a second is exact in binary, so the string shows precisely 250000 microseconds
    // while the seconds value drops the fraction.
    UtilsClock clock(1700000000.25);
    EXPECT_EQ(Utils::getCurrentSystemTimeInSecs(), 1700000000.0);
    EXPECT_EQ(Utils::getCurrentSystemTimeString(), "1700000000 250000");

    TestUtils utils;
    utils->setServerTime(1700000030);  // the server runs 30 s ahead of the device
    // The offset is device time minus server time: 1700000000 - 1700000030 = -30. Server time is
    // the device time with that offset taken away.
    EXPECT_EQ(utils->getServerTimeOffset(), -30);
    EXPECT_EQ(utils->getServerTime(), 1700000030);

    // The formatting uses the local time zone, so it is fixed here, and tzset makes the C library
    // read it again. Otherwise the expected text would depend on the machine.
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(Utils::getSystemTimeStringBySecs(86400.9, "%Y-%m-%d %H:%M:%S"), "1970-01-02 00:00:00");
}

TEST(UtilsStrings, ReplaceSplitTrim) {
    // An empty pattern leaves the text as it is, and brackets are matched literally, not as a
    // regular expression.
    const struct {
        const char *text, *pattern, *replacement, *result;
    } replaces[] = {
        {"aaa", "a", "aa", "aaaaaa"},  // replacement text is never searched again
        {"uid-uid", "uid", "42", "42-42"},
        {"abc", "", "x", "abc"},
        {"abc", "zz", "x", "abc"},
        {"[p1]%", "[p1]", "", "%"},
    };
    for (const auto& r : replaces) EXPECT_EQ(Utils::replaceString(r.text, r.pattern, r.replacement), r.result) << r.text;

    // A separator ends a piece, so nothing follows the last one: "a,,b," gives three pieces, ","
    // gives one empty piece and an empty text gives none.
    const struct {
        const char* text;
        std::vector<std::string> pieces;
    } splits[] = {
        {"a,,b,", {"a", "", "b"}}, {"", {}}, {",", {""}}, {"abc", {"abc"}}, {",a", {"", "a"}},
    };
    for (const auto& s : splits) {
        // The entry placed beforehand shows that split appends to the vector and does not clear
        // it.
        std::vector<std::string> out{"kept"};
        Utils::split(s.text, ',', out);
        std::vector<std::string> expected{"kept"};
        expected.insert(expected.end(), s.pieces.begin(), s.pieces.end());
        EXPECT_EQ(out, expected) << '"' << s.text << '"';
    }

    // Only spaces at the two ends go; tabs and inner spaces stay.
    const struct {
        const char *text, *result;
    } trims[] = {{"  ab  ", "ab"}, {"    ", ""}, {"", ""}, {"\tab\t", "\tab\t"}, {" a b ", "a b"}};
    for (const auto& t : trims) EXPECT_EQ(Utils::trim(t.text), t.result) << '"' << t.text << '"';
}

TEST(UtilsValidation, NamesPasswordsAndEmails) {
    // One rule for all three checks: 6 to 16 ASCII letters or digits. The accented case has an
    // acceptable length and is refused for its character alone.
    const struct {
        std::string text;
        bool valid;
    } names[] = {
        {"abcde", false},           {"abcdef", true},  {std::string(16, 'a'), true}, {std::string(17, 'a'), false},
        {"abc_def", false},         {"Abc123", true},  {"abcdé12", false},           {"abc def", false},
        {"", false},
    };
    for (const auto& n : names) {
        EXPECT_EQ(Utils::isUsernameValid(n.text), n.valid) << n.text;
        EXPECT_EQ(Utils::isPasswordValid(n.text), n.valid) << n.text;
        EXPECT_EQ(Utils::isDisplayNameValid(n.text), n.valid) << n.text;
    }
    // An empty address passes. Dots, hyphens and underscores are allowed, while a plus sign, a
    // space or an accented letter is not.
    const struct {
        std::string text;
        bool valid;
    } emails[] = {{"", true}, {"a.b-c_d@x.vn", true}, {"a+b@x.vn", false}, {"a b@x", false}, {"é@x", false}};
    for (const auto& e : emails) EXPECT_EQ(Utils::isEmailValid(e.text), e.valid) << e.text;
}

TEST(UtilsAppellations, LevelsPickTheHighestThresholdReached) {
    TestUtils utils;
    // Levels under the first threshold still get entry 0. Entry 10 starts at 13, so 12 stays on
    // entry 9 and 17 is still on entry 10; 662 opens the last entry, which has no upper limit.
    const struct {
        int32_t level;
        std::size_t entry;
    } cases[] = {{-3, 0}, {0, 0}, {1, 0}, {2, 1}, {9, 8}, {12, 9}, {13, 10}, {17, 10}, {661, 17}, {662, 18}, {100000, 18}};
    const auto& all = utils->getAppellations();
    // Stops the test on a wrong size, because the lines below index up to entry 18.
    ASSERT_EQ(all.size(), 19u);
    for (const auto& c : cases) EXPECT_EQ(utils->getAppellationByLevel(c.level), all[c.entry]) << c.level;
    EXPECT_EQ(all[16].color, (Rgb{80, 255, 0}));
    EXPECT_EQ(all[18].color, (Rgb{255, 225, 0}));
    EXPECT_EQ(all[18].level, 662);
    EXPECT_EQ(all[3].name, "Level three") << "names come from lang/level.xml";
    EXPECT_EQ(all[4].name, "") << "a name missing from the file stays empty";
}

TEST(UtilsLanguage, TableFromFileAndMergedData) {
    TestUtils utils;
    EXPECT_EQ(utils->getStringForKey("connection_failed"), "Mất kết nối");
    // A missing key gives an empty string, not the key itself.
    EXPECT_EQ(utils->getStringForKey("no_such_key"), "");
    utils->addViLangFromData(
        "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
        "<key>connection_failed</key><string>Lỗi</string><key>vnd</key><string>VNĐ</string></dict></plist>");
    EXPECT_EQ(utils->getStringForKey("connection_failed"), "Lỗi");
    EXPECT_EQ(utils->getStringForKey("vnd"), "VNĐ");
    EXPECT_EQ(utils->getStringForKey("dang_ky"), "Đăng ký") << "keys not in the merged data stay";
    // Data that cannot be parsed leaves the table as it was, including the entries merged before.
    utils->addViLangFromData("not xml at all");
    EXPECT_EQ(utils->getStringForKey("vnd"), "VNĐ");
    EXPECT_EQ(utils->getStringFromTable("lang/chat.xml", "c1"), "Chào cả làng");
    EXPECT_EQ(utils->getStringFromTable("lang/chat.xml", "hello"), "");
}

TEST(UtilsPlatform, PaymentFlagsOnlyEverTurnOff) {
    TestUtils utils;
    EXPECT_EQ(Utils::getPlatformOS(), "android");
    // Each result is the configured flag and the login's permission together: a flag that is
    // already off stays off even when the login allows payment.
    const struct {
        bool pmE, pmEIOS, allowed, resultPmE, resultIOS;
    } cases[] = {
        {true, true, true, true, true},
        {true, true, false, false, false},
        {false, true, true, false, true},
        {false, false, true, false, false},
    };
    for (const auto& c : cases) {
        // Both flags are set again for each case because setPmEByLogin overwrites them.
        utils->gameConfig.pmE = c.pmE;
        utils->gameConfig.pmEIOS = c.pmEIOS;
        utils->setPmEByLogin(c.allowed);
        EXPECT_EQ(utils->ispmE(), c.resultPmE);
        EXPECT_EQ(utils->gameConfig.pmEIOS, c.resultIOS);
    }
}

TEST(UtilsZones, QueriesOnTheZoneTable) {
    TestUtils utils;
    utils->setZoneTable(twoGroupZoneTable());
    // The index is ten times the group plus the position, so SoLoQuan, entry 3 of group 1, gives
    // 13. It is searched in the current group only, while getCurrentZone looks through all groups;
    // NhaTranhQuan with group 0 therefore has index -1 but still finds h-ntq. Names must match
    // fully and in case: SoloXu and SoL find nothing.
    const struct {
        const char* zone;
        int32_t group;
        bool solo, tour;
        int32_t index;
        const char* currentHost;
    } cases[] = {
        {"SoLoXu", 0, true, false, 3, "h-solo"},
        {"SoLoQuan", 1, true, false, 13, "h-soloq"},
        {"SoloXu", 0, false, false, -1, ""},
        {"AutoTourQVX", 1, false, true, 15, "h-tour"},
        {"AutoTourQVX2", 1, false, false, -1, ""},
        {"NhaTranhQuan", 0, false, false, -1, "h-ntq"},  // not in the current group
        {"NhaTranh", -1, false, false, -1, "h-nt"},
        {"NhaTranh", 7, false, false, -1, "h-nt"},
        {"", 0, false, false, -1, ""},
        {"SoL", 0, false, false, -1, ""},
    };
    for (const auto& c : cases) {
        utils->setCurrentZoneName(c.zone);
        utils->setCurrentMoneyGroup(c.group);
        EXPECT_EQ(utils->isSoloGame(), c.solo) << c.zone;
        EXPECT_EQ(utils->isTourGame(), c.tour) << c.zone;
        EXPECT_EQ(utils->getCurrentZoneIndex(), c.index) << c.zone << " in " << c.group;
        EXPECT_EQ(utils->getCurrentZone().host, c.currentHost) << c.zone;
    }
    // Unlike connectZoneByIndex, a lookup outside the table does not fall back to entry 0 but
    // returns an empty zone.
    const struct {
        int32_t group, index;
        const char* name;
    } lookups[] = {{0, 0, "NhaTranh"}, {1, 5, "AutoTourQVX"}, {1, 6, ""}, {2, 0, ""}, {-1, 0, ""}, {0, -1, ""}};
    for (const auto& l : lookups) EXPECT_EQ(utils->getZoneByIndex(l.group, l.index).name, l.name) << l.group << "," << l.index;
    EXPECT_EQ(utils->getZoneByIndex(9, 9), ZoneData{});
}
