/*
 * Turns the JSON text of a kept match into a MatchRecord and rebuilds the table at a chosen point
 * of its replay. parse gates on size, JSON validity and version, then reads the table, players,
 * deal, moves and optional verdict in that order. The player count comes early because it bounds
 * the later hand lists and the seat indexes of the deal and moves. Reader does the field checks,
 * and a failed one makes parse return nullopt with a message, never a half-filled record. frameAt
 * then works from the stored record alone, laying the seat snapshots of the moves over the dealt
 * hands.
 */
#include "net/MatchRecord.h"

#include <rapidjson/document.h>

#include "net/JsonDocument.h"

namespace {

using Value = rapidjson::Value;

// Valid card numbers are therefore 0 to 26.
constexpr int kCardSlots = 27;
constexpr int kMaxCardsShown = 30;   // a hand holds 20 at most; a row or a group fewer
constexpr std::size_t kMaxMoves = 5000;

// The first fault found, named for the message.
struct Reader {
    std::string fault;

    // Returns false in every case, so a check can note its fault and end in one expression. Later
    // faults do not replace the first.
    bool fail(const char* what) {
        if (fault.empty()) fault = what;
        return false;
    }
    // Null covers both a missing name and a value that is not an object, so callers can pass array
    // elements without testing their type first. The pointer borrows from the document and is
    // valid only while that lives. An explicit JSON null is still found and returned as a value.
    const Value* member(const Value& v, const char* name) {
        if (!v.IsObject()) return nullptr;
        auto it = v.FindMember(name);
        return it == v.MemberEnd() ? nullptr : &it->value;
    }
    // Both bounds are inclusive. Optional excuses only absence: a missing field leaves out
    // untouched and succeeds, while one that is present with a wrong type or range still fails.
    bool integer(const Value& v, const char* name, int64_t& out, int64_t lo, int64_t hi, bool optional = false) {
        const Value* m = member(v, name);
        if (!m) return optional || fail(name);
        if (!m->IsInt64() || m->GetInt64() < lo || m->GetInt64() > hi) return fail(name);
        out = m->GetInt64();
        return true;
    }
    bool small(const Value& v, const char* name, int& out, int lo, int hi, bool optional = false) {
        // Starting from the current value keeps the default when an optional field is absent: a
        // move without "target" stays at -1.
        int64_t n = out;
        if (!integer(v, name, n, lo, hi, optional)) return false;
        out = static_cast<int>(n);
        return true;
    }
    bool flag(const Value& v, const char* name, bool& out, bool optional = false) {
        const Value* m = member(v, name);
        if (!m) return optional || fail(name);
        if (!m->IsBool()) return fail(name);
        out = m->GetBool();
        return true;
    }
    bool text(const Value& v, const char* name, std::string& out, bool optional = false) {
        const Value* m = member(v, name);
        if (!m) return optional || fail(name);
        if (!m->IsString()) return fail(name);
        // The length is passed because a JSON string may hold an escaped zero character, where a
        // plain C string copy would stop.
        out.assign(m->GetString(), m->GetStringLength());
        return true;
    }
    // Takes the value itself rather than a name to look up, so it also serves unnamed arrays
    // inside arrays. A null pointer fails like a wrong type. After a failure out may be partly
    // filled and must be dropped.
    bool ints(const Value* v, const char* name, std::vector<int>& out, int lo, int hi, std::size_t most) {
        if (!v || !v->IsArray() || v->Size() > most) return fail(name);
        out.clear();
        for (const auto& x : v->GetArray()) {
            if (!x.IsInt() || x.GetInt() < lo || x.GetInt() > hi) return fail(name);
            out.push_back(x.GetInt());
        }
        return true;
    }
    bool longs(const Value* v, const char* name, std::vector<int64_t>& out, std::size_t most) {
        if (!v || !v->IsArray() || v->Size() > most) return fail(name);
        out.clear();
        for (const auto& x : v->GetArray()) {
            if (!x.IsInt64()) return fail(name);
            out.push_back(x.GetInt64());
        }
        return true;
    }
    bool cards(const Value* v, const char* name, std::vector<int>& out) {
        return ints(v, name, out, 0, kCardSlots - 1, kMaxCardsShown);
    }
    // Reads one full seat snapshot. Row values may run from -26 to 26, since drawn cards are
    // stored negative, while the hand and the taken groups accept 0 to 26 only. At most ten groups
    // are allowed, each of two to five cards.
    bool seat(const Value& v, MatchRecord::Seat& out) {
        if (!cards(member(v, "hand"), "hand", out.hand)) return false;
        if (!ints(member(v, "row"), "row", out.row, -(kCardSlots - 1), kCardSlots - 1, kMaxCardsShown)) return false;
        const Value* taken = member(v, "taken");
        if (!taken || !taken->IsArray() || taken->Size() > 10) return fail("taken");
        out.taken.clear();
        for (const auto& g : taken->GetArray()) {
            std::vector<int> group;
            if (!ints(&g, "taken", group, 0, kCardSlots - 1, 5) || group.size() < 2) return fail("taken");
            out.taken.push_back(std::move(group));
        }
        return true;
    }
};

std::string damaged(const std::string& what) { return std::string("Bản ghi ván đấu bị hỏng (").append(what).append(")."); }

}  // namespace

