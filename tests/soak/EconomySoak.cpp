// velmora-economysoak: several accounts play velmora-server through random sequences of the
// economy and table commands, as a hostile player would (the shop and its cancellation, top-up
// cards, store packs, gift codes, tables joined and left, two tables at once, the pot switched,
// tournament registration, readiness and moves out of turn), while bots play the matches and
// the server is killed (SIGKILL) and started again on the same data folder. The money's audit
// runs after every step; any failure stops the run with its findings.

#include "tests/server/ServerProcess.h"
#include "tests/server/TestClient.h"

#include "server/Books.h"
#include "server/Crypto.h"
#include "server/Database.h"

#include <CLI/CLI.hpp>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <random>

namespace {

using namespace velmora::server;
using namespace velmora::server::testing;
using Clock = std::chrono::steady_clock;

// All accounts share one password, and registration and login send its MD5 digest in place of the
// text.
const std::string kDigest = md5Hex("matkhau1");
// Given to the server at start and used here to sign store orders; the two must match, or every
// order would look forged.
const std::string kStoreKey = "economy-soak-store-key";
// Player::zone_ is an index into this pair and switches with 1 - zone_, so there must be exactly
// two entries.
const char* const kZones[] = {"NhaTranh", "NhaTranhQuan"};
// A few tables of each zone, so the accounts meet: two plain, two with the pot on.
const char* const kTables[] = {"g1b1", "g1b2", "g3b1", "g3b2"};
// Commands for the "a move" step. act draws an index below 12, the number of entries, so the two
// have to change together.
const char* const kMoves[] = {"70", "72", "132", "17", "11", "9", "5", "14", "113", "19", "74", "23"};

struct Card {
  std::string provider, code, serial;
};

// What the soak knows of the database: cards to use, packs to buy, the orders placed so far.
struct Known {
  std::vector<Card> cards;
  std::vector<std::string> products;
  // The highest order id seen so far, from which act guesses ids to cancel.
  std::int64_t orders = 0;
};

// Takes its picture once, after the accounts are created. Cards come in rowid order and are cut at
// 400, so runs on equal data choose from the same list. An empty order table gives 0.
Known readKnown(Database& db) {
  Known k;
  Statement cards(db, "SELECT provider, code, serial FROM scratch_cards ORDER BY rowid LIMIT 400");
  while (cards.step()) k.cards.push_back({cards.getText(0), cards.getText(1), cards.getText(2)});
  Statement packs(db, "SELECT product FROM store_products");
  while (packs.step()) k.products.push_back(packs.getText(0));
  Statement orders(db, "SELECT COALESCE(MAX(id), 0) FROM shop_orders");
  if (orders.step()) k.orders = orders.getInt(0);
  return k;
}

// Expects a query whose first column is a number, and gives 0 when no row comes back.
std::int64_t countOf(Database& db, const char* sql) {
  Statement q(db, sql);
  return q.step() ? q.getInt(0) : 0;
}

// One account and its connection. A null link_ means offline, which is a normal state: act logs
// such a player in on its next turn.
class Player {
 public:
  Player(std::string name, int zone) : name_(std::move(name)), zone_(zone) {}
  const std::string& name() const { return name_; }

  // A new account, logged in once on the login zone as the client does before a game zone.
  bool create(std::uint16_t port) {
    try {
      {
        TestClient c(port);
        c.guestLogin();
        c.extensionData("711", utfs({name_, kDigest, kDigest, "soak-device"}));
        // The answer to a registration arrives as an error message, and code 48 is the one taken
        // as success. Any other code, or no answer, means the account was not created.
        auto err = c.nextError();
        if (!err || err->first != 48) return false;
      }
      // A second connection: guest login again, then the account's own login through command 710,
      // which counts as accepted once 801 arrives.
      TestClient c(port);
      c.guestLogin();
      auto p = velmora::sfs2x::SFSObject::NewInstance();
      p->PutUtfString("1", name_);
      p->PutUtfString("2", kDigest);
      p->PutUtfString("3", "android");
      p->PutUtfString("4", "1.0.12");
      c.extension("710", p);
      return c.nextExtension("801") != nullptr;
    } catch (const std::exception&) {
      return false;
    }
  }

