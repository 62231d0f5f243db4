#include "screens/GameConfig.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <string>

#include <rapidjson/document.h>

#include "net/JsonDocument.h"

namespace {

// Tested in this order; the first missing one fails the document.
constexpr const char* kKeys[] = {"pmE", "pmEIOS", "name", "host", "port", "websocket", "version",
                                 "versionIOS", "ip_rs", "phone", "smsVT", "smsVNPVMS", "smsKH",
                                 "smsMK", "fb", "a", "i", "updatenow", "inapp", "invite"};

// Anything but a JSON true counts as false, including 1 and "true", so a flag of the wrong type
// doesn't fail the document.
bool readFlag(const rapidjson::Value& doc, const char* key) { return doc[key].IsTrue(); }

// Accepts only integers that fit in 32 bits; 3.0 or "3" is refused and leaves the output
// unchanged.
bool readInt(const rapidjson::Value& doc, const char* key, int32_t& out) {
    const auto& v = doc[key];
    if (!v.IsInt()) return false;
    out = v.GetInt();
    return true;
}

bool readText(const rapidjson::Value& doc, const char* key, std::string& out) {
    const auto& v = doc[key];
    if (!v.IsString()) return false;
    // Passing the length keeps text after an embedded NUL, which a plain C string copy would drop.
    out.assign(v.GetString(), v.GetStringLength());
    return true;
}

}  // namespace

int32_t GameConfig::buildNumber(std::string_view versionName) {
    const auto dot = versionName.rfind('.');
    // Copied because strtol needs a terminated string and a view may not have one. "2.1.45" gives
    // "45"; a name ending in a dot gives an empty tail and so 0.
    const std::string tail(dot == std::string_view::npos ? versionName : versionName.substr(dot + 1));
    const long value = std::strtol(tail.c_str(), nullptr, 10);
    // Clamps where long is 64 bits wide: a tail of 3000000000 becomes INT32_MAX instead of
    // wrapping to a negative build.
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

std::optional<GameConfig> GameConfig::parse(std::string_view body, std::string_view versionName, std::string* why) {
    auto fail = [why](std::string reason) -> std::optional<GameConfig> {
        if (why) *why = std::move(reason);
        return std::nullopt;
    };
    if (body.empty()) return fail("empty document");
    if (body.size() > kMaxBytes) return fail("over " + std::to_string(kMaxBytes / 1024) + " KB");
    if (!json_document::withinDepth(body)) return fail("nested too deep");
    rapidjson::Document doc;
    if (!json_document::parse(body, doc, kMaxBytes)) return fail("not JSON");
    if (!doc.IsObject()) return fail("not a JSON object");
    for (const char* key : kKeys)
        if (!doc.HasMember(key)) return fail(std::string("no key \"") + key + "\"");

    GameConfig c;
    c.pmE = readFlag(doc, "pmE");
    c.pmEIOS = readFlag(doc, "pmEIOS");
    c.updatenow = readFlag(doc, "updatenow");
    c.invite = readFlag(doc, "invite");
    const bool ok = readInt(doc, "port", c.port) && readInt(doc, "websocket", c.websocket) &&
                    readInt(doc, "version", c.version) && readInt(doc, "versionIOS", c.versionIOS) &&
                    readText(doc, "name", c.name) && readText(doc, "host", c.host) &&
                    readText(doc, "ip_rs", c.ip_rs) && readText(doc, "phone", c.phone) &&
                    readText(doc, "smsVT", c.smsVT) && readText(doc, "smsVNPVMS", c.smsVNPVMS) &&
                    readText(doc, "smsKH", c.smsKH) && readText(doc, "smsMK", c.smsMK) &&
                    readText(doc, "fb", c.fb) && readText(doc, "a", c.a) && readText(doc, "i", c.i) &&
                    readText(doc, "inapp", c.inapp);
    if (!ok) return fail("a number or text of the wrong type");
    c.encryption = doc.HasMember("encryption") && readFlag(doc, "encryption");
    if (doc.HasMember("httpsPort") && (!readInt(doc, "httpsPort", c.httpsPort) || c.httpsPort < 0 || c.httpsPort > 65535))
        return fail("\"httpsPort\" is not a port");
    for (const auto& [key, field] : {std::pair{"inappPrices", &c.inappPrices}, std::pair{"inappXu", &c.inappXu}})
        if (doc.HasMember(key) && !readText(doc, key, *field)) return fail(std::string("\"") + key + "\" is not a text");
    // A switch for one more feature: anything but "1" leaves it off rather than the game unplayable.
    if (std::string offered; doc.HasMember("MATCH_RECORDS") && readText(doc, "MATCH_RECORDS", offered))
        c.matchRecords = offered == "1";
    if (doc.HasMember("utcOffset")) {
        int32_t minutes = 0;
        // Real zones lie between UTC-12 and UTC+14.
        if (!readInt(doc, "utcOffset", minutes) || minutes < -12 * 60 || minutes > 14 * 60)
            return fail("\"utcOffset\" is not a zone's minutes");
        c.utcOffsetMinutes = minutes;
    }

    // Payments stay on only for builds older than the thresholds.
    const int32_t build = buildNumber(versionName);
    c.pmE = c.pmE && build < c.version;
    c.pmEIOS = c.pmEIOS && build < c.versionIOS;
    return c;
}
