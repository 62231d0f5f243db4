// The content file: refusals that name the line, the copy written on first start and edited
// afterwards, the daily tournament schedule, and the texts the content server takes from it.

#include "server/Content.h"
#include "server/ContentServer.h"
#include "server/VelmoraServer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <unistd.h>

using namespace velmora::server;

namespace {

// The built-in text as an owned string, so edited() can change a copy and leave the default alone.
std::string defaultText() { return std::string(defaultContentText()); }

// The default text with its first `from` replaced by `to`.
std::string edited(const std::string& from, const std::string& to) {
  // Only the first match is replaced, so `from` must carry enough context to hit the intended
  // entry when a key such as "bet" repeats.
  std::string text = defaultText();
  const auto at = text.find(from);
  // EXPECT and not ASSERT, since gtest's ASSERT macros return without a value and can't be used in
  // a function that returns a string. When nothing matches, the failure is recorded and the text
  // goes back unchanged.
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Counts the newlines before the first match and adds one, so a match on the first line gives 1
// and one after two newlines gives 3. Text that isn't found gives -1.
int lineOf(const std::string& text, const std::string& what) {
  const auto at = text.find(what);
  return at == std::string::npos ? -1 : 1 + static_cast<int>(std::count(text.begin(), text.begin() + at, '\n'));
}

TEST(ContentFile, DefaultFileHoldsSensibleValues) {
  const Content& c = defaultContent();
  // Every zone the client groups, each named after its room group, plus nothing unknown.
  ASSERT_EQ(c.zones.size(), 8u);
  // The two zones of one pair, plain and "Quan", are separate entries that share a caption.
  EXPECT_EQ(c.zone("SanDinh")->caption, c.zone("SanDinhQuan")->caption);
  EXPECT_EQ(c.zone("SanDinh")->caption, "Sân Đình");
  EXPECT_EQ(c.zone("SoLoXu")->seats, 2);
  EXPECT_EQ(c.tournament.playersPerTable, 4);
  // Equal to the default prizes 50000 + 30000 + 20000. The fund row of the next test relies on
  // that sum, as changing either side alone must be refused.
  EXPECT_EQ(c.tournament.fund(), 100000);
  EXPECT_GE(c.bots.size(), 4u);
}

// Each row makes one change to the default text, so the refusal can be pinned to a single rule. A
// new rule in the parser needs a row here, with a marker whose first occurrence in the edited text
// is on the line to be named.
TEST(ContentFile, BadFilesAreRefusedWithTheirLineAndReason) {
  struct Case {
    const char* from;
    const char* to;
    const char* marker;  // text on the line the refusal must name
    const char* reason;
  };
  // The marker may differ from the replacement: renaming "Cô Tư" to "Bác Ba" makes a duplicate,
  // and the line is found by that bot's "botcotu". In the time row, playEnds moves to 11:00,
  // before the 12:00 start, which breaks the order of the five times.
  const Case cases[] = {
      {"\"fund\": 100000,", "\"fund\": 100000,,", "\"fund\": 100000,,", "Missing a name"},
      {"\"fund\": 100000,", "\"fund\": 90000,", "\"fund\": 90000,", "add up to 100000"},
      {"{ \"zone\": \"SanDinh\",", "{ \"zone\": \"SanDinhh\",", "\"SanDinhh\"", "knows no Xu zone"},
      {"{ \"zone\": \"VuongPhuQuan\", \"money\": \"Quan\"", "{ \"zone\": \"VuongPhuQuan\", \"money\": \"Xu\"",
       "\"VuongPhuQuan\", \"money\": \"Xu\"", "knows no Xu zone"},
      {"\"name\": \"Cô Tư\"", "\"name\": \"Bác Ba\"", "\"botcotu\"", "used twice"},
      {"\"avatar\": 4 }", "\"avatar\": 5 }", "\"botcotu\"", "given to two bots"},
      {"\"bet\": 500, \"tables\": 12, \"turnSeconds\": 20, \"quickTurnSeconds\": 10",
       "\"bet\": 500, \"tables\": 12, \"turnSeconds\": 20, \"quickTurnSeconds\": 30", "\"quickTurnSeconds\": 30",
       "not be longer"},
      {"\"starts\": \"20:00\"", "\"starts\": \"20h00\"", "\"20h00\"", "HH:MM"},
      {"\"playEnds\": \"13:00\"", "\"playEnds\": \"11:00\"", "\"11:00\"", "registrationOpens < registrationCloses"},
      {"\"rule\": \"411\", \"gaPot\": true }", "\"rule\": \"4-11\", \"gaPot\": true }", "\"4-11\"", "\"rule\""},
      {"\"expires\": \"2026-01-01\"", "\"expires\": \"01/01/2026\"", "01/01/2026", "YYYY-MM-DD"},
      {"\"prizes\": [50000, 30000, 20000],", "\"prizes\": [30000, 50000, 20000],", "[30000, 50000", "larger"},
  };
  for (const auto& c : cases) {
    const std::string text = edited(c.from, c.to);
    try {
      // Must throw ContentError. Falling through reaches ADD_FAILURE, and another exception type
      // escapes the catch and fails the whole test.
      parseContent(text, "content.json");
      ADD_FAILURE() << "accepted: " << c.to;
    } catch (const ContentError& e) {
      // The expected line is worked out from the edited text, so adding lines to the default
      // content doesn't break these cases.
      EXPECT_EQ(e.line(), lineOf(text, c.marker)) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
      // rfind with position 0 can match only at the start, so this tests that the message begins
      // with the file name passed to parseContent.
      EXPECT_EQ(std::string(e.what()).rfind("content.json:", 0), 0u) << e.what();
    }
  }
  // A section left out is named, at the line of the object that lacks it.
  const std::string noBots = edited("\"bots\": [", "\"robots\": [");
  try {
    parseContent(noBots, "content.json");
    ADD_FAILURE() << "accepted a file without bots";
  } catch (const ContentError& e) {
    EXPECT_NE(std::string(e.what()).find("\"bots\" is missing"), std::string::npos) << e.what();
  }
}

// The process id in the name keeps test processes running side by side out of each other's folder.
// SetUp deletes and doesn't create, so a test begins with no folder even if an earlier run was cut
// short.
struct DataFolder : ::testing::Test {
  std::string dir = (std::filesystem::temp_directory_path() / ("velmora-content-" + std::to_string(::getpid()))).string();
  void SetUp() override { std::filesystem::remove_all(dir); }
  void TearDown() override { std::filesystem::remove_all(dir); }
  void write(const std::string& text) {
    std::filesystem::create_directories(dir);
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the next load reads it.
    std::ofstream(dir + "/content.json") << text;
  }
};

TEST_F(DataFolder, FirstStartWritesTheDefaultWhichTheOperatorThenEdits) {
  // No folder exists yet, so this call has to create it along with the file.
  Content first = loadContent(dir);
  std::ifstream in(dir + "/content.json");
  // The extra parentheses around the first iterator keep this from being parsed as a function
  // declaration.
  std::string copy((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(copy, defaultText());
  EXPECT_EQ(first.zone("NhaTranh")->roomTypes[0].bet, 100);

  // The title is part of the pattern so that the bet of this very room type changes. The second
  // load must then read the edited file and not write the default over it.
  write(edited("{ \"title\": \"Chiếu 100\", \"bet\": 100,", "{ \"title\": \"Chiếu 300\", \"bet\": 300,"));
  EXPECT_EQ(loadContent(dir).zone("NhaTranh")->roomTypes[0].bet, 300);
}

TEST_F(DataFolder, TheServerRefusesToStartOnABadFile) {
  const std::string text = edited("\"xuPerVnd\": 5,", "\"xuPerVnd\": \"five\",");
  write(text);
  boost::asio::io_context io;
  ServerSettings settings;
  settings.dataDir = dir;
  // Port 0 asks the system for a free port, so a server that did open its listeners would not
  // collide with another one.
  settings.tcpPort = settings.wsPort = settings.httpPort = settings.httpsPort = 0;
  // Built outside the try block: the refusal has to come from start(), and a ContentError thrown
  // here would fail the test.
  VelmoraServer server(io, settings);
  try {
    server.start();
    ADD_FAILURE() << "started";
  } catch (const ContentError& e) {
    EXPECT_EQ(e.line(), lineOf(text, "\"five\""));
  }
  // Nothing was opened: the bad file is all there is.
  EXPECT_FALSE(std::filesystem::exists(dir + "/velmora.db"));
}

TEST(ContentFile, TheDailyScheduleGivesTheRunningOrNextTournament) {
  // The default runs 12:00-13:00 and 20:00-21:30 in UTC+7, registrations from 00:00 and 13:15.
  const TournamentContent& t = defaultContent().tournament;
  // The first number is midnight UTC of that date. Local midnight in UTC+7 comes seven hours
  // earlier, hence the subtraction of 25200 seconds.
  const std::int64_t midnight = 1'798'761'600 - 7 * 3600;  // 2027-01-01 00:00 in UTC+7
  auto at = [&](int h, int m) { return midnight + h * 3600 + m * 60; };
  struct Case {
    int h, m;           // the moment asked about
    int startH, startM; // the tournament that answers
    int dayOffset;
  };
  // The answer changes when the next registration opens, not when play ends: 13:14 still gives the
  // 12:00 tournament and 13:15 the 20:00 one. From 21:45 on it is tomorrow's, so that row expects
  // 12:00 plus one day, midnight + 43200 + 86400.
  const Case cases[] = {
      {0, 0, 12, 0, 0},   {11, 59, 12, 0, 0}, {13, 14, 12, 0, 0}, {13, 15, 20, 0, 0},
      {21, 44, 20, 0, 0}, {21, 45, 12, 0, 1}, {23, 59, 12, 0, 1},
  };
  for (const auto& c : cases) {
    const Tournament tour = t.at(at(c.h, c.m));
    EXPECT_EQ(tour.starts, at(c.startH, c.startM) + c.dayOffset * 86400) << c.h << ":" << c.m;
    EXPECT_LE(tour.regOpen, tour.regClose);
    EXPECT_LE(tour.regClose, tour.starts);
    EXPECT_LT(tour.starts, tour.playEnds);
    EXPECT_LE(tour.playEnds, tour.ends);
  }
  // Two tournaments of the same day need different ids.
  EXPECT_NE(t.at(at(12, 0)).id, t.at(at(20, 0)).id);
  EXPECT_EQ(t.at(at(12, 0)).sessionsPerDay, 2);
}

TEST(ContentFile, ContentServerServesTheFilesTextsAndPacks) {
  boost::asio::io_context io;
  ServerSettings settings;
  // A copy, so the changes below don't reach the default object that the other tests read.
  Content content = defaultContent();
  content.tournament.rulesText = "Luật giải [p1]";
  content.events[0].text2 = "<b>quà</b>";
  ContentServer server(io, settings, content);
  EXPECT_EQ(server.handle("/Resources/giaidau.txt").body, "Luật giải [p1]");
  EXPECT_EQ(server.handle("/Resources/huvang.txt").body, content.jackpotGuide);
  const auto page = server.handle(std::string("/Resources/") + kEventsPage);
  EXPECT_EQ(page.status, 200u);
  EXPECT_NE(page.body.find(content.events[1].text1), std::string::npos);
  EXPECT_NE(page.body.find("&lt;b&gt;quà&lt;/b&gt;"), std::string::npos);  // texts are not markup
  // The packs, their prices and their worth in Xu come from the content, in the same order.
  content.topUp.store[1].priceVnd = 99000;
  // Only the second price was changed, so 99000 must appear in second place while the pack names
  // keep 100000 there.
  const std::string remote = makeRemoteConfig(settings, 1, 2, 3, content);
  EXPECT_NE(remote.find("\"inapp\":\"20000,100000,200000\""), std::string::npos) << remote;
  EXPECT_NE(remote.find("\"inappPrices\":\"22000,99000,210000\""), std::string::npos) << remote;
  // The Xu follow the pack and not its price: the second is 100000 x 5 = 500000, though it now
  // sells for 99000.
  EXPECT_NE(remote.find("\"inappXu\":\"100000,500000,1000000\""), std::string::npos) << remote;
  // Minutes, not hours: UTC+7 is 7 x 60 = 420.
  EXPECT_NE(remote.find("\"utcOffset\":420"), std::string::npos) << remote;
}

// Each bot's portrait shows someone its name's form of address fits: no bearded "Cô", no young
// woman for a "Cụ". The portraits' kinds are the generator's manifest.
TEST(ContentFile, EachBotsPortraitFitsItsFormOfAddress) {
  std::ifstream manifest(std::string(VELMORA_SOURCE_DIR) + "/resources/asset-manifest.txt");
  ASSERT_TRUE(manifest);
  std::map<int, std::string> kinds;
  // Lines read "frame avatar_N.png avatar ... kind=K ...".
  const std::string head = "frame avatar_";
  for (std::string line; std::getline(manifest, line);) {
    const std::size_t kind = line.find(" kind=");
    if (line.rfind(head, 0) != 0 || line.find(".png avatar ") == std::string::npos || kind == std::string::npos) continue;
    const std::size_t end = line.find_first_of(" \t", kind + 6);
    // atoi stops at the dot, so "frame avatar_12.png" gives 12. " kind=" is six characters long,
    // so the value starts at kind + 6 and runs to the next blank, or to the end of the line when
    // none follows.
    kinds[std::atoi(line.c_str() + head.size())] = line.substr(kind + 6, end == std::string::npos ? end : end - kind - 6);
  }
  // The trailing space makes the form of address match as a whole word. Some forms accept several
  // kinds: "Cô " fits a "co" or a "chi" portrait.
  const std::vector<std::pair<std::string, std::set<std::string>>> fits = {
      {"Anh ", {"anh"}}, {"Chị ", {"chi"}}, {"Em gái ", {"chi"}}, {"Chú ", {"chu"}}, {"Thầy ", {"chu", "bac"}},
      {"Cô ", {"co", "chi"}}, {"Bác ", {"bac"}}, {"Bà ", {"ba"}}, {"Ông ", {"ong"}}, {"Cụ ", {"cu", "ong"}}};
  for (const auto& bot : defaultContent().bots) {
    const auto fit = std::find_if(fits.begin(), fits.end(), [&](const auto& f) { return bot.name.rfind(f.first, 0) == 0; });
    // ASSERT, because the next line dereferences `fit`.
    ASSERT_NE(fit, fits.end()) << bot.name << ": no form of address the portraits know";
    // An avatar missing from the manifest gets an empty kind from operator[], which is in none of
    // the sets, so that bot fails too.
    EXPECT_TRUE(fit->second.count(kinds[bot.avatar])) << bot.name << " has portrait " << bot.avatar << ", a \""
                                                       << kinds[bot.avatar] << "\"";
  }
}

}  // namespace
