#pragma once
// A running velmora-server whose tables play matches at test speed, and accounts to sit at them.

#include "tests/server/ServerFixture.h"
#include "tests/server/TestClient.h"

#include "server/Crypto.h"
#include "server/match/MatchArchive.h"
#include "server/match/TableRoom.h"
#include "server/match/Tournament.h"

#include <atomic>
#include <ctime>

#include <gtest/gtest.h>

namespace velmora::server::testing {

inline const std::string kMatchDigest = md5Hex("matkhau1");

inline match::MatchSettings fastMatch() {
  match::MatchSettings s;
  s.botWait = std::chrono::milliseconds(20);
  s.botPace = std::chrono::milliseconds(2);
  s.dealPause = std::chrono::milliseconds(0);
  s.startCountdown = std::chrono::milliseconds(3000);
  s.resultPause = std::chrono::milliseconds(200);
  s.seed = 7;
  rules::MatchTiming t;
  t.choose = 2000;
  t.opening = 0;
  // A client that answers its own turns must never run out of them on a loaded machine; the
  // windows close as soon as everyone has answered, so long ones cost nothing.
  t.turn = 10000;
  t.reaction = 1500;
  t.declare = 10000;
  s.timing = t;
  return s;
}

// Matches for a raw client that never answers: the server plays its turns at once, so whole
// matches pass in seconds.
inline match::MatchSettings playedByTheServer() {
  auto s = fastMatch();
  s.startCountdown = std::chrono::milliseconds(100);
  s.timing->turn = 100;
  s.timing->reaction = 20;
  s.timing->declare = 100;
  return s;
}

// Looks at `done` every 20 ms until it holds or `limit` has passed; whether it held.
template <class F>
bool eventually(F done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The byte payload "d" of an extension answer.
inline sfs2x::ByteArray dataOf(const sfs2x::SFSObjectPtr& p) { return sfs2x::ByteArray(p->GetByteArray("d")); }

// Asks to join a lobby or table room by name, as the client's join request does; the join's
// system answer is left for the caller to read.
inline void requestJoin(TestClient& c, const std::string& room) {
  auto p = sfs2x::SFSObject::NewInstance();
  p->PutBool("p", true);
  p->PutUtfString("1", room);
  p->PutBool("2", true);
  c.extension("7", p);
}

// The account login on the login zone of the server at `port`, which a game zone login needs first.
inline void loginAccount(std::uint16_t port, const std::string& name) {
  TestClient c(port);
  c.guestLogin();
  auto p = sfs2x::SFSObject::NewInstance();
  p->PutUtfString("1", name);
  p->PutUtfString("2", kMatchDigest);
  p->PutUtfString("3", "android");
  p->PutUtfString("4", "1.0.12");
  c.extension("710", p);
  ASSERT_TRUE(c.nextExtension("801"));
}

// Registers `name` and logs it in on the login zone, as the client does before a game zone.
inline void registerAccount(std::uint16_t port, const std::string& name) {
  {
    TestClient c(port);
    c.guestLogin();
    c.extensionData("711", utfs({name, kMatchDigest, kMatchDigest, "device-1"}));
    auto err = c.nextError();
    ASSERT_TRUE(err && err->first == 48) << (err ? err->second : "no answer");
  }
  loginAccount(port, name);
}

struct MatchServer {
  // Seconds added to the wall clock for the tournament desk, so a test can step through a schedule.
  std::atomic<std::int64_t> clockShift{0};
  std::unique_ptr<match::TourDesk> desk;
  RunningServer server;

  explicit MatchServer(match::MatchSettings settings = fastMatch(), bool tournaments = false,
                       const std::string& content = {}, ServerSettings serverSettings = testSettings())
      : server(std::move(serverSettings), content) {
    server.onServer([&](GameServer& g) {
      if (tournaments) {
        desk = std::make_unique<match::TourDesk>(
            g, [this] { return static_cast<std::int64_t>(std::time(nullptr)) + clockShift.load(); });
        desk->install();
        settings.tour = desk.get();
      }
      g.setTableFactory(match::makeTableFactory(settings));
      match::installMatchRecords(g);
      return 0;
    });
  }

  void account(const std::string& name) { registerAccount(server.tcpPort(), name); }
  void login(const std::string& name) { loginAccount(server.tcpPort(), name); }

  // A raw client in `zone`'s first lobby, its login burst read.
  std::unique_ptr<TestClient> inZone(const std::string& name, const std::string& zone) {
    account(name);
    auto c = std::make_unique<TestClient>(server.tcpPort());
    c->handshake();
    auto reply = c->login(zone, name, kMatchDigest);
    EXPECT_TRUE(reply && !reply->ContainsKey("ec"));
    EXPECT_TRUE(c->nextExtension("30"));
    return c;
  }

  // Runs f on the table room's handler, on the server's thread.
  template <class F>
  auto atTable(const std::string& zone, const std::string& table, F f) {
    return server.onServer([&](GameServer& g) {
      auto* room = g.zone(zone)->roomsByName.at(table);
      return f(*dynamic_cast<match::TableRoom*>(room->handler.get()));
    });
  }

  std::int64_t jackpot() {
    return server.onServer([&](GameServer& g) { return g.economy().jackpot(); });
  }

  double silver(const std::string& name) {
    return server.onServer([&](GameServer& g) { return g.accounts().findByName(name)->silver; });
  }
};

}  // namespace velmora::server::testing
