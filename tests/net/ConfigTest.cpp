// The remote game configuration and the server's dynamic configuration.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/DynamicConfig.h"
#include "screens/GameConfig.h"

namespace {

// Keys the parser insists on: a test below drops each in turn and expects a refusal. An optional
// key such as httpsPort must not be added here.
const char* kKeys[] = {"pmE", "pmEIOS", "name", "host", "port", "websocket", "version", "versionIOS", "ip_rs",
                       "phone", "smsVT", "smsVNPVMS", "smsKH", "smsMK", "fb", "a", "i", "updatenow", "inapp", "invite"};

// A full document; `skip` leaves one key out, `replace` swaps one value's JSON text.
std::string document(const std::string& skip = "", const std::string& key = "", const std::string& value = "") {
    // A replacement value is pasted in as raw JSON, so a string must bring its own quotes, while
    // 13.5 or null go in bare.
    std::string out = "{";
    for (const char* k : kKeys) {
        if (k == skip) continue;
        std::string v;
        const std::string name = k;
        if (name == key) v = value;
        else if (name == "pmE" || name == "pmEIOS" || name == "updatenow" || name == "invite") v = "true";
        else if (name == "port") v = "9933";
        else if (name == "websocket") v = "8080";
        else if (name == "version" || name == "versionIOS") v = "13";
        else v = "\"" + name + "-value\"";
        // Looking at the text written so far, not at the loop position, keeps the commas right
        // even when the first key is the one skipped.
        if (out.size() > 1) out += ",";
        out += "\"" + name + "\":" + v;
    }
    return out + "}";
}

TEST(GameConfigTest, AFullDocumentFillsEveryField) {
    const auto c = GameConfig::parse(document(), "1.0.12");
    ASSERT_TRUE(c);
    // pmE needs more than its flag: the document's version 13 is also above build 12 of "1.0.12".
    EXPECT_TRUE(c->pmE && c->pmEIOS && c->updatenow && c->invite);
    EXPECT_EQ(c->port, 9933);
    EXPECT_EQ(c->websocket, 8080);
    EXPECT_EQ(c->host, "host-value");
    EXPECT_EQ(c->inapp, "inapp-value");
    EXPECT_TRUE(c->isLoaded());
}

TEST(GameConfigTest, AMissingKeyABadDocumentOrAWrongTypeIsAFailure) {
    for (const char* k : kKeys) EXPECT_FALSE(GameConfig::parse(document(k), "1.0.12")) << k;
    // The last two bodies are valid JSON, but their top level is not an object.
    for (const char* body : {"", "not json", "[1,2]", "\"text\""}) EXPECT_FALSE(GameConfig::parse(body, "1.0.12")) << body;
    // Nothing is converted: a quoted number, a fraction, null and a number too large for 32 bits
    // all refuse the whole document, as do a number or an object in place of text.
    for (const auto& [key, value] : std::vector<std::pair<std::string, std::string>>{
             {"port", "\"9933\""}, {"version", "13.5"}, {"versionIOS", "null"}, {"websocket", "99999999999"},
             {"host", "12"}, {"phone", "{}"}}) {
        EXPECT_FALSE(GameConfig::parse(document("", key, value), "1.0.12")) << key << "=" << value;
    }
}

// The encryption keys are optional: without them packets go in the clear, as before.
TEST(GameConfigTest, EncryptionIsWantedOnlyWhenTheDocumentSaysSo) {
    const auto plain = GameConfig::parse(document(), "1.0.12");
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->encryption);
    EXPECT_EQ(plain->httpsPort, 0);

    std::string with = document();
    // Inserting at size() - 1 lands just before the closing brace, which is why the added text
    // starts with a comma.
    with.insert(with.size() - 1, R"(,"encryption":true,"httpsPort":8443)");
    const auto wanted = GameConfig::parse(with, "1.0.12");
    ASSERT_TRUE(wanted);
    EXPECT_TRUE(wanted->encryption);
    EXPECT_EQ(wanted->httpsPort, 8443);

    // A present but bad optional key is not treated as absent: it refuses the document. 70000 is
    // above 65535, the highest port.
    for (const char* bad : {R"(,"httpsPort":"8443")", R"(,"httpsPort":70000)", R"(,"httpsPort":-1)"}) {
        std::string text = document();
        text.insert(text.size() - 1, bad);
        EXPECT_FALSE(GameConfig::parse(text, "1.0.12")) << bad;
    }
}