  // Into a game zone (its first lobby); false when the server would not have it.
  bool enter(std::uint16_t port, const std::string& zone) {
    // The old link goes first, so a refused or failed login leaves the player offline and not in
    // the former zone.
    link_.reset();
    try {
      auto c = std::make_unique<TestClient>(port);
      c->handshake();
      auto reply = c->login(zone, name_, kDigest);
      if (!reply || reply->ContainsKey("ec")) return false;
      // Kept only after the login was accepted; on the earlier returns the local client is
      // destroyed and its connection with it.
      link_ = std::move(c);
      drain();
      return true;
    } catch (const std::exception&) {
      return false;
    }
  }
  bool enter(std::uint16_t port) { return enter(port, kZones[zone_]); }
  void switchZone() { zone_ = 1 - zone_; }

  bool online() const { return link_ != nullptr; }
  // Call only while online() is true, since it dereferences the link.
  TestClient& link() { return *link_; }

  // Reads what has come in, without waiting; false when the link has closed.
  bool drain() {
    if (!link_) return false;
    // This short timeout stays on the link afterwards, so code that wants to wait for an answer
    // must set a longer one first, as the tournament step does.
    link_->setTimeout(std::chrono::milliseconds(1));
    while (link_->next()) ++received_;
    // Checked once no message is left, so what the server sent before closing is still counted.
    if (link_->closesWithin(std::chrono::milliseconds(1))) {
      link_.reset();
      return false;
    }
    return true;
  }
  void drop() { link_.reset(); }
  std::int64_t received() const { return received_; }

 private:
  std::string name_;
  int zone_;
  std::unique_ptr<TestClient> link_;
  std::int64_t received_ = 0;
};

void sendData(TestClient& c, const std::string& command, const velmora::sfs2x::ByteArray& d) { c.extensionData(command, d); }

// Only sends the request; whether the server allowed it is not looked at here.
void join(TestClient& c, const std::string& room) {
  auto p = velmora::sfs2x::SFSObject::NewInstance();
  p->PutBool("p", true);
  p->PutUtfString("1", room);
  p->PutBool("2", true);
  c.extension("7", p);
}

// Each step lets one randomly chosen player act, then audits the money. Every random choice comes
// from rng_, so a seed fixes the draws, though server timing can still change what a run does with
// them.
class Soak {
 public:
  Soak(std::string work, std::uint64_t seed, int accounts) : work_(std::move(work)), rng_(seed) {
    // Names run from soak1000 upwards, and even and odd accounts start in different zones.
    for (int i = 0; i < accounts; ++i) players_.emplace_back("soak" + std::to_string(1000 + i), i % 2);
  }

  // Returns 0 for a good run, 1 for a failed audit or an account that could not be created, and 2
  // when the server did not start.
  int run(int steps, int kills) {
    const std::string dir = work_ + "/server";
    std::filesystem::remove_all(work_);
    std::filesystem::create_directories(work_);
    if (!start(dir)) return 2;
    for (auto& p : players_)
      if (!p.create(server_->tcpPort())) return fail("could not create account " + p.name());
    // Opened once the server has started on this folder. It stays open across the restarts, which
    // all use the same folder.
    db_ = std::make_unique<Database>(dir + "/velmora.db");
    known_ = readKnown(*db_);
    // Spreads the kills evenly: 200 steps and 2 kills give 66, so the server dies before steps 66
    // and 132, and the count stops a third at 198. No kills gives steps + 1, which is not reached.
    // The minimum of 1 avoids a modulo by zero when there are fewer steps than kills.
    const int every = kills > 0 ? std::max(1, steps / (kills + 1)) : steps + 1;
    const auto began = Clock::now();
    for (int step = 1; step <= steps; ++step) {
      if (step % every == 0 && restarts_ < kills) {
        server_->kill(SIGKILL);
        // Audited while the server is down, so the check sees what the kill left behind, before a
        // new start can change it.
        if (!auditNow("after the kill before step " + std::to_string(step))) return 1;
        if (!cliAudit()) return 1;
        ++restarts_;
        if (!start(dir)) return 2;
        // These connections belonged to the killed process; without them each player logs in again
        // when its turn comes.
        for (auto& p : players_) p.drop();
      }
      act(players_[rng_() % players_.size()]);
      if (!auditNow("after step " + std::to_string(step))) return 1;
      if (step % 1000 == 0) progress(step, began);
    }
    for (auto& p : players_) p.drop();
    server_->kill(SIGTERM);  // stopped as an operator stops it
    if (!auditNow("after the last stop") || !cliAudit()) return 1;
    report(steps, began);
    return 0;
  }

