#pragma once
// The money's books. Money enters and leaves only through recorded flows (top-up cards, store
// packs, gift codes, shop orders and their cancellation); everywhere else it moves between the
// players, the tables' pots, the jackpot and the house, which plays the bots, pays the start
// money and the tournament prizes and takes the fees. The audit checks that the two agree.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::server {

class Database;
struct Content;

// 0 Xu (silver), 1 Quan (gold), as the zones name them.
inline constexpr int kSilver = 0;
inline constexpr int kGold = 1;

namespace books {

// Records money coming in (positive) or going out (negative); inside the caller's transaction.
void recordFlow(Database& db, std::string_view kind, std::int64_t account, int moneyType, double amount,
                std::string_view ref, std::int64_t now);
// The house's balance moves by `amount` (it may run below zero: it is where start money comes from).
void houseAdd(Database& db, int moneyType, double amount);
// The jackpot grows (or with a negative amount shrinks) by money of this type.
void jackpotAdd(Database& db, int moneyType, double amount);

// Opens the books of a database that had none: the house starts empty and the money already
// there is one opening flow per money type. Pots learn their money type from the zones. Safe to
// run on every start.
void open(Database& db, const Content& content);

struct Audit {
  bool ok = true;
  std::vector<std::string> lines;  // what was summed and what disagreed, for people
};
// Reads the database in one snapshot and checks every balance, pot, jackpot and the house
// against the recorded flows, and each flow against the record it stands for.
Audit audit(Database& db);
// The audit of <dataDir>/velmora.db, its lines printed; 0 when the money adds up, 1 when it
// does not, 2 when the database cannot be read.
int auditFolder(const std::string& dataDir, std::string* out = nullptr);

}  // namespace books
}  // namespace velmora::server
