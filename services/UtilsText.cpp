// Texts, appellations, formatting, time, strings, validation and zone queries.

#include <sys/time.h>

#include <openssl/evp.h>
#include <pugixml.hpp>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <sstream>

#include "platform/engine/Plist.h"
#include "services/Utils.h"

namespace {

// The static lives inside the function, so it is built on first use whatever the start-up order.
// An empty hook means the real clock.
std::function<double()>& clockHook() {
    static std::function<double()> hook;
    return hook;
}

double nowSeconds() {
    if (clockHook()) return clockHook()();
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration<double>(now).count();
}

// Thresholds and colours of the 19 titles; the names come from "lang/level.xml".
struct AppellationStep {
    int32_t level;
    Rgb color;
};
// Levels must stay in ascending order, since getAppellationByLevel() stops at the first one above
// the player's. Position matters too: entry i takes its name from the key "level_i".
constexpr AppellationStep kAppellations[19] = {
    {1, {200, 0, 0}},    {2, {255, 0, 0}},     {3, {255, 0, 60}},    {4, {255, 0, 120}},
    {5, {255, 0, 180}},  {6, {255, 0, 240}},   {7, {210, 0, 255}},   {8, {0, 200, 255}},
    {9, {0, 255, 255}},  {10, {0, 255, 200}},  {13, {0, 255, 140}},  {18, {0, 255, 80}},
    {28, {0, 255, 20}},  {40, {30, 255, 0}},   {53, {80, 255, 0}},   {70, {130, 255, 0}},
    {162, {80, 255, 0}}, {287, {225, 255, 0}}, {662, {255, 225, 0}},
};

bool isAsciiAlnum(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Accepts 6 to 16 ASCII letters and digits, counted in bytes. An accented letter in UTF-8 is made
// of bytes above 127 and is refused.
bool isLoginText(const std::string& text) {
    if (text.size() < 6 || text.size() > 16) return false;
    for (unsigned char c : text)
        if (!isAsciiAlnum(c)) return false;
    return true;
}

}  // namespace

// ---- Text tables -----------------------------------------------------------------------------

std::unordered_map<std::string, std::string> parseTextTable(std::string_view data) {
    // Oversized or malformed data gives an empty table rather than an error.
    std::unordered_map<std::string, std::string> table;
    // Only the top dictionary is walked, so depth costs nothing; size is bounded like any plist.
    if (data.size() > velmora::engine::kMaxPlistBytes) return table;
    pugi::xml_document doc;
    if (!doc.load_buffer(data.data(), data.size())) return table;
    // Accepts a dictionary inside a plist element or one standing as the root.
    pugi::xml_node dict = doc.child("plist").child("dict");
    if (!dict) dict = doc.child("dict");
    for (pugi::xml_node key = dict.child("key"); key; key = key.next_sibling("key")) {
        // The value is whatever node follows the key directly; pugixml drops whitespace-only text
        // by default, so line breaks between the two do not get in the way. When a key appears
        // twice, the later value wins.
        pugi::xml_node value = key.next_sibling();
        if (!value) break;
        const std::string kind = value.name();
        // Plist booleans are empty elements whose tag is the value, so the tag name is stored as
        // the text.
        if (kind == "true" || kind == "false")
            table[key.text().get()] = kind;
        else
            table[key.text().get()] = value.text().get();
    }
    return table;
}

// An unknown key yields an empty text, and the lookup also adds that empty entry to language_.
std::string Utils::getStringForKey(const std::string& key) { return language_[key]; }

void Utils::addViLangFromData(const std::string& data) {
    // Merges over what is there: equal keys are overwritten and the others stay. loadLanguage()
    // replaces the whole table, so additions have to come after it.
    for (auto& [key, text] : parseTextTable(data)) language_[key] = std::move(text);
}

void Utils::loadLanguage() { language_ = readTextTable("lang/vi.xml"); }

std::string Utils::getStringFromTable(const std::string& file, const std::string& key) {
    auto it = textTables_.find(file);
    // Each file is read on first request and then served from memory. An empty result is kept as
    // well, so the file is not tried again.
    if (it == textTables_.end()) it = textTables_.emplace(file, readTextTable(file)).first;
    const auto found = it->second.find(key);
    return found == it->second.end() ? std::string() : found->second;
}

// ---- Appellations -------------------------------------------------------------------------------

void Utils::createAppellations() {
    const auto names = readTextTable("lang/level.xml");
    // Clearing first lets a repeated call rebuild the list instead of doubling it.
    appellations_.clear();
    for (int i = 0; i < 19; ++i) {
        AppellationData a;
        a.level = kAppellations[i].level;
        a.color = kAppellations[i].color;
        // A title missing from the file keeps an empty name but still takes its place, so the
        // level steps stay complete.
        if (auto it = names.find("level_" + std::to_string(i)); it != names.end()) a.name = it->second;
        appellations_.push_back(std::move(a));
    }
}

// Finds the last step whose level is not above the player's. Level 12 passes the steps 1 to 10,
// stops at 13 with i = 10 and returns entry 9, the title of level 10. Levels of 662 and more get
// the last title, zero and below the first.
AppellationData Utils::getAppellationByLevel(int32_t level) const {
    if (appellations_.empty()) return {};
    if (level <= 0) return appellations_.front();
    std::size_t i = 0;
    while (i < appellations_.size() && level >= appellations_[i].level) ++i;
    return appellations_[i == 0 ? 0 : i - 1];
}

// ---- Formatting and time --------------------------------------------------------------------------

std::string Utils::formatMoneyWithComma(double amount) {
    // Large enough for the longest double, which has 309 digits before the point.
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.6f", amount);
    std::string text = buf;
    // Decimals are cut, not rounded to a whole number: 1234567.89 becomes "1234567", and the loop
    // below makes it "1.234.567".
    if (const auto dot = text.rfind('.'); dot != std::string::npos) text.erase(dot);
    const std::size_t first = text[0] == '-' ? 1 : 0;
    // Works from the right, so earlier insertions do not shift the places still to come. Counting
    // from after the sign keeps "-123" from turning into "-.123".
    for (std::size_t i = text.size(); i > first + 3; i -= 3) text.insert(i - 3, 1, '.');
    return text;
}

std::string Utils::getCountTimeStringBySecs(double seconds, const std::string& /*format*/) {
    // The negated test also sends NaN here.
    if (!(seconds > 0)) return "00:00:00";
    // Far beyond any countdown; keeps the conversion defined.
    const long long s = static_cast<long long>(std::min(seconds, 1e15));
    char buf[64];
    // 3661.9 seconds give "01:01:01". Hours are not wrapped into days, so 360000 seconds give
    // "100:00:00".
    std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", s / 3600, (s % 3600) / 60, s % 60);
    return buf;
}

std::string Utils::getSystemTimeStringBySecs(double seconds, const std::string& format) {
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1e15) return {};
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    if (!localtime_r(&t, &local)) return {};
    char buf[80];
    // strftime returns 0 when the text does not fit the buffer, and the result is then empty.
    const std::size_t n = std::strftime(buf, sizeof buf, format.c_str(), &local);
    return std::string(buf, n);
}

