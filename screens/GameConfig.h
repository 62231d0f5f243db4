#pragma once
// The remote game configuration document ("/qmv.txt"), as the client keeps it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct GameConfig {
    bool pmE = false;
    bool pmEIOS = false;
    bool updatenow = false;
    bool invite = false;
    int32_t port = 0;
    int32_t websocket = 0;
    int32_t version = 0;
    int32_t versionIOS = 0;  // also the protocol revision of player records
    std::string name;
    std::string host;
    std::string ip_rs;
    std::string phone;  // non-empty once a document was loaded
    std::string smsVT;
    std::string smsVNPVMS;
    std::string smsKH;
    std::string smsMK;
    std::string fb;
    std::string a;
    std::string i;
    std::string inapp;
    // Optional keys: a document without them means packets in the clear, as before.
    bool encryption = false;  // "encryption": the game server wants encrypted packets
    int32_t httpsPort = 0;    // "httpsPort": its key exchange's port; 0 for the usual one
    // "inappPrices", "inappXu": per "inapp" pack, in its order, the price in VNĐ and the Xu it
    // credits bought as Xu; empty when the server does not say.
    std::string inappPrices;
    std::string inappXu;
    // "utcOffset": the minutes east of UTC the server's times are given in; unset, the
    // device's own zone is used.
    std::optional<int32_t> utcOffsetMinutes;
    // "MATCH_RECORDS": "1" when the same server gives kept matches by their share code.
    bool matchRecords = false;

    bool operator==(const GameConfig&) const = default;

    // The real document is under a kilobyte; anything far larger is not one.
    static constexpr std::size_t kMaxBytes = 64 * 1024;

    // The document text, read against the application's version name. Empty on any failure:
    // an empty body, one over kMaxBytes or nested too deep, not a JSON object, a missing key, or a number or text of the wrong type.
    // With `why`, a failure says what was wrong, for the log.
    static std::optional<GameConfig> parse(std::string_view body, std::string_view versionName,
                                           std::string* why = nullptr);

    // The integer after the last "." of the version name (the whole name without one);
    // leading decimal digits only, 0 when there are none.
    static int32_t buildNumber(std::string_view versionName);

    bool isLoaded() const { return !phone.empty(); }
    bool shouldUpdate(int32_t build) const { return updatenow && build < version - 1; }
};