 private:
  // The new process object is built before the assignment destroys the old one, so the old server
  // must already be dead, or two would run on one folder.
  bool start(const std::string& dir) {
    server_ = std::make_unique<ServerProcess>(
        dir, std::vector<std::string>{"--bots", "3", "--bot-wait-ms", "30", "--bot-pace-ms", "5", "--start-countdown-ms",
                                      "200", "--deal-pause-ms", "0", "--turn-ms", "150", "--store-key", kStoreKey,
                                      "--tour-now", "40", "--rate", "2000", "--burst", "2000",
                                      "--reconnection-seconds", "0"});
    server_->auditOnStop = false;  // the soak audits itself, and says so
    if (!server_->started()) {
      std::cerr << "economy soak: the server did not start:\n" << server_->log();
      return false;
    }
    return true;
  }

  // The returned 1 becomes the exit code of run.
  int fail(const std::string& why) {
    std::cerr << "economy soak: " << why << "\n";
    return 1;
  }

  bool auditNow(const std::string& when) {
    ++audits_;
    // Reads the database directly through the soak's own connection, while the server may still be
    // writing to it. last_ then names the command sent just before a failure.
    const auto a = books::audit(*db_);
    if (a.ok) return true;
    ++failures_;
    std::cerr << "economy soak: the money audit failed " << when << " (last command " << last_ << "):\n";
    for (const auto& line : a.lines) std::cerr << "  " << line << "\n";
    return false;
  }

  // The program's own audit, as an operator runs it.
  bool cliAudit() {
    ++cliAudits_;
    std::string out;
    // Exit code 0 is a pass; anything else prints the program's output.
    if (server_->audit(&out) == 0) return true;
    ++failures_;
    std::cerr << "economy soak: velmora-server --audit failed:\n" << out;
    return false;
  }

  // Gives 0 to n - 1, so n must be above zero. chance(60) is true for draws 0 to 59.
  int pick(int n) { return static_cast<int>(rng_() % static_cast<std::uint64_t>(n)); }
  bool chance(int percent) { return pick(100) < percent; }

