/*
 * Turns the events of a card table into lines of text and sends each as an HTTP GET, with the line
 * as part of the URL. The user and room parts are prepared once and put before each line, so they
 * have to be set before the events they describe. Names are escaped when they enter a part; the
 * finished line then gets a second, milder pass that leaves those escapes alone.
 */
#include "table/GameLogger.h"

#include "net/SFSRequest.h"

#include <span>

namespace {

constexpr int32_t kLogTag = 3;

std::string num(int64_t v) { return std::to_string(v); }

// A comma follows every byte, the last one included: 1 and 12 give "1,12,".
void appendBytes(std::string& out, std::span<const uint8_t> bytes) {
    for (uint8_t b : bytes) out += std::to_string(b) + ",";
}

// Every byte that keep() refuses becomes %XX.
template <class Keep>
std::string percentEncode(const std::string& text, Keep keep) {
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    // The unsigned type keeps bytes above 127 positive, so the shift below stays within the 16
    // digits. A multi-byte character becomes one escape per byte.
    for (unsigned char c : text) {
        if (keep(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

}  // namespace

// Escapes the percent sign as well, so "a%b" becomes "a%25b" and a name cannot pass for an escape.
// Meant for single values, before they are joined into a line.
std::string GameLogger::encode(const std::string& text) {
    return percentEncode(text, [](unsigned char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
               c == '.' || c == '~';
    });
}

void GameLogger::setUser(const UserData& user) {
    userPart_ = "%20Player: " + encode(user.userName) + " - " + num(user.userId);
}

void GameLogger::setRoom(bool isQuan, int64_t bet, const std::string& tableName) {
    roomPart_ = "%20Phong: " + num(bet) + (isQuan ? " Quan" : " Xu") + " - Ban " + encode(tableName);
}

// The fixed parts still hold plain spaces; an HTTP client refuses a URL with them, so they and
// the other bytes a URL may not carry go percent-encoded. Existing escapes stay as they are.
std::string GameLogger::urlSafe(const std::string& line) {
    // The percent sign passes here, otherwise "%20" would become "%2520". '#' must not pass: it
    // would start the URL's fragment, and the rest of the line would not reach the server.
    return percentEncode(line, [](unsigned char c) {
        return c > 0x20 && c < 0x7F && c != '"' && c != '<' && c != '>' && c != '\\' && c != '^' && c != '{' &&
               c != '|' && c != '}' && c != '#';
    });
}

void GameLogger::log(const std::string& text) {
    // Lines logged while disabled, or with no request object, are dropped and not kept for later.
    if (!enabled_) return;
    if (auto* request = SFSRequest::getSingletonPtr())
        request->RequestHttpGet(host_ + urlSafe(userPart_ + roomPart_ + text), kLogTag);
}

// The groups come in a fixed order and each label is written even if its group is empty, so the
// layout of the line does not change.
std::string GameLogger::cardHandToString(const CardHandData& hand) {
    std::string out = "%20BaiTrenTay:";
    out += "%20ThienKhai:";
    appendBytes(out, hand.thienKhai);
    out += "%20Chan:";
    appendBytes(out, hand.chan);
    out += "%20BaDau:";
    appendBytes(out, hand.baDau);
    out += "%20Ca:";
    appendBytes(out, hand.ca);
    out += "%20Que:";
    appendBytes(out, hand.que);
    return out;
}

void GameLogger::logUserBash(const BashData& d) {
    std::string line = "%20DanhBai: " + num(d.sfsId) + " danh " + num(d.card) + "%20Chuyen luot:" + num(d.nextSfsId);
    // The optional notes appear only when the flag is set; a missing note means no.
    if (d.canPenet) line += "%20Co the Chiu";
    if (d.canPenetWin) line += "%20Co the Chiu U";
    log(line + cardHandToString(d.hand));
}

void GameLogger::logUserBashBack(const BashBackData& d) {
    std::string line = "%20TraCua: " + num(d.sfsId) + " danh " + num(d.card) + " cho " + num(d.targetSfsId) +
                       "%20Chuyen luot:" + num(d.nextSfsId);
    if (d.canPenet) line += "%20Co the Chiu";
    if (d.canPenetWin) line += "%20Co the Chiu U";
    log(line + cardHandToString(d.hand));
}

void GameLogger::logUserForward(const ForwardData& d) {
    log("%20DuoiBai: " + num(d.sfsId) + " duoi " + "%20Chuyen luot:" + num(d.nextSfsId));
}

void GameLogger::logUserHold(const HoldData& d) {
    log("%20AnBai: " + num(d.sfsId) + " lay " + num(d.handCard) + " an " + num(d.tableCard) + "%20Chuyen luot:" +
        num(d.nextSfsId) + cardHandToString(d.hand));
}

void GameLogger::logUserPenet(const PenetData& d) {
    log("%20Chiu: " + num(d.sfsId) + " chiu " + num(d.card) + cardHandToString(d.hand));
}

void GameLogger::logUserPick(const PickData& d) {
    std::string line = "%20Boc: " + num(d.sfsId) + " boc " + num(d.card) + "%20Chuyen luot:" + num(d.nextSfsId);
    if (d.canPenet) line += "%20Co the Chiu";
    if (d.canWin) line += "%20Co the U";
    // Unlike the discard lines, this one goes out without the player's hand.
    log(line);
}

void GameLogger::logEndMatch(const EndMatchData& d) { log("%20HetVan: " + num(d.winnerSfsId) + " thang"); }

void GameLogger::logEndMatchTie() { log("%20HetVan: Hoa`"); }
