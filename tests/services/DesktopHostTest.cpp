/*
 * Checks the desktop host's social login, purchases, product prices, SMS and call addresses,
 * device id and analytics log. The fixture stands in for the surroundings: tasks meant for the
 * main thread are queued, addresses to open are recorded, and files go to a temporary folder.
 * Where a callback is expected, the test calls the host, runs the queue with drain() and then
 * looks at what the callback collected.
 */
#include "platform/host/DesktopHost.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

using velmora::host::Callbacks;
using velmora::host::Activity;
using velmora::host::DesktopHost;
using velmora::host::kSocialLoginUnavailable;

namespace {

struct HostFixture : ::testing::Test {
    std::filesystem::path dir;
    std::vector<DesktopHost::Task> posted;
    std::vector<std::string> opened;

    void SetUp() override {
        // The test name and the process id keep tests that run at the same time apart. The folder
        // is only removed, not created, so each test starts like a first run.
        dir = std::filesystem::temp_directory_path() /
              ("velmora-host-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
               "-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Returns a new copy that a test can alter before building its host. The two functions refer
    // to the fixture, so a host must not outlive it.
    DesktopHost::Settings settings() {
        DesktopHost::Settings s;
        s.dataDir = dir.string();
        s.postToMain = [this](DesktopHost::Task t) { posted.push_back(std::move(t)); };
        s.opener = [this](const std::string& url) { opened.push_back(url); };
        return s;
    }
    void drain() {
        // The queue is moved out before it runs because a task may post another, which would grow
        // the vector during the loop. A task posted that way waits for the next drain().
        auto tasks = std::move(posted);
        posted.clear();
        for (auto& t : tasks) t();
    }
};

}  // namespace

TEST_F(HostFixture, CallbacksWaitForTheMainThreadAndSocialLoginUsesTheSetting) {
    std::vector<std::string> tokens;
    Callbacks cb;
    cb.loginFacebook = [&](const std::string& t) { tokens.push_back(t); };

    // No token is set here, yet the callback still has to come: it carries
    // kSocialLoginUnavailable, the first entry in the final comparison.
    DesktopHost cancelling(settings(), cb);
    cancelling.loginFacebook();
    EXPECT_TRUE(tokens.empty()) << "must not call back before the main thread runs it";
    drain();

    auto s = settings();
    s.facebookToken = "tok-123";
    DesktopHost configured(s, cb);
    configured.loginFacebook();
    drain();
    EXPECT_EQ(tokens, (std::vector<std::string>{kSocialLoginUnavailable, "tok-123"}));
}

TEST_F(HostFixture, PurchasesAreSignedThreeFieldTextsTheServerCanCheck) {
    std::vector<std::string> purchases;
    Callbacks cb;
    cb.purchaseSuccess = [&](const std::string& p) { purchases.push_back(p); };
    auto s = settings();
    s.storeKey = "k1";
    DesktopHost host(s, cb);
    host.purchaseProduct("com.chan.brisela.goi.10");
    host.purchaseProduct("com.chan.brisela.goi.10");
    host.purchaseProduct("bad id");  // a space would break the three fields
    drain();

    ASSERT_EQ(purchases.size(), 2u);
    EXPECT_NE(purchases[0], purchases[1]) << "each purchase needs its own order token";
    for (const auto& p : purchases) {
        // Two spaces make exactly three fields, and the next check shows that the product id is
        // the first.
        EXPECT_EQ(std::count(p.begin(), p.end(), ' '), 2) << p;
        EXPECT_EQ(p.rfind("com.chan.brisela.goi.10 ", 0), 0u) << p;
        EXPECT_TRUE(DesktopHost::verifyPurchase("k1", p));
        EXPECT_FALSE(DesktopHost::verifyPurchase("other", p));
    }
    // Swaps the product id for another of the same length and leaves the rest as it was, so the
    // check fails only if the signature covers the product.
    std::string forged = purchases[0];
    forged.replace(0, std::string("com.chan.brisela.goi.10").size(), "com.chan.brisela.goi.20");
    EXPECT_FALSE(DesktopHost::verifyPurchase("k1", forged));
}

TEST_F(HostFixture, ProductQueryAnswersOneJsonTextPerProduct) {
    std::vector<std::string> answers;
    Callbacks cb;
    cb.queryIAPProduct = [&](const std::vector<std::string>& a) { answers = a; };
    auto s = settings();
    // One price comes from the table and one from the function. "a.b.99" is in neither, and 1e300
    // is far beyond what a 64-bit count of micros can hold, so two of the four products are
    // answered, in the order asked.
    s.prices["a.b.15"] = 105000;
    s.priceOf = [](const std::string& id) -> std::optional<double> {
        if (id == "a.b.20") return 210000;
        if (id == "a.b.inf") return 1e300;
        return std::nullopt;
    };
    DesktopHost host(s, cb);
    // A product it does not sell, or at no sane price, is left out rather than given a price.
    host.queryIAPProducts({"a.b.15", "a.b.99", "a.b.20", "a.b.inf"});
    drain();
    ASSERT_EQ(answers.size(), 2u);
    rapidjson::Document d;
    d.Parse(answers[0].c_str());
    ASSERT_TRUE(d.IsObject());
    EXPECT_STREQ(d["productId"].GetString(), "a.b.15");
    // Micros are millionths of the currency unit: 105000 * 1000000 = 105000000000.
    EXPECT_EQ(d["price_amount_micros"].GetInt64(), 105000000000LL);
    EXPECT_STREQ(d["price_currency_code"].GetString(), "VND");
    d.Parse(answers[1].c_str());
    ASSERT_TRUE(d.IsObject());
    EXPECT_STREQ(d["productId"].GetString(), "a.b.20");
    EXPECT_EQ(d["price_amount_micros"].GetInt64(), 210000000000LL);
}

TEST_F(HostFixture, SmsAndDiallerAddressesAreEncodedForTheOpener) {
    DesktopHost host(settings(), {});
    EXPECT_TRUE(host.supports(Activity::Feature::Sms));
    EXPECT_TRUE(host.supports(Activity::Feature::PhoneCall));
    // Left as it is, the & would end the body and start another parameter, so it becomes %26, the
    // = becomes %3D and spaces become %20.
    host.openSMS("8x79", "KH uid 12&x=1");
    host.openCall("+84 123;rm");
    EXPECT_EQ(opened, (std::vector<std::string>{"sms:8x79?body=KH%20uid%2012%26x%3D1", "tel:%2B84%20123%3Brm"}));
}

// Without an opener of its own the host looks for xdg-open; with none, SMS and calls are
// reported unsupported so the screens can say so.
TEST_F(HostFixture, NoSystemOpenerMeansNoSmsAndNoCalls) {
    DesktopHost::Settings s = settings();
    s.opener = nullptr;
    // The value is copied because setenv may invalidate the pointer from getenv. PATH belongs to
    // the whole process, so it is put back after the checks; in between it names the test's own
    // folder, which holds no programs.
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", dir.c_str(), 1);
    DesktopHost host(s, {});
    EXPECT_FALSE(host.supports(Activity::Feature::Sms));
    EXPECT_FALSE(host.supports(Activity::Feature::PhoneCall));
    ::setenv("PATH", path.c_str(), 1);
}

TEST_F(HostFixture, DeviceIdIsStablePerInstallAndPrivate) {
    std::string first = DesktopHost(settings(), {}).getDeviceId();
    // Each host is a temporary that is gone by the end of its line, so the second can know the id
    // only from the data folder.
    std::string again = DesktopHost(settings(), {}).getDeviceId();
    EXPECT_EQ(first.size(), 32u);
    EXPECT_EQ(first, again);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "device-id").c_str(), &st), 0);
    // The mask drops the file type bits from st_mode, leaving the permissions: read and write for
    // the owner, nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600);

    std::filesystem::remove_all(dir);
    EXPECT_NE(DesktopHost(settings(), {}).getDeviceId(), first) << "a new install gets a new id";
}