// The store's prices and Xu and the server's zone are optional too: absent, nothing is assumed.
TEST(GameConfigTest, StorePricesAndTheServersZoneAreReadWhenGiven) {
    const auto plain = GameConfig::parse(document(), "1.0.12");
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->inappPrices.empty() && plain->inappXu.empty());
    EXPECT_FALSE(plain->utcOffsetMinutes);

    std::string with = document();
    with.insert(with.size() - 1, R"(,"inappPrices":"22000,105000","inappXu":"100000,500000","utcOffset":420)");
    const auto given = GameConfig::parse(with, "1.0.12");
    ASSERT_TRUE(given);
    EXPECT_EQ(given->inappPrices, "22000,105000");
    EXPECT_EQ(given->inappXu, "100000,500000");
    // The offset is in minutes: 420 is seven hours east of UTC.
    EXPECT_EQ(given->utcOffsetMinutes, 420);

    // 900 minutes would be 15 hours, and -721 is one minute beyond 12 hours west; both are out of
    // range, while the text form of an offset is the wrong type.
    for (const char* bad : {R"(,"inappPrices":22000)", R"(,"inappXu":[1])", R"(,"utcOffset":"+07:00")",
                            R"(,"utcOffset":900)", R"(,"utcOffset":-721)"}) {
        std::string text = document();
        text.insert(text.size() - 1, bad);
        EXPECT_FALSE(GameConfig::parse(text, "1.0.12")) << bad;
    }
}

// Documents from a hostile or broken server: each is refused whole, without exhausting the stack.
std::vector<std::string> hostileJson() {
    // The first two never close their brackets. The third is balanced, well-formed JSON, 34 levels
    // deep with its outer object.
    return {std::string(200 * 1024, '['), std::string(100000, '{') + "\"a\":1",
            "{\"x\":" + std::string(33, '[') + std::string(33, ']') + "}"};
}

TEST(GameConfigTest, HostileDocumentsAreRefused) {
    for (const auto& body : hostileJson()) EXPECT_FALSE(GameConfig::parse(body, "1.0.12")) << body.substr(0, 40);
    // A valid document padded past the cap is refused; brackets inside strings do not count as nesting.
    std::string padded = document();
    // Position 1 is just behind the opening brace, so the padding becomes the first key. Its value
    // alone is kMaxBytes long, which puts the whole text over the cap.
    padded.insert(1, "\"pad\":\"" + std::string(GameConfig::kMaxBytes, 'x') + "\",");
    EXPECT_FALSE(GameConfig::parse(padded, "1.0.12"));
    // A depth count that did not skip strings would see 100 open levels here and refuse a valid
    // document.
    EXPECT_TRUE(GameConfig::parse(document("", "name", "\"" + std::string(100, '[') + "\""), "1.0.12"));
}

// Flags are more lenient than the other fields: a wrong type reads as false and the document is
// still accepted.
TEST(GameConfigTest, FlagsAreTrueOnlyForJsonTrue) {
    for (const char* v : {"\"true\"", "1", "false", "null"}) {
        const auto c = GameConfig::parse(document("", "invite", v), "1.0.12");
        ASSERT_TRUE(c) << v;
        EXPECT_FALSE(c->invite) << v;
    }
    // The version here still allows payments, so the false can only come from the quoted flag.
    const auto c = GameConfig::parse(document("", "pmE", "\"true\""), "1.0.12");
    ASSERT_TRUE(c);
    EXPECT_FALSE(c->pmE);
}

// The build number is the last dotted part of the version name. In these cases payments need a
// document version above it, and the update notice a version at least two above. For build 12,
// version 12 gives neither, 13 gives payments only and 14 gives both. "7" has no dots and counts
// as build 7; "1.0.beta" counts as build 0, so version 1 already allows payments.
TEST(GameConfigTest, PaymentsAndTheUpdateNoticeFollowTheBuildNumber) {
    struct Case {
        const char* versionName;
        int version;
        bool pmE;
        bool update;
    };
    for (const Case& c : {Case{"1.0.12", 13, true, false}, Case{"1.0.12", 12, false, false},
                          Case{"1.0.12", 14, true, true}, Case{"7", 8, true, false}, Case{"7", 7, false, false},
                          Case{"1.0.beta", 1, true, false}}) {
        const auto config = GameConfig::parse(document("", "version", std::to_string(c.version)), c.versionName);
        ASSERT_TRUE(config);
        EXPECT_EQ(config->pmE, c.pmE) << c.versionName << " " << c.version;
        EXPECT_EQ(config->shouldUpdate(GameConfig::buildNumber(c.versionName)), c.update) << c.versionName << " " << c.version;
    }
    // Only the leading digits of the last part count, and an empty part is 0.
    EXPECT_EQ(GameConfig::buildNumber("2.3.45rc"), 45);
    EXPECT_EQ(GameConfig::buildNumber("2.3."), 0);
    // versionIOS gates the iOS switch alone.
    const auto ios = GameConfig::parse(document("", "versionIOS", "5"), "1.0.12");
    // versionIOS 5 is below build 12, while version keeps its default of 13.
    ASSERT_TRUE(ios);
    EXPECT_TRUE(ios->pmE);
    EXPECT_FALSE(ios->pmEIOS);
}