// Returns the code in capitals: "abcdefgh23" becomes "ABCDEFGH23", while "abcdefgh20" is refused
// for its 0. Nothing is trimmed, so a stray space also refuses the code.
std::optional<std::string> MatchRecord::shareCode(std::string_view typed) {
    // The server's alphabet: no 0/O, 1/I/L.
    constexpr std::string_view letters = "23456789ABCDEFGHJKMNPQRSTUVWXYZ";
    if (typed.size() != kShareCodeLength) return std::nullopt;
    std::string code;
    for (char c : typed) {
        // Only ASCII a to z are raised, independent of locale; any other byte goes unchanged to
        // the alphabet test.
        const char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        if (letters.find(upper) == std::string_view::npos) return std::nullopt;
        code.push_back(upper);
    }
    return code;
}

std::optional<MatchRecord> MatchRecord::parse(std::string_view text, std::string* why) {
    // The message is written only on refusal, and only if the caller passed a place for it.
    auto refuse = [&](std::string message) -> std::optional<MatchRecord> {
        if (why) *why = std::move(message);
        return std::nullopt;
    };
    // json_document::parse applies the same cap, but testing it here first gives an oversized text
    // its own message.
    if (text.size() > kMaxBytes) return refuse("Bản ghi ván đấu quá lớn.");
    rapidjson::Document doc;
    if (!json_document::parse(text, doc, kMaxBytes) || !doc.IsObject())
        return refuse("Tệp này không phải là một bản ghi ván đấu trọn vẹn (bị cắt hoặc bị hỏng).");
    Reader r;
    MatchRecord m;
    int64_t version = 0;
    // Read over the whole 64-bit range so that an unexpected version reaches the tests below and
    // gets a fitting message: 3 is too new, 0 is damaged, 1 is too old to replay, and 2 goes on.
    if (!r.integer(doc, "v", version, INT64_MIN, INT64_MAX)) return refuse("Tệp này không phải là bản ghi ván đấu.");
    if (version > kNewest)
        return refuse(std::string("Bản ghi ván đấu thuộc phiên bản mới hơn (")
                          .append(std::to_string(version))
                          .append("); hãy cập nhật trò chơi để xem lại."));
    if (version < 1) return refuse(damaged("phiên bản"));
    if (version < kFirstReplayable) return refuse("Bản ghi ván đấu này thuộc phiên bản cũ, không có nước đi để xem lại.");
    m.version = static_cast<int>(version);

    const Value* config = r.member(doc, "config");
    const Value* table = r.member(doc, "table");
    const Value* players = r.member(doc, "players");
    int count = 0;
    // The null test must stay first, as the later terms dereference config. The count, 2 to 4, is
    // the yardstick for the lists that follow.
    if (!config || !r.small(*config, "players", count, 2, 4) || !r.flag(*config, "rule411", m.rule411) ||
        !r.integer(*config, "bet", m.bet, 1, INT64_MAX) || !r.flag(*config, "gaPot", m.gaPot))
        return refuse(damaged("bàn chơi"));
    if (!r.longs(r.member(*config, "balances"), "balances", m.balances, 4)) return refuse(damaged("bàn chơi"));
    if (!table || !r.text(*table, "zone", m.zone) || !r.text(*table, "room", m.room) ||
        !r.text(*table, "type", m.roomType) || !r.integer(*table, "ended", m.ended, 0, INT64_MAX))
        return refuse(damaged("bàn chơi"));
    if (!players || !players->IsArray() || static_cast<int>(players->Size()) != count)
        return refuse(damaged("người chơi"));
    for (const auto& p : players->GetArray()) {
        Player pl;
        // This seat is a place at the table, 0 to 3, and can exceed the player count in a
        // two-player match. Seats in the deal and the moves are indexes into the dealt hands and
        // stay below count.
        if (!r.integer(p, "account", pl.account, 0, INT64_MAX) || !r.text(p, "user", pl.user) ||
            !r.text(p, "name", pl.name) || !r.small(p, "seat", pl.seat, 0, 3) || !r.small(p, "avatar", pl.avatar, 0, 255) ||
            !r.flag(p, "bot", pl.bot))
            return refuse(damaged("người chơi"));
        m.players.push_back(std::move(pl));
    }

    const Value* deal = r.member(doc, "deal");
    const Value* hands = deal ? r.member(*deal, "hands") : nullptr;
    if (!deal || !r.small(*deal, "chooser", m.chooser, 0, count - 1) || !r.small(*deal, "host", m.host, 0, count - 1) ||
        !r.small(*deal, "cai", m.caiCard, 0, kCardSlots - 1) || !hands || !hands->IsArray() ||
        static_cast<int>(hands->Size()) != count)
        return refuse(damaged("chia bài"));
    for (const auto& h : hands->GetArray()) {
        Seat s;
        // Only the hand is read; row and taken stay empty at the deal.
        if (!r.cards(&h, "hand", s.hand)) return refuse(damaged("chia bài"));
        m.dealt.push_back(std::move(s));
    }

    const Value* moves = r.member(doc, "moves");
    if (!moves || !moves->IsArray() || moves->Size() > kMaxMoves || moves->Empty()) return refuse(damaged("nước đi"));
    for (const auto& v : moves->GetArray()) {
        Move mv;
        // Optional fields that are absent keep the defaults of Move, but "left" is required on
        // each move, even where frameAt ignores it.
        bool ok = r.integer(v, "t", mv.at, INT64_MIN, INT64_MAX) && r.text(v, "e", mv.kind) &&
                  r.small(v, "seat", mv.seat, -1, count - 1) && r.small(v, "card", mv.card, 0, kCardSlots - 1, true) &&
                  r.small(v, "handCard", mv.handCard, 0, kCardSlots - 1, true) &&
                  r.small(v, "next", mv.next, -1, count - 1, true) && r.small(v, "target", mv.target, -1, count - 1, true) &&
                  r.small(v, "left", mv.stiltLeft, 0, 100) && r.flag(v, "auto", mv.automatic, true) &&
                  r.flag(v, "timeout", mv.timeout, true) && r.text(v, "message", mv.message, true);
        // Guarded by a lookup because ints treats a missing array as a fault. The range 0 to 7
        // lets the offer values add up: 5 is 1 + 4, penet and win.
        if (ok && r.member(v, "offers"))
            ok = r.ints(r.member(v, "offers"), "offers", mv.offers, 0, 7, static_cast<std::size_t>(count));
        // Kinds are limited in length but not checked against a list, so an unfamiliar one is kept
        // and still applies its snapshots.
        if (ok && mv.kind.size() > 16) ok = r.fail("e");
        if (const Value* after = r.member(v, "after"); ok && after) {
            if (!after->IsArray() || static_cast<int>(after->Size()) > count) return refuse(damaged("nước đi"));
            for (const auto& a : after->GetArray()) {
                int seat = 0;
                Seat s;
                if (!r.small(a, "seat", seat, 0, count - 1) || !r.seat(a, s)) return refuse(damaged("nước đi"));
                mv.after.emplace_back(seat, std::move(s));
            }
        }
        if (!ok) return refuse(damaged("nước đi"));
        // Both spellings become "deal", the only one frameAt tests for.
        if (mv.kind == "dealt") mv.kind = "deal";
        // Should several win moves occur, the last one sets the claim.
        if (mv.kind == "win") m.claimSeat = mv.seat, m.claimCard = mv.card;
        m.moves.push_back(std::move(mv));
    }

    // A match cut off before its end (the server stopped) has no verdict; it still plays.
    if (const Value* verdict = r.member(doc, "verdict")) {
        Verdict& vd = m.verdict;
        // Once a verdict is present, the money object becomes mandatory too.
        const Value* money = r.member(doc, "money");
        if (!r.flag(*verdict, "tie", vd.tie) || !r.small(*verdict, "winner", vd.winner, -1, count - 1) ||
            !r.ints(r.member(*verdict, "right"), "right", vd.right, 0, 255, 64) ||
            !r.ints(r.member(*verdict, "wrong"), "wrong", vd.wrong, 0, 255, 64) ||
            !r.small(*verdict, "points", vd.points, -1000, 1000) || !r.small(*verdict, "chickens", vd.chickens, 0, 1000) ||
            !r.small(*verdict, "outcome", vd.outcome, 0, 255) || !r.text(*verdict, "note", vd.note) ||
            !r.small(*verdict, "lastStilt", vd.lastStilt, 0, kCardSlots - 1) ||
            !r.ints(r.member(doc, "crests"), "crests", vd.declared, 0, 255, 64))
            return refuse(damaged("kết quả"));
        Money& mo = m.money;
        if (!money || !r.longs(r.member(*money, "delta"), "delta", mo.delta, 4) ||
            !r.longs(r.member(*money, "potPaid"), "potPaid", mo.potPaid, 4) ||
            !r.integer(*money, "potBefore", mo.potBefore, INT64_MIN, INT64_MAX) ||
            !r.integer(*money, "potAfter", mo.potAfter, INT64_MIN, INT64_MAX) ||
            !r.integer(*money, "jackpotAdded", mo.jackpotAdded, INT64_MIN, INT64_MAX) ||
            !r.integer(*money, "jackpotWon", mo.jackpotWon, INT64_MIN, INT64_MAX, true))
            return refuse(damaged("tiền"));
        if (r.member(*money, "moved") && !r.longs(r.member(*money, "moved"), "moved", mo.moved, 4))
            return refuse(damaged("tiền"));
        // Without its own figures, moved takes those of delta: [300, -100, -200] is copied as is.
        // This must precede the size check, which demands one entry per player in both lists.
        if (mo.moved.empty()) mo.moved = mo.delta;
        if (static_cast<int>(mo.delta.size()) != count || static_cast<int>(mo.moved.size()) != count)
            return refuse(damaged("tiền"));
        m.finished = true;
    }
    return m;
}