// Without a configured offset, the server time is shifted to the device's clock and shown in the
// device's time zone. With one, it is shown as the server's own wall clock.
std::string Utils::getServerTimeStringBySecs(double serverSeconds, const std::string& format) const {
    if (!gameConfig.utcOffsetMinutes) return getSystemTimeStringBySecs(serverSeconds + getServerTimeOffset(), format);
    if (!std::isfinite(serverSeconds) || std::fabs(serverSeconds) > 1e15) return {};
    // The offset is added by hand and gmtime_r used below, so the device's time zone has no say:
    // with 420 minutes, server second 0 reads 07:00.
    const std::time_t t = static_cast<std::time_t>(serverSeconds + *gameConfig.utcOffsetMinutes * 60.0);
    std::tm zone{};
    if (!gmtime_r(&t, &zone)) return {};
    char buf[80];
    const std::size_t n = std::strftime(buf, sizeof buf, format.c_str(), &zone);
    return std::string(buf, n);
}

std::string Utils::serverZoneName() const {
    if (!gameConfig.utcOffsetMinutes) return {};
    const int32_t minutes = *gameConfig.utcOffsetMinutes;
    // The sign is printed apart from the digits: -330 gives "UTC-05:30", while dividing the
    // negative number would put a minus before the minutes too.
    const int32_t whole = minutes < 0 ? -minutes : minutes;
    char buf[16];
    std::snprintf(buf, sizeof buf, "UTC%c%02d:%02d", minutes < 0 ? '-' : '+', whole / 60, whole % 60);
    return buf;
}

double Utils::getCurrentSystemTimeInSecs() { return std::floor(nowSeconds()); }

std::string Utils::getCurrentSystemTimeString() {
    // The clock is read once, so both parts belong to the same instant. Microseconds are not
    // zero-padded: 12.0625 gives "12 62500".
    const double now = nowSeconds();
    const double whole = std::floor(now);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%lld %d", static_cast<long long>(whole),
                  static_cast<int>((now - whole) * 1e6));
    return buf;
}

