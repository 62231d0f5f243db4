#pragma once
// A kept match as the game reads it back to watch again: who sat where, the deal, every move with
// the seats it changed, the claim, the verdict and the money. The text comes from the server or
// from a file someone shared, so every field is checked and a bad one refuses the whole record.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct MatchRecord {
    // The oldest record with its moves written out, and the newest this game reads.
    static constexpr int kFirstReplayable = 2;
    static constexpr int kNewest = 2;
    static constexpr std::size_t kMaxBytes = 4u << 20;

    struct Player {
        int64_t account = 0;
        std::string user, name;
        int seat = 0;  // the table's seat 0..3
        int avatar = 0;
        bool bot = false;
        bool operator==(const Player&) const = default;
    };
    // One seat as it shows: hand cards, the cửa (drawn cards negative), taken groups (kind first).
    struct Seat {
        std::vector<int> hand;
        std::vector<int> row;
        std::vector<std::vector<int>> taken;
        bool operator==(const Seat&) const = default;
    };
    struct Move {
        int64_t at = 0;
        std::string kind;  // deal, discard, answer, take, draw, pass, penet, declinePenet, declineWin, win, ...
        int seat = -1, card = 0, handCard = 0, next = -1, target = -1, stiltLeft = 0;
        bool automatic = false;  // played for the seat
        bool timeout = false;    // its time ran out
        std::string message;
        std::vector<int> offers;  // per seat: 1 penet, 2 penet win, 4 win
        std::vector<std::pair<int, Seat>> after;
    };
    struct Verdict {
        bool tie = false;
        int winner = -1;
        std::vector<int> declared, right, wrong;
        int points = 0, chickens = 0, outcome = 0, lastStilt = 0;
        std::string note;
    };
    struct Money {
        std::vector<int64_t> delta, moved, potPaid;
        int64_t potBefore = 0, potAfter = 0, jackpotAdded = 0, jackpotWon = 0;
    };

    int version = 0;
    std::string zone, room, roomType;
    int64_t ended = 0;
    bool rule411 = false;
    int64_t bet = 0;
    bool gaPot = false;
    std::vector<int64_t> balances;  // at the start, per seat; empty when unlimited
    std::vector<Player> players;  // play order
    int chooser = 0, host = 0, caiCard = 0;
    std::vector<Seat> dealt;
    std::vector<Move> moves;
    int claimSeat = -1, claimCard = 0;
    bool finished = false;  // it has a verdict and its money
    Verdict verdict;
    Money money;

    // Nullopt with a message for the player when the text is not a record this game can show.
    static std::optional<MatchRecord> parse(std::string_view text, std::string* why);

    // A share code as the server hands them out: ten of its letters and digits (none that read
    // alike). What a player typed, capitals or not; nullopt when it cannot be one, so nothing else
    // ever reaches an address.
    static constexpr std::size_t kShareCodeLength = 10;
    static std::optional<std::string> shareCode(std::string_view typed);

    // The table after the first `moves` moves: 0 is the deal.
    struct Frame {
        std::vector<Seat> seats;
        int stiltLeft = 0;
        int turn = -1;           // whose turn it shows as
        const Move* last = nullptr;
        bool atEnd = false;      // every move played: the verdict shows
    };
    Frame frameAt(std::size_t moves) const;
};