// Replays from the deal on each call and keeps no state, so stepping backwards is just a smaller
// count. A count of 3 applies moves 0 to 2 and leaves last on move 2.
MatchRecord::Frame MatchRecord::frameAt(std::size_t count) const {
    Frame f;
    f.seats = dealt;
    f.stiltLeft = moves.empty() ? 0 : moves.front().stiltLeft;
    f.turn = chooser;
    // A count past the end is clamped, so any large number gives the final frame.
    const std::size_t n = std::min(count, moves.size());
    for (std::size_t i = 0; i < n; ++i) {
        const Move& mv = moves[i];
        // Each snapshot replaces its seat whole, and seats not listed keep their earlier state.
        // The bounds test covers records filled in by means other than parse, as the fields are
        // public.
        for (const auto& [seat, shown] : mv.after)
            if (seat >= 0 && static_cast<std::size_t>(seat) < f.seats.size()) f.seats[seat] = shown;
        // Only the deal and the draws say how many cards the stilt still holds.
        if (mv.kind == "deal" || mv.kind == "draw") f.stiltLeft = mv.stiltLeft;
        // -1 leaves the turn as it was: next values 1, -1, 2 show turns 1, 1, 2.
        if (mv.next >= 0) f.turn = mv.next;
        // Points into this record's moves, so the frame must not outlive the record or a change to
        // that list.
        f.last = &mv;
    }
    f.atEnd = n == moves.size();
    return f;
}
