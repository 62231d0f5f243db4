/*
 * Turns the popup event's JSON text into a DynamicConfig without reporting errors. Members are
 * read only when they are JSON strings; others leave the field at its default, and unreadable text
 * leaves nearly all of them so. The log address is settled last, so it can fall back to the
 * caller's default.
 */
#include "net/DynamicConfig.h"

#include <climits>
#include <cstdlib>

#include <rapidjson/document.h>

#include "net/JsonDocument.h"

namespace {

// The pointer leads into the document and is valid only while that document lives unchanged. A
// missing member and one of another type both give null.
const rapidjson::Value* text(const rapidjson::Value& obj, const char* key) {
    auto it = obj.FindMember(key);
    if (it == obj.MemberEnd() || !it->value.IsString()) return nullptr;
    return &it->value;
}

std::string str(const rapidjson::Value& v) { return std::string(v.GetString(), v.GetStringLength()); }

bool isOne(const rapidjson::Value& obj, const char* key) {
    const auto* v = text(obj, key);
    // Only the string "1" counts; the number 1, "true" and "01" all read as false.
    return v && str(*v) == "1";
}

void readText(const rapidjson::Value& obj, const char* key, std::string& out) {
    // A missing member leaves out as it was, but an empty string overwrites it.
    if (const auto* v = text(obj, key)) out = str(*v);
}

// Every piece, an empty one between two commas too; a trailing comma adds nothing.
std::vector<std::string> splitAtCommas(const std::string& s) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // "10,,20," gives "10", an empty piece and "20": after the last comma start equals the size
    // and the loop ends. Empty text gives no pieces.
    while (start < s.size()) {
        const auto comma = s.find(',', start);
        if (comma == std::string::npos) {
            out.push_back(s.substr(start));
            break;
        }
        out.push_back(s.substr(start, comma - start));
        start = comma + 1;
    }
    return out;
}

std::string memberText(const rapidjson::Value& obj, const char* key) {
    const auto* v = text(obj, key);
    return v ? str(*v) : std::string();
}

}  // namespace

std::string DynamicConfig::defaultLogUrl(std::string_view host) {
    return "http://" + std::string(host) + ":8899/qvx/client-log?data=";
}

DynamicConfig DynamicConfig::parse(std::string_view json, std::string_view defaultLogUrl) {
    DynamicConfig c;
    rapidjson::Document doc;
    if (json_document::parse(json, doc, kMaxBytes) && doc.IsObject()) {
        c.kich = isOne(doc, "KICH");
        c.popup = isOne(doc, "POPUP");
        c.clientLog = isOne(doc, "CLIENT_LOG");
        c.ads = isOne(doc, "ADS");
        c.isActive = isOne(doc, "ISACTIVE");
        c.matchRecords = isOne(doc, "MATCH_RECORDS");
        readText(doc, "CLIENT_LOG_VALUE", c.clientLogUrl);
        readText(doc, "POPUP_VALUE", c.popupValue);
        readText(doc, "ISSMS", c.isSms);
        readText(doc, "ISINAPP", c.isInApp);
        if (const auto* v = text(doc, "CASH_VALUE")) c.cashValues = splitAtCommas(str(*v));
        if (const auto* v = text(doc, "ISCARD")) c.isCard = splitAtCommas(str(*v));
        if (const auto* v = text(doc, "moneyq")) {
            // Text without a leading number gives 0, and "12abc" gives 12.
            const long n = std::strtol(v->GetString(), nullptr, 10);
            // Matters where long is 64 bits wide: "3000000000" becomes 2147483647 instead of
            // wrapping in the cast.
            c.moneyq = n > INT32_MAX ? INT32_MAX : n < INT32_MIN ? INT32_MIN : static_cast<int32_t>(n);
        }
        // The advertisements come as the text of a JSON array of objects.
        if (const auto* v = text(doc, "ADS_VALUE")) {
            rapidjson::Document ads;
            // The value is JSON inside a JSON string, so it needs a parse of its own; if that
            // fails the lists stay empty and the other settings stand.
            if (json_document::parse(std::string_view(v->GetString(), v->GetStringLength()), ads, kMaxBytes) &&
                ads.IsArray()) {
                for (const auto& item : ads.GetArray()) {
                    if (!item.IsObject()) continue;
                    // Every object adds one entry to each list, empty when the member is missing,
                    // so one index names the same advertisement in all three.
                    c.adsUrls.push_back(memberText(item, "url"));
                    c.adsUrlsIOS.push_back(memberText(item, "urlIOS"));
                    c.adsImages.push_back(memberText(item, "img"));
                }
            }
        }
    }
    // Covers a missing address, an explicitly empty one and text that did not parse.
    if (c.clientLogUrl.empty()) c.clientLogUrl = std::string(defaultLogUrl);
    // Set even when the text could not be read, so it tells that a reply was handled, not that it
    // was valid.
    c.received = true;
    return c;
}