TEST_F(HostFixture, AnalyticsEventsAreJsonLinesInTheDataFolder) {
    DesktopHost host(settings(), {});
    host.trackActiveAccount();
    // The quote would end the JSON string early and the line break would split the event over two
    // lines, so the count of three lines below also depends on both being escaped.
    host.trackRegistration("Fa\"ce\nbook");
    host.trackPurchaseSuccess("purchase", "goi.10", "vnd", 22000.5);

    // The host is still alive here, so events must have reached the file by the time each call
    // returns, not when the host is destroyed.
    std::ifstream in(host.analyticsPath());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 3u);
    const char* names[] = {"active_account", "registration", "purchase_success"};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        rapidjson::Document d;
        d.Parse(lines[i].c_str());
        ASSERT_TRUE(d.IsObject()) << lines[i];
        EXPECT_STREQ(d["event"].GetString(), names[i]);
    }
    rapidjson::Document reg;
    reg.Parse(lines[1].c_str());
    EXPECT_STREQ(reg["kind"].GetString(), "Fa\"ce\nbook");
    rapidjson::Document buy;
    buy.Parse(lines[2].c_str());
    EXPECT_DOUBLE_EQ(buy["amount"].GetDouble(), 22000.5);
    EXPECT_STREQ(buy["item"].GetString(), "goi.10");
}