  void act(Player& p) {
    // A link the server has closed is noticed by drain, and the step is then spent on a new login
    // instead of a command.
    if (!p.online() || !p.drain()) {
      last_ = p.name() + " logs in";
      if (!p.enter(server_->tcpPort())) ++refusedLogins_;
      return;
    }
    TestClient& c = p.link();
    // One draw from 0 to 99 selects the command, and each bound below is the running total of the
    // weights: 8 in 100 for the shop, the next 6 for a cancellation, and so on. With no cards or
    // packs known, those draws fall through to a later branch.
    const int what = pick(100);
    velmora::sfs2x::ByteArray d;
    if (what < 8) {
      last_ = "shop";
      d.WriteByte(static_cast<std::uint8_t>(1 + pick(8)));
      sendData(c, "121", d);
    } else if (what < 14) {
      last_ = "cancel";
      // Asks the database again because the shop steps have added orders since the last look.
      known_.orders = std::max(known_.orders, countOf(*db_, "SELECT COALESCE(MAX(id), 0) FROM shop_orders"));
      auto params = velmora::sfs2x::SFSObject::NewInstance();
      // The latest orders (likely someone's own, still open) or any at all.
      const auto latest = known_.orders - pick(3);
      // With 10 orders, the first choice gives 8, 9 or 10 and the second 1 to 12. Ids that do not
      // exist, including 0 or less while orders are few, are therefore tried too.
      params->PutInt("1", static_cast<std::int32_t>(chance(60) ? latest : 1 + pick(static_cast<int>(known_.orders) + 2)));
      c.extension("802", params);
    } else if (what < 20 && !known_.cards.empty()) {
      last_ = "top-up card";
      // Mostly fresh cards, some used ones again, some wrong values.
      const Card& card = known_.cards[static_cast<std::size_t>(pick(static_cast<int>(known_.cards.size())))];
      d.WriteUTF(card.code);
      // One time in ten the code is sent with a serial that was not read with it.
      d.WriteUTF(chance(90) ? card.serial : "5000999999999");
      d.WriteUTF(card.provider);
      d.WriteInt(chance(50) ? 2 : 1);
      // Usually 0, otherwise an amount from 10000 to 50000 in steps of 10000.
      d.WriteInt(chance(80) ? 0 : 10000 * (1 + pick(5)));
      sendData(c, "80", d);
    } else if (what < 26 && !known_.products.empty()) {
      last_ = "store pack";
      const std::string product = known_.products[static_cast<std::size_t>(pick(static_cast<int>(known_.products.size())))];
      // A new order, one already used (a replay), or a forged signature.
      const std::string order = "soak-" + std::to_string(chance(70) ? ++orderSerial_ : pick(orderSerial_ + 1));
      auto params = velmora::sfs2x::SFSObject::NewInstance();
      params->PutUtfString("1", product);
      params->PutUtfString("3", order);
      // The signature covers the product and the order number together. The forged one has the 64
      // characters of a real SHA-256 digest in hex, so its length does not give it away.
      params->PutUtfString("4", chance(90) ? hmacSha256Hex(kStoreKey, product + " " + order) : std::string(64, 'a'));
      params->PutBool("5", chance(50));
      c.extension("716", params);
    } else if (what < 30) {
      last_ = "gift code";
      const char* const codes[] = {"TANTHU", "VELMORA", "velmora", "HETHAN", "NOSUCHCODE"};
      d.WriteUTF(codes[pick(5)]);
      sendData(c, "81", d);
    } else if (what < 42) {
      last_ = "join a table";
      join(c, kTables[pick(4)]);
    } else if (what < 47) {
      last_ = "two tables at once";
      // Both requests leave without reading in between, so the second can arrive before the first
      // has been answered.
      join(c, kTables[pick(4)]);
      join(c, kTables[pick(4)]);
    } else if (what < 53) {
      last_ = "leave for the lobby";
      join(c, "cho" + std::to_string(1 + pick(3)));
    } else if (what < 59) {
      last_ = "pot on/off";
      c.extension("78");
    } else if (what < 63) {
      last_ = "tournament register";
      c.extension("88");
    } else if (what < 65) {
      last_ = "tournament standings";
      c.extension("461");
    } else if (what < 67) {
      last_ = "tournament zone";
      if (p.enter(server_->tcpPort(), "AutoTourQVX")) {
        // Joining needs the room name that arrives in kk, so this step waits up to 300 ms; login
        // left the link at 1 ms.
        p.link().setTimeout(std::chrono::milliseconds(300));
        if (auto kk = p.link().nextExtension("kk")) join(p.link(), velmora::sfs2x::ByteArray(kk->GetByteArray("d")).ReadUTF());
      }
    } else if (what < 69) {
      last_ = "other zone";
      // The zone changes even if the login below fails, so the next attempt goes to the new zone
      // as well.
      p.switchZone();
      p.enter(server_->tcpPort());
    } else if (what < 78) {
      last_ = "ready";
      c.extension("16");
    } else if (what < 86) {
      last_ = "a move";
      // Zero to three random bytes under a random command, with no regard to whose turn it is or
      // whether the player sits at a table.
      for (int i = pick(4); i > 0; --i) d.WriteByte(static_cast<std::uint8_t>(pick(256)));
      sendData(c, kMoves[pick(12)], d);
    } else if (what < 88) {
      last_ = "drop the link";
      p.drop();
    } else {
      last_ = "wait for the bots";
      std::this_thread::sleep_for(std::chrono::milliseconds(50 + pick(250)));
    }
    // Counts by the name set above. Logins return earlier and are therefore not in this table.
    ++commands_[last_];
    // A breath for the server, and what it answered read.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // The step may have dropped the link, so it is checked before reading.
    if (p.online()) p.drain();
  }