// The hook is shared by the whole process; passing an empty function brings the real clock back.
void Utils::setClockForTesting(std::function<double()> clock) { clockHook() = std::move(clock); }

void Utils::setServerTime(double serverSeconds) {
    serverTime_ = serverSeconds;
    // Device time minus server time: with the device at 1005 and the server at 1000 the offset is
    // 5, to be added to a server time to get the device's.
    serverTimeOffset_ = getCurrentSystemTimeInSecs() - serverSeconds;
}

// ---- Strings -----------------------------------------------------------------------------------------

std::string Utils::replaceString(std::string text, const std::string& pattern, const std::string& replacement) {
    // An empty pattern matches at every position, and the loop would not end.
    if (pattern.empty()) return text;
    std::size_t pos = 0;
    while ((pos = text.find(pattern, pos)) != std::string::npos) {
        text.replace(pos, pattern.size(), replacement);
        // Continues after the inserted text, so a replacement that contains the pattern, such as
        // "a" by "aa", is not replaced again.
        pos += replacement.size();
    }
    return text;
}

// Appends to out without clearing it. Empty pieces in the middle are kept but one at the end is
// not: "a,,b," gives "a", "" and "b". An empty text adds nothing.
void Utils::split(const std::string& text, char delimiter, std::vector<std::string>& out) {
    std::istringstream in(text);
    for (std::string piece; std::getline(in, piece, delimiter);) out.push_back(piece);
}

// Strips spaces only; tabs and line breaks stay.
std::string Utils::trim(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

// ---- Validation ------------------------------------------------------------------------------------------

bool Utils::isUsernameValid(const std::string& text) { return isLoginText(text); }
bool Utils::isPasswordValid(const std::string& text) { return isLoginText(text); }
bool Utils::isDisplayNameValid(const std::string& text) { return isLoginText(text); }

bool Utils::isEmailValid(const std::string& text) {
    for (unsigned char c : text)
        if (!isAsciiAlnum(c) && c != '@' && c != '_' && c != '-' && c != '.') return false;
    return true;
}

// ---- Platform and zones --------------------------------------------------------------------------------------

void Utils::setPmEByLogin(bool allowed) {
    // Can only take the permission away: once a flag is false, a later call with true does not
    // bring it back.
    gameConfig.pmE = gameConfig.pmE && allowed;
    gameConfig.pmEIOS = gameConfig.pmEIOS && allowed;
}

bool Utils::isSoloGame() const { return currentZoneName_.compare(0, 4, "SoLo") == 0 && currentZoneName_.size() >= 4; }

bool Utils::isTourGame() const { return currentZoneName_ == "AutoTourQVX"; }

// A position outside the table gives an empty record, and loginZoneByIndex() takes its empty name
// as "no such zone".
ZoneData Utils::getZoneByIndex(int32_t group, int32_t index) const {
    if (group < 0 || index < 0 || static_cast<std::size_t>(group) >= zoneTable_.size()) return {};
    const auto& zones = zoneTable_[group];
    if (static_cast<std::size_t>(index) >= zones.size()) return {};
    return zones[index];
}

ZoneData Utils::getCurrentZone() const {
    for (const auto& group : zoneTable_)
        for (const auto& zone : group)
            if (zone.name == currentZoneName_) return zone;
    return {};
}

// Searches the current money group only. The code is group * 10 + position, so position 3 in group
// 2 gives 23; codes stay distinct only while a group holds at most ten zones. saveResumePoint()
// relies on -1 for "not found".
int32_t Utils::getCurrentZoneIndex() const {
    if (currentMoneyGroup_ < 0 || static_cast<std::size_t>(currentMoneyGroup_) >= zoneTable_.size()) return -1;
    const auto& zones = zoneTable_[currentMoneyGroup_];
    for (std::size_t i = 0; i < zones.size(); ++i)
        if (zones[i].name == currentZoneName_) return currentMoneyGroup_ * 10 + static_cast<int32_t>(i);
    return -1;
}

// ---- Digest ----------------------------------------------------------------------------------------------------

std::string Utils::md5Hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    // A failed digest gives an empty string, the same value that stands for no password.
    if (EVP_Digest(text.data(), text.size(), digest, &len, EVP_md5(), nullptr) != 1) return {};
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < len; ++i) {
        // High half first, so byte 0x0f becomes "0f" and an MD5 digest has 32 characters.
        out.push_back(hex[digest[i] >> 4]);
        out.push_back(hex[digest[i] & 15]);
    }
    return out;
}
