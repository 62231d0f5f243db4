/*
 * Turns the operator's JSON document into the Content the server runs on, refusing a bad value
 * with the line it stands on. loadContent() puts the built-in document into the data folder if
 * none is there, then parseContent() runs the text through LineStream and RapidJSON into
 * TreeBuilder, which builds a tree of Nodes stamped with line numbers. The read functions then
 * walk that tree through Reader, whose checks throw ContentError at the first fault. The
 * tournament must be read before the gift codes, whose expiry uses its UTC offset. The remaining
 * methods answer questions on the finished content, such as which tournament is current at a given
 * time.
 */
#include "server/Content.h"

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <ctime>
#include <iomanip>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>

namespace velmora::server {

// A const at namespace scope is private to its file by default, so extern is needed to reach the
// definition elsewhere. The length travels with the bytes because the readers below use it rather
// than a terminator.
extern const char kDefaultContent[];
extern const std::size_t kDefaultContentSize;

namespace {

// ---- a JSON tree that remembers where each value stands ----------------------------------------

struct Member;

// One struct serves each kind of value; kind tells which of the other fields mean something.
struct Node {
  enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
  // The line the parser had reached when the value was stored: for an object or list that is the
  // line of its opening bracket.
  int line = 0;
  bool flag = false;
  double number = 0;
  // True only for numbers written without fraction or exponent, so that 100 passes as a whole
  // number and 100.0 does not.
  bool integral = false;
  std::string text;
  std::vector<Node> items;
  std::vector<Member> members;  // a vector of pairs would need Node complete here (clang's libstdc++ check)
};

// Members keep the order of the document. A repeated key is stored again, and Reader::find()
// returns the first.
struct Member {
  std::string key;
  Node value;
};

// A string stream that counts lines as RapidJSON reads it.
class LineStream {
 public:
  using Ch = char;
  explicit LineStream(std::string_view text) : text_(text) {}
  // RapidJSON takes a null character as the end of the input, so that is what reading past the
  // text gives.
  Ch Peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
  Ch Take() {
    if (pos_ >= text_.size()) return '\0';
    const Ch c = text_[pos_++];
    // A newline counts once it is taken, not when it is peeked at, so looking ahead does not move
    // an error to the next line.
    if (c == '\n') ++line_;
    return c;
  }
  std::size_t Tell() const { return pos_; }
  // The Put functions belong to RapidJSON's stream interface but are used only for parsing in
  // place, which is not asked for here.
  Ch* PutBegin() { return nullptr; }
  void Put(Ch) {}
  void Flush() {}
  std::size_t PutEnd(Ch*) { return 0; }
  int line() const { return line_; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  int line_ = 1;
};

// Receives RapidJSON's events and hangs each value on the innermost open container. Every handler
// returns true, so only a syntax error stops the parse; what a value may be is judged later by
// Reader.
class TreeBuilder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, TreeBuilder> {
 public:
  explicit TreeBuilder(const LineStream& stream) : stream_(stream) {}

  bool Null() { return add(Node{}); }
  bool Bool(bool b) {
    Node n;
    n.kind = Node::Bool;
    n.flag = b;
    return add(std::move(n));
  }
  bool Int(int i) { return integer(i); }
  bool Uint(unsigned u) { return integer(u); }
  // A double is exact for whole numbers up to 2^53. The largest limit asked for below is
  // 2,000,000,000, so rounding can only touch numbers that are refused anyway.
  bool Int64(std::int64_t i) { return integer(static_cast<double>(i)); }
  bool Uint64(std::uint64_t u) { return integer(static_cast<double>(u)); }
  bool Double(double d) {
    Node n;
    n.kind = Node::Number;
    n.number = d;
    return add(std::move(n));
  }
  // Copied by length, since the text may hold null characters and the reader's buffer does not
  // outlive the call.
  bool String(const char* s, rapidjson::SizeType length, bool) {
    Node n;
    n.kind = Node::String;
    n.text.assign(s, length);
    return add(std::move(n));
  }
  bool StartObject() { return open(Node::Object); }
  bool Key(const char* s, rapidjson::SizeType length, bool) {
    // Held until the value arrives. A nested object is stored under this key as soon as it opens,
    // before its own keys overwrite it.
    key_.assign(s, length);
    return true;
  }
  bool EndObject(rapidjson::SizeType) { return close(); }
  bool StartArray() { return open(Node::Array); }
  bool EndArray(rapidjson::SizeType) { return close(); }