  void progress(int step, Clock::time_point began) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - began).count();
    std::cout << "economy soak: step " << step << ", " << restarts_ << " restarts, "
              << countOf(*db_, "SELECT COUNT(*) FROM match_records") << " matches settled, " << seconds << " s"
              << std::endl;
  }

  void report(int steps, Clock::time_point began) {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(Clock::now() - began).count();
    std::cout << "economy soak: " << steps << " steps, " << players_.size() << " accounts, " << restarts_
              << " SIGKILL restarts, " << seconds << " s\n";
    std::cout << "  matches settled " << countOf(*db_, "SELECT COUNT(*) FROM match_records") << ", shop orders "
              << countOf(*db_, "SELECT COUNT(*) FROM shop_orders") << " (cancelled "
              << countOf(*db_, "SELECT COUNT(*) FROM shop_orders WHERE status = 4") << "), cards used "
              << countOf(*db_, "SELECT COUNT(*) FROM scratch_cards WHERE used_by IS NOT NULL") << ", store packs "
              << countOf(*db_, "SELECT COUNT(*) FROM store_receipts") << ", gift codes "
              << countOf(*db_, "SELECT COUNT(*) FROM gift_redemptions") << ", tournament entries "
              << countOf(*db_, "SELECT COUNT(*) FROM tour_entries") << "\n";
    std::cout << "  commands:";
    for (const auto& [name, n] : commands_) std::cout << " " << name << " " << n << ";";
    std::cout << " logins refused " << refusedLogins_ << "\n";
    std::cout << "  audits " << audits_ << " (velmora-server --audit " << cliAudits_ << "), failures " << failures_
              << "\n";
    // The audit is repeated only to print its lines; run has already decided the result before
    // calling report.
    for (const auto& line : books::audit(*db_).lines) std::cout << "  " << line << "\n";
  }

  std::string work_;
  std::mt19937_64 rng_;
  std::vector<Player> players_;
  std::unique_ptr<ServerProcess> server_;
  std::unique_ptr<Database> db_;
  Known known_;
  // Number of the latest new store order.
  int orderSerial_ = 0;
  int restarts_ = 0;
  std::int64_t audits_ = 0, cliAudits_ = 0, failures_ = 0, refusedLogins_ = 0;
  std::map<std::string, std::int64_t> commands_;
  // Set before a command is sent, so a failed audit can name it.
  std::string last_ = "none";
};

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"velmora-economysoak: random economy and table commands against velmora-server, audited"};
  std::string server, work;
  int steps = 200, kills = 2, accounts = 5;
  std::uint64_t seed = 1;
  app.add_option("--server", server, "the velmora-server program")->required();
  app.add_option("--work", work, "a folder for the server's data and log (emptied first)")->required();
  app.add_option("--steps", steps, "commands to send")->check(CLI::Range(1, 10'000'000));
  app.add_option("--kills", kills, "SIGKILL restarts, spread over the run")->check(CLI::Range(0, 100'000));
  app.add_option("--accounts", accounts, "accounts that play")->check(CLI::Range(1, 50));
  app.add_option("--seed", seed, "seed of the random choices");
  CLI11_PARSE(app, argc, argv);
  // Must be set before run, since the server helper takes the path of the program to start from
  // here.
  serverBinary = server;
  Soak soak(work, seed, accounts);
  return soak.run(steps, kills);
}