const std::string kDefaultLog = DynamicConfig::defaultLogUrl("logs.local");

TEST(DynamicConfigTest, SwitchesListsAndTheAdvertisements) {
    // ADS_VALUE is a JSON array carried as text inside a JSON string, hence the escaped quotes; it
    // has to be parsed a second time.
    const auto c = DynamicConfig::parse(
        R"({"KICH":"1","POPUP":"true","CLIENT_LOG":"1","ADS":"0","ISACTIVE":"1","POPUP_VALUE":"http://x",
            "ISSMS":"1","ISINAPP":"0","CASH_VALUE":"10000,20000,50000","ISCARD":"VT,,MOBI","moneyq":"250abc",
            "ADS_VALUE":"[{\"img\":\"a.png\",\"url\":\"http://a\",\"urlIOS\":\"ios://a\"},{\"img\":\"b.png\",\"url\":\"http://b\"}]"})",
        kDefaultLog);
    EXPECT_TRUE(c.received);
    EXPECT_TRUE(c.kich);
    EXPECT_FALSE(c.popup);  // only the exact text "1" counts
    EXPECT_TRUE(c.clientLog);
    EXPECT_FALSE(c.ads);
    EXPECT_TRUE(c.isActive);
    EXPECT_EQ(c.popupValue, "http://x");
    EXPECT_EQ(c.cashValues, (std::vector<std::string>{"10000", "20000", "50000"}));
    // Empty items between commas are kept, so positions in the list do not shift.
    EXPECT_EQ(c.isCard, (std::vector<std::string>{"VT", "", "MOBI"}));
    // The number is read from the leading digits and the rest of the text is ignored.
    EXPECT_EQ(c.moneyq, 250);
    EXPECT_EQ(c.adsImages, (std::vector<std::string>{"a.png", "b.png"}));
    EXPECT_EQ(c.adsUrls, (std::vector<std::string>{"http://a", "http://b"}));
    // The second advertisement has no urlIOS and gets an empty string, which keeps the three lists
    // in step by index.
    EXPECT_EQ(c.adsUrlsIOS, (std::vector<std::string>{"ios://a", ""}));
    EXPECT_EQ(c.clientLogUrl, kDefaultLog);
}

TEST(DynamicConfigTest, InvalidOrEmptyTextKeepsTheDefaultsButTheLogAddress) {
    DynamicConfig defaults;
    // received becomes true even for unreadable text: it tells that an answer came, not that it
    // was usable.
    defaults.received = true;
    defaults.clientLogUrl = kDefaultLog;
    // The last text is a valid object whose values have the wrong types; they are ignored and,
    // unlike in GameConfig, nothing is refused.
    for (const char* text : {"", "{not json", "[\"CLIENT_LOG\"]", R"({"CLIENT_LOG":1,"CASH_VALUE":[1]})"})
        EXPECT_EQ(DynamicConfig::parse(text, kDefaultLog), defaults) << text;
    for (const auto& text : hostileJson()) EXPECT_EQ(DynamicConfig::parse(text, kDefaultLog), defaults);
    // Advertisements nested too deep are dropped; the rest of the document stands.
    const auto deepAds = DynamicConfig::parse(
        R"({"KICH":"1","ADS_VALUE":")" + std::string(50, '[') + R"("})", kDefaultLog);
    EXPECT_TRUE(deepAds.kich);
    EXPECT_TRUE(deepAds.adsUrls.empty());
    // kDefaultLog is built by the code under test, so only this literal pins the address itself.
    EXPECT_EQ(kDefaultLog, "http://logs.local:8899/qvx/client-log?data=");
    EXPECT_EQ(DynamicConfig::parse(R"({"CLIENT_LOG_VALUE":"http://h/log?d="})", kDefaultLog).clientLogUrl, "http://h/log?d=");
}

}  // namespace