  Node root;

 private:
  bool integer(double value) {
    Node n;
    n.kind = Node::Number;
    n.number = value;
    n.integral = true;
    return add(std::move(n));
  }
  // Stores the node where it belongs and returns its final address: the root when nothing is open,
  // else the end of the open list or object. open() needs that address, because children are added
  // to the stored node and not to a copy.
  Node* place(Node n) {
    n.line = stream_.line();
    if (stack_.empty()) {
      root = std::move(n);
      return &root;
    }
    Node& parent = *stack_.back();
    if (parent.kind == Node::Array) {
      parent.items.push_back(std::move(n));
      return &parent.items.back();
    }
    parent.members.push_back({key_, std::move(n)});
    return &parent.members.back().value;
  }
  bool add(Node n) {
    place(std::move(n));
    return true;
  }
  bool open(Node::Kind kind) {
    Node n;
    n.kind = kind;
    // The container goes into its parent while still empty and is then filled in place, so closing
    // it is no more than a pop.
    stack_.push_back(place(std::move(n)));
    return true;
  }
  bool close() {
    stack_.pop_back();
    return true;
  }

  // A reference, so that each node sees the line as it is at that moment. The stream must outlive
  // the builder, and parseContent() declares it first.
  const LineStream& stream_;
  // Pointers stay valid: a container only grows while it is the innermost open one.
  std::vector<Node*> stack_;
  std::string key_;
};

// ---- reading the tree into the content, with the reasons a value is refused --------------------

// "HH:MM" as minutes, -1 when it is written otherwise.
int clockMinutes(const std::string& t) {
  auto digit = [&](std::size_t i) { return std::isdigit(static_cast<unsigned char>(t[i])) != 0; };
  // The length is tested first, which keeps the later index reads inside the string.
  if (t.size() != 5 || t[2] != ':' || !digit(0) || !digit(1) || !digit(3) || !digit(4)) return -1;
  const int h = (t[0] - '0') * 10 + (t[1] - '0'), m = (t[3] - '0') * 10 + (t[4] - '0');
  // Hours are not limited here, because the callers have different limits: 25:00 gives 1500, which
  // clock() refuses.
  return m > 59 ? -1 : h * 60 + m;
}

// Typed access to the tree. Each getter checks presence, kind and range, and throws with the line
// of the offending node, so the read functions can use the results without checking again.
class Reader {
 public:
  explicit Reader(std::string source) : source_(std::move(source)) {}

  [[noreturn]] void fail(const Node& at, const std::string& reason) const { throw ContentError(source_, at.line, reason); }

  // Returns null for a missing key, and also for a node that is not an object, since its member
  // list is empty. Callers check the kind first to give a clearer message.
  const Node* find(const Node& object, const char* key) const {
    for (const auto& [name, value] : object.members)
      if (name == key) return &value;
    return nullptr;
  }
  const Node& need(const Node& object, const char* key) const {
    if (const Node* n = find(object, key)) return *n;
    // A missing key has no line of its own, so the error points at the object that lacks it.
    fail(object, std::string("\"") + key + "\" is missing");
  }
  const Node& object(const Node& n, const char* what) const {
    if (n.kind != Node::Object) fail(n, std::string(what) + " must be an object");
    return n;
  }
  const std::vector<Node>& array(const Node& n, const char* what, bool nonEmpty = false) const {
    if (n.kind != Node::Array) fail(n, std::string(what) + " must be a list");
    if (nonEmpty && n.items.empty()) fail(n, std::string(what) + " must not be empty");
    return n.items;
  }
  std::string text(const Node& object, const char* key, bool allowEmpty = false) const {
    const Node& n = need(object, key);
    if (n.kind != Node::String) fail(n, std::string("\"") + key + "\" must be a text");
    if (!allowEmpty && n.text.empty()) fail(n, std::string("\"") + key + "\" must not be empty");
    // The limit counts bytes, not letters; in UTF-8 an accented letter takes two or more.
    if (n.text.size() > 4000) fail(n, std::string("\"") + key + "\" is longer than 4000 bytes");
    return n.text;
  }
  std::string optText(const Node& object, const char* key, std::string fallback = {}) const {
    // The fallback is for a missing key only. A key that is present must hold a text, though it
    // may be empty; null is refused.
    return find(object, key) ? text(object, key, true) : fallback;
  }
  std::int64_t integer(const Node& n, const char* key, std::int64_t min, std::int64_t max) const {
    if (n.kind != Node::Number || !n.integral)
      fail(n, std::string("\"") + key + "\" must be a whole number");
    // The range is checked before the conversion, since converting a double that does not fit an
    // integer is undefined.
    if (n.number < static_cast<double>(min) || n.number > static_cast<double>(max))
      fail(n, std::string("\"") + key + "\" must be between " + std::to_string(min) + " and " + std::to_string(max));
    return static_cast<std::int64_t>(n.number);
  }
  int number(const Node& object, const char* key, int min, int max) const {
    // The narrowing is harmless as long as min and max themselves fit an int.
    return static_cast<int>(integer(need(object, key), key, min, max));
  }
  int optNumber(const Node& object, const char* key, int min, int max, int fallback) const {
    return find(object, key) ? number(object, key, min, max) : fallback;
  }
  double ratio(const Node& object, const char* key) const {
    const Node& n = need(object, key);
    // Written as a negated comparison so that a value which is not a number fails too.
    if (n.kind != Node::Number || !(n.number >= 0) || n.number > 1000)
      fail(n, std::string("\"") + key + "\" must be a number from 0 to 1000");
    return n.number;
  }
  bool flag(const Node& object, const char* key, bool fallback) const {
    const Node* n = find(object, key);
    if (!n) return fallback;
    if (n->kind != Node::Bool) fail(*n, std::string("\"") + key + "\" must be true or false");
    return n->flag;
  }
  // "free" or "411".
  bool rule411(const Node& object) const {
    const Node* n = find(object, "rule");
    if (!n) return false;
    const std::string rule = text(object, "rule");
    if (rule != "free" && rule != "411") fail(*n, "\"rule\" must be \"free\" or \"411\"");
    return rule == "411";
  }
  // "HH:MM" as minutes after midnight.
  int clock(const Node& object, const char* key) const {
    const Node& n = need(object, key);
    const int minutes = clockMinutes(text(object, key));
    // 24:00 is accepted as 1440, so a session can end at midnight.
    if (minutes < 0 || minutes > 24 * 60) fail(n, std::string("\"") + key + "\" must be a time of day written HH:MM");
    return minutes;
  }
  // "+07:00" as minutes.
  int utcOffset(const Node& object) const {
    const Node& n = need(object, "utcOffset");
    const std::string t = text(object, "utcOffset");
    // The sign is cut off and the rest read as a clock time: +07:00 gives 420 and -05:30 gives
    // -330.
    const int minutes = t.size() == 6 && (t[0] == '+' || t[0] == '-') ? clockMinutes(t.substr(1)) : -1;
    if (minutes < 0 || minutes > 14 * 60) fail(n, "\"utcOffset\" must be written like +07:00, at most 14 hours");
    return t[0] == '-' ? -minutes : minutes;
  }
  // "YYYY-MM-DD" as the last second of that day in UTC plus the offset.
  std::int64_t endOfDay(const Node& object, const char* key, int offsetMinutes) const {
    const Node& n = need(object, key);
    const std::string t = text(object, key);
    std::tm tm{};
    std::istringstream in(t);
    in >> std::get_time(&tm, "%Y-%m-%d");
    // The length check insists on leading zeros, which get_time alone does not.
    if (in.fail() || t.size() != 10) fail(n, std::string("\"") + key + "\" must be a date written YYYY-MM-DD");
    const std::int64_t days = daysFromCivil(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    // With an offset of 420 minutes, 1970-01-01 gives 0 + 86399 - 25200 = 61199, which is 16:59:59
    // UTC and 23:59:59 local time.
    return days * 86400 + 86399 - offsetMinutes * 60LL;
  }

  // Days since 1970-01-01 of a civil date (proleptic Gregorian).
  static std::int64_t daysFromCivil(int y, int m, int d) {
    // Counts years from March, so that the leap day falls at the end of a year, in eras of 400
    // years or 146097 days. For 1970-01-01, y becomes 1969, era 4, yoe 369, doy 306 and doe
    // 135080; 584388 + 135080 - 719468 is 0.
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return static_cast<std::int64_t>(era) * 146097 + doe - 719468;
  }

 private:
  std::string source_;
};

// The zones the client knows, by money type; it looks them up by these names.
const std::set<std::string> kXuZones = {"NhaTranh", "SanDinh", "VuongPhu", "SoLoXu"};
// Kept apart from the Xu names so that a zone cannot be given the other currency. The books take a
// pot's money type from its zone.
const std::set<std::string> kQuanZones = {"NhaTranhQuan", "SanDinhQuan", "VuongPhuQuan", "SoLoQuan"};

// Used for the rooms of a zone and for the tournament's room, so both obey the same limits. Equal
// turn times are allowed.
RoomTypeContent readRoomType(const Reader& r, const Node& n) {
  r.object(n, "a room type");
  RoomTypeContent t;
  t.title = r.text(n, "title");
  t.bet = r.number(n, "bet", 1, 100'000'000);
  t.tables = r.number(n, "tables", 1, 99);
  t.turnSeconds = r.number(n, "turnSeconds", 5, 120);
  t.quickTurnSeconds = r.number(n, "quickTurnSeconds", 5, 120);
  if (t.quickTurnSeconds > t.turnSeconds)
    r.fail(r.need(n, "quickTurnSeconds"), "\"quickTurnSeconds\" must not be longer than \"turnSeconds\"");
  t.rule411 = r.rule411(n);
  t.gaPot = r.flag(n, "gaPot", false);
  return t;
}

void readRoomGroups(const Reader& r, const Node& root, Content& c) {
  // Declared outside the loops, so a zone may appear once in the whole document and not merely
  // once in its group.
  std::set<std::string> zonesSeen, groupNames;
  for (const Node& group : r.array(r.need(root, "roomGroups"), "\"roomGroups\"", true)) {
    r.object(group, "a room group");
    const std::string name = r.text(group, "name");
    if (!groupNames.insert(name).second) r.fail(r.need(group, "name"), "room group \"" + name + "\" is named twice");
    const int seats = r.number(group, "seats", 2, 4);
    for (const Node& zn : r.array(r.need(group, "zones"), "\"zones\"", true)) {
      r.object(zn, "a zone");
      ZoneContent z;
      z.name = r.text(zn, "zone");
      z.caption = name;
      z.seats = seats;
      const Node& money = r.need(zn, "money");
      const std::string m = r.text(zn, "money");
      if (m != "Xu" && m != "Quan") r.fail(money, "\"money\" must be \"Xu\" or \"Quan\"");
      // The same 0 and 1 as kSilver and kGold in the books.
      z.moneyType = m == "Quan" ? 1 : 0;
      const auto& known = z.moneyType == 1 ? kQuanZones : kXuZones;
      if (!known.count(z.name)) {
        std::string list;
        for (const auto& k : known) list += (list.empty() ? "" : ", ") + k;
        r.fail(r.need(zn, "zone"), "the client knows no " + m + " zone \"" + z.name + "\" (it knows " + list + ")");
      }
      // Tested after the name is known to be valid, so a misspelt zone gets the message listing
      // the possible names.
      if (!zonesSeen.insert(z.name).second) r.fail(r.need(zn, "zone"), "zone \"" + z.name + "\" is listed twice");
      const auto& types = r.array(r.need(zn, "roomTypes"), "\"roomTypes\"", true);
      if (types.size() > 9) r.fail(r.need(zn, "roomTypes"), "a zone has at most 9 room types");
      for (const Node& t : types) z.roomTypes.push_back(readRoomType(r, t));
      c.zones.push_back(std::move(z));
    }
  }
}

void readTournament(const Reader& r, const Node& root, Content& c) {
  const Node& n = r.object(r.need(root, "tournament"), "\"tournament\"");
  TournamentContent& t = c.tournament;
  t.name = r.text(n, "name");
  t.fee = r.number(n, "fee", 0, 100'000'000);
  t.playersPerTable = r.number(n, "playersPerTable", 2, 4);
  t.rule411 = r.rule411(n);
  const Node& prizes = r.need(n, "prizes");
  for (const Node& p : r.array(prizes, "\"prizes\"", true)) t.prizes.push_back(static_cast<int>(r.integer(p, "prizes", 1, 1'000'000'000)));
  if (t.prizes.size() > 10) r.fail(prizes, "at most 10 prizes");
  // Prizes must not rise from one place to the next; equal ones may follow each other. The error
  // points at the prize itself rather than at the list.
  for (std::size_t i = 1; i < t.prizes.size(); ++i)
    if (t.prizes[i] > t.prizes[i - 1]) r.fail(prizes.items[i], "a prize is larger than the one for the place before it");
  // The fund is optional and is not stored: it is a cross-check that catches a prize edited
  // without the total.
  if (r.find(n, "fund")) {
    const int fund = r.number(n, "fund", 1, 2'000'000'000);
    if (fund != t.fund())
      r.fail(r.need(n, "fund"), "the prizes add up to " + std::to_string(t.fund()) + ", not to the fund of " +
                                    std::to_string(fund));
  }
  t.room = readRoomType(r, r.need(n, "room"));
  // The tournament's rule overrides the one in its room. A rule written there is still checked for
  // spelling, then replaced.
  t.room.rule411 = t.rule411;
  const Node& schedule = r.object(r.need(n, "schedule"), "\"schedule\"");
  t.utcOffsetMinutes = r.utcOffset(schedule);
  // Starting at -1 lets the first session open at 00:00. After that each must open no earlier than
  // the last one's awards end: after 12:30, which is 750, the next may open at 750.
  // TournamentContent::at() relies on this order.
  int previousEnd = -1;
  for (const Node& s : r.array(r.need(schedule, "daily"), "\"daily\"", true)) {
    r.object(s, "a session");
    SessionTime st;
    st.registrationOpens = r.clock(s, "registrationOpens");
    st.registrationCloses = r.clock(s, "registrationCloses");
    st.starts = r.clock(s, "starts");
    st.playEnds = r.clock(s, "playEnds");
    st.awardsEnd = r.clock(s, "awardsEnd");
    if (!(st.registrationOpens < st.registrationCloses && st.registrationCloses <= st.starts &&
          st.starts < st.playEnds && st.playEnds <= st.awardsEnd))
      r.fail(s, "a session must run registrationOpens < registrationCloses <= starts < playEnds <= awardsEnd");
    if (st.registrationOpens < previousEnd) r.fail(s, "a session begins before the one before it has ended");
    previousEnd = st.awardsEnd;
    t.sessions.push_back(st);
  }
  t.rulesText = r.text(n, "rulesText");
}

void readShop(const Reader& r, const Node& root, Content& c) {
  std::set<int> ids;
  // Unlike most lists here, the shop may be empty.
  for (const Node& n : r.array(r.need(root, "shop"), "\"shop\"")) {
    r.object(n, "a shop item");
    ShopItem item;
    item.id = r.number(n, "id", 1, 255);
    if (!ids.insert(item.id).second) r.fail(r.need(n, "id"), "shop item " + std::to_string(item.id) + " is listed twice");
    item.name = r.text(n, "name");
    item.price = r.number(n, "priceQuan", 1, 1'000'000'000);
    item.secondPrice = r.optNumber(n, "faceValueVnd", 0, 1'000'000'000, 0);
    const Node& kind = r.need(n, "kind");
    const std::string k = r.text(n, "kind");
    static const std::map<std::string, int> kinds = {
        {"Viettel", 1}, {"Mobifone", 3}, {"Vinaphone", 4}, {"Vietnamobile", 5}, {"goods", 2}};
    // The name in the document is turned into the number kept as itemType; a name outside the
    // table is refused.
    auto it = kinds.find(k);
    if (it == kinds.end()) r.fail(kind, "\"kind\" must be Viettel, Mobifone, Vinaphone, Vietnamobile or goods");
    item.itemType = it->second;
    item.imageUrl = r.text(n, "image");
    item.itemShort = r.optNumber(n, "stock", 0, 30000, 0);
    c.shop.push_back(std::move(item));
  }
}

void readTopUp(const Reader& r, const Node& root, Content& c) {
  const Node& n = r.object(r.need(root, "topUp"), "\"topUp\"");
  TopUpContent& t = c.topUp;
  for (const Node& p : r.array(r.need(n, "cardProviders"), "\"cardProviders\"", true)) {
    if (p.kind != Node::String || p.text.empty() || p.text.find(',') != std::string::npos)
      r.fail(p, "a card provider must be a text without commas");
    t.cardProviders.push_back(p.text);
  }
  for (const Node& v : r.array(r.need(n, "cardValuesVnd"), "\"cardValuesVnd\"", true))
    t.cardValues.push_back(static_cast<int>(r.integer(v, "cardValuesVnd", 1000, 10'000'000)));
  t.quanPerVnd = r.ratio(n, "quanPerVnd");
  t.xuPerVnd = r.ratio(n, "xuPerVnd");
  t.testCardsPerValue = r.optNumber(n, "testCardsPerValue", 0, 100, 0);
  std::set<int> packs;
  for (const Node& p : r.array(r.need(n, "store"), "\"store\"")) {
    r.object(p, "a store pack");
    StorePack pack{r.number(p, "quan", 1, 1'000'000'000), r.number(p, "priceVnd", 1, 1'000'000'000)};
    // Packs are told apart by their Quan, so two with the same amount are refused even when their
    // prices differ.
    if (!packs.insert(pack.quan).second) r.fail(p, "two store packs give " + std::to_string(pack.quan) + " Quan");
    t.store.push_back(pack);
  }
}

void readTexts(const Reader& r, const Node& root, Content& c) {
  std::set<std::string> codes;
  for (const Node& n : r.array(r.need(root, "giftCodes"), "\"giftCodes\"")) {
    r.object(n, "a gift code");
    GiftCodeContent g;
    g.code = r.text(n, "code");
    if (g.code.size() > 32) r.fail(r.need(n, "code"), "a gift code has at most 32 characters");
    // Codes are compared in upper case, so Tet and TET count as the same code, while the stored
    // code keeps the operator's spelling.
    std::string upper = g.code;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](unsigned char ch) { return std::toupper(ch); });
    if (!codes.insert(upper).second) r.fail(r.need(n, "code"), "gift code " + g.code + " is listed twice");
    g.silver = r.optNumber(n, "xu", 0, 1'000'000'000, 0);
    g.gold = r.optNumber(n, "quan", 0, 1'000'000'000, 0);
    if (g.silver == 0 && g.gold == 0) r.fail(n, "a gift code gives no Xu and no Quan");
    // Needs the offset that readTournament() has set; read earlier, codes would expire by the
    // default offset.
    g.expires = r.endOfDay(n, "expires", c.tournament.utcOffsetMinutes);
    c.giftCodes.push_back(std::move(g));
  }
  for (const Node& n : r.array(r.need(root, "welcomeMails"), "\"welcomeMails\"")) {
    r.object(n, "a mail");
    c.welcomeMails.push_back({r.text(n, "sender"), r.text(n, "title"), r.text(n, "body")});
  }
  for (const Node& n : r.array(r.need(root, "news"), "\"news\"")) {
    r.object(n, "a news item");
    NewsItem item;
    item.kind = r.optNumber(n, "kind", 0, 255, 1);
    item.title = r.text(n, "title");
    item.summary = r.text(n, "summary");
    item.body = r.text(n, "body");
    item.flag = r.flag(n, "pinned", false) ? 1 : 0;
    item.link = r.optText(n, "footer");
    c.news.push_back(std::move(item));
  }
  for (const Node& n : r.array(r.need(root, "events"), "\"events\"")) {
    r.object(n, "an event");
    c.events.push_back({r.optNumber(n, "kind", 0, 255, 1), r.text(n, "ticker"), r.optText(n, "detail")});
  }
  const Node& jackpot = r.object(r.need(root, "jackpot"), "\"jackpot\"");
  c.jackpotGuide = r.text(jackpot, "guide");
  c.jackpotStart = r.number(jackpot, "start", 0, 2'000'000'000);
  // Past wins may be left out, but an entry that is there must be complete.
  if (const Node* wins = r.find(jackpot, "pastWins")) {
    for (const Node& n : r.array(*wins, "\"pastWins\"")) {
      r.object(n, "a jackpot win");
      JackpotWin w;
      w.name = r.text(n, "name");
      w.crest = r.text(n, "crest");
      w.at = r.text(n, "at");
      w.amount = r.number(n, "amount", 1, 2'000'000'000);
      c.jackpotPastWins.push_back(std::move(w));
    }
  }
}

void readBots(const Reader& r, const Node& root, Content& c) {
  const Node& list = r.need(root, "bots");
  std::set<std::string> logins, names;
  std::set<int> avatars;
  for (const Node& n : r.array(list, "\"bots\"")) {
    r.object(n, "a bot");
    // Values in braces are evaluated from left to right, so a missing login is reported before a
    // missing name.
    BotContent b{r.text(n, "login"), r.text(n, "name"), r.number(n, "avatar", 1, 255)};
    if (b.login.size() > 16) r.fail(r.need(n, "login"), "a bot's login has at most 16 characters");
    if (!logins.insert(b.login).second) r.fail(r.need(n, "login"), "bot login " + b.login + " is used twice");
    if (!names.insert(b.name).second) r.fail(r.need(n, "name"), "bot name " + b.name + " is used twice");
    if (!avatars.insert(b.avatar).second)
      r.fail(r.need(n, "avatar"), "avatar " + std::to_string(b.avatar) + " is given to two bots");
    c.bots.push_back(std::move(b));
  }
  // A table seats up to three bots beside one person, each with a name of its own.
  if (c.bots.size() < 3) r.fail(list, "at least 3 bots are needed");
}

}  // namespace

int TournamentContent::fund() const {
  // Summed in 64 bits: ten prizes of 1,000,000,000 would overflow an int. The result is capped to
  // fit one.
  std::int64_t sum = 0;
  for (int p : prizes) sum += p;
  return static_cast<int>(std::min<std::int64_t>(sum, 2'000'000'000));
}

// Returns the tournament that is running or comes next, meaning the first one whose awards have
// not ended. It is worked out afresh from the schedule at each call, so the caller's clock alone
// decides.
Tournament TournamentContent::at(std::int64_t now) const {
  auto make = [this](std::int64_t regOpen, std::int64_t regClose, std::int64_t starts, std::int64_t playEnds,
                     std::int64_t ends) {
    Tournament t;
    t.regOpen = regOpen;
    t.regClose = regClose;
    t.starts = starts;
    t.playEnds = playEnds;
    t.ends = ends;
    t.id = t.starts / 60;  // one tournament per starting minute
    t.name = name;
    t.fee = fee;
    t.prizes = prizes;
    t.prize = fund();
    t.playersPerTable = playersPerTable;
    t.rule411 = rule411;
    t.sessionsPerDay = static_cast<int>(sessions.size());
    return t;
  };
  // A one-off takes precedence over the daily schedule until its awards end; after that it is
  // ignored without having to be removed.
  if (oneOff && now < oneOff->ends)
    return make(oneOff->regOpen, oneOff->regClose, oneOff->starts, oneOff->playEnds, oneOff->ends);
  const std::int64_t offset = utcOffsetMinutes * 60LL;
  const std::int64_t local = now + offset;
  // Rounds down for times before 1970 as well, where plain division would round towards zero: a
  // local time of -1 gives day -1, not day 0.
  const std::int64_t day = (local >= 0 ? local : local - 86399) / 86400;
  // Tomorrow is needed once today's last session is over. Days and sessions both run in rising
  // order, so the first one not yet ended is the nearest.
  for (std::int64_t d = day - 1; d <= day + 1; ++d) {
    for (const SessionTime& s : sessions) {
      // Local midnight expressed in UTC: with an offset of 25200 seconds, day 1 begins at 86400 -
      // 25200 = 61200.
      const std::int64_t midnight = d * 86400 - offset;
      const std::int64_t ends = midnight + s.awardsEnd * 60LL;
      // A session is over at the very second its awards end, and the next one is returned from
      // then on.
      if (ends <= now) continue;
      return make(midnight + s.registrationOpens * 60LL, midnight + s.registrationCloses * 60LL,
                  midnight + s.starts * 60LL, midnight + s.playEnds * 60LL, ends);
    }
  }
  return {};  // unreachable with at least one session a day
}

// Replaces any earlier one-off. Opened at 1000 with 60 seconds of registration, it closes at 1060,
// starts at 1065, ends play at 1665 and awards at 1785.
void TournamentContent::openNow(std::int64_t now, int registrationSeconds) {
  OneOff o;
  o.regOpen = now;
  o.regClose = now + registrationSeconds;
  o.starts = o.regClose + 5;
  o.playEnds = o.starts + 600;
  o.ends = o.playEnds + 120;
  oneOff = o;
}

// The pointer leads into zones, so it holds only while that list is unchanged; an unknown name
// gives null.
const ZoneContent* Content::zone(std::string_view name) const {
  for (const auto& z : zones)
    if (z.name == name) return &z;
  return nullptr;
}

double TopUpContent::storeXu(int packQuan) const {
  // Goes from Quan back to the price in VND and from there to Xu, rounding down. At 0.5 Quan and
  // 10 Xu per VND, a pack of 100 Quan is 200 VND or 2000 Xu. A zero Quan rate gives 0 instead of
  // dividing by it.
  return quanPerVnd <= 0 ? 0 : std::floor(packQuan / quanPerVnd * xuPerVnd);
}

namespace {

// Joins one number per pack with commas, in the order of the store list. The three lists below
// therefore match by position: the second price belongs to the second pack. Amounts are cast to
// whole numbers so that Xu, a double, prints without decimals.
template <typename Field>
std::string packList(const std::vector<StorePack>& packs, Field field) {
  std::string out;
  for (const auto& pack : packs) {
    if (!out.empty()) out += ',';
    out += std::to_string(static_cast<long long>(field(pack)));
  }
  return out;
}

}  // namespace

std::string Content::storeSuffixes() const {
  return packList(topUp.store, [](const StorePack& p) { return p.quan; });
}

std::string Content::storePrices() const {
  return packList(topUp.store, [](const StorePack& p) { return p.priceVnd; });
}

std::string Content::storeXu() const {
  return packList(topUp.store, [this](const StorePack& p) { return topUp.storeXu(p.quan); });
}

Content parseContent(std::string_view text, const std::string& source) {
  LineStream stream(text);
  TreeBuilder builder(stream);
  rapidjson::Reader reader;
  // Comments and trailing commas are allowed because people edit the document by hand. The
  // iterative parser keeps its state on the heap, so deep nesting does not use up the call stack.
  constexpr unsigned kFlags = rapidjson::kParseCommentsFlag | rapidjson::kParseTrailingCommasFlag |
                              rapidjson::kParseIterativeFlag;
  if (!reader.Parse<kFlags>(stream, builder))
    throw ContentError(source, stream.line(), rapidjson::GetParseError_En(reader.GetParseErrorCode()));
  Reader r(source);
  // The tree belongs to the builder, and the nodes used below are references into it, so the
  // builder must live until the content has been filled.
  const Node& root = r.object(builder.root, "the content");
  Content c;
  // The schedule's offset comes first: gift codes expire at the end of a day in that time.
  readTournament(r, root, c);
  readRoomGroups(r, root, c);
  readShop(r, root, c);
  readTopUp(r, root, c);
  readTexts(r, root, c);
  readBots(r, root, c);
  // Optional: a document from before match records keeps them for the default time.
  if (const Node* records = r.find(root, "matchRecords")) {
    r.object(*records, "\"matchRecords\"");
    // The default already in the content is passed as the fallback, so an empty object changes
    // nothing either.
    c.matchKeepDays = r.optNumber(*records, "keepDays", 0, 3650, c.matchKeepDays);
  }
  return c;
}

std::string_view defaultContentText() { return {kDefaultContent, kDefaultContentSize}; }

const Content& defaultContent() {
  // Parsed on the first call and shared afterwards; the language makes this initialisation safe
  // between threads. If parsing throws, the next call tries again.
  static const Content content = parseContent(defaultContentText(), "resources/content.json");
  return content;
}

Content loadContent(const std::string& dataDir) {
  const std::string path = dataDir + "/content.json";
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    // First start: the operator edits this copy from now on.
    std::filesystem::create_directories(dataDir, ec);
    // Written under another name and then renamed, so that a start cut short does not leave half a
    // document as content.json. The inner block closes the stream before the rename.
    const std::string temp = path + ".new";
    {
      std::ofstream out(temp, std::ios::binary | std::ios::trunc);
      out.write(kDefaultContent, static_cast<std::streamsize>(kDefaultContentSize));
      if (!out) throw ContentError(path, 0, "cannot write the default content");
    }
    std::filesystem::rename(temp, path);
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ContentError(path, 0, "cannot read the file");
  std::ostringstream text;
  text << in.rdbuf();
  if (text.str().size() > 4 * 1024 * 1024) throw ContentError(path, 0, "the file is larger than 4 MiB");
  // A freshly written default takes the same path as an edited file, and errors name the
  // operator's copy.
  return parseContent(text.str(), path);
}

}  // namespace velmora::server
