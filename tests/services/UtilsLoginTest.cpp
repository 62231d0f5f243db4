/*
 * Drives the client's Utils singleton through the fixture and checks what it stores, sends and
 * shows: credentials, zones, remote pictures, purchases, menu sheets and the way back to a table.
 * A test sets state on Utils, triggers an action, then reads the shared log, the settings or a
 * list filled by its own callbacks. HTTP requests are caught by a sender the test installs, which
 * may hold them open to choose the order of the answers. Work that finishes on the engine's main
 * thread needs stepped frames before its result can be seen. Hosts are installed only where a test
 * needs one.
 */
#include <sys/stat.h>

#include "platform/host/Activity.h"
#include "services/HostBridge.h"
#include "services/PasswordVault.h"
#include "services/ServicesFixture.h"

using velmora::engine::RefPtr;
using velmora::engine::Texture2D;
using velmora::engine::UserDefault;

namespace {

// One opaque white pixel. The RefPtr keeps it alive while a test compares raw pointers with it.
RefPtr<Texture2D> texture() { return Texture2D::createWithRGBA(std::vector<std::uint8_t>(4, 255), 1, 1); }

}  // namespace

// ---- Credentials --------------------------------------------------------------------------------------

TEST_F(ServicesFixture, StoredPasswordIsNeverInClearNorItsDigest) {
    utils->saveUsernameAndPassword("player01", "abc123");
    EXPECT_EQ(utils->getUserName(), "player01");
    EXPECT_EQ(utils->getPasswordDigest(), "e9a5b934db6905019371cfe0d9a9ede8");

    const std::string raw = rawSettings();
    // Must hold before the two searches below: on an empty or wrong file they would find nothing
    // and pass for no reason.
    ASSERT_NE(raw.find("player01"), std::string::npos) << "the settings file is where we think it is";
    EXPECT_EQ(raw.find("abc123"), std::string::npos);
    EXPECT_EQ(raw.find("e9a5b934db6905019371cfe0d9a9ede8"), std::string::npos);

    struct stat st {};
    ASSERT_EQ(::stat(utils->passwordKeyFile().c_str(), &st), 0);
    // The mask strips the file type bits and leaves the permissions: read and write for the owner,
    // nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600);

    EXPECT_EQ(utils->getSavedUsername(), "player01");
    EXPECT_EQ(utils->getSavedPassword(), "abc123");
    // Sealing twice gives different texts: nothing to compare across saves.
    const std::string first = UserDefault::getInstance()->getStringForKey("KEY_PASSWORD");
    utils->saveUsernameAndPassword("player01", "abc123");
    EXPECT_NE(UserDefault::getInstance()->getStringForKey("KEY_PASSWORD"), first);
}

TEST_F(ServicesFixture, ClearPasswordFromAnOlderVersionIsReadThenProtected) {
    // Puts an unsealed value straight into the settings. The first read returns it and also
    // rewrites it sealed, so the second read has to open the sealed form and still give the same
    // text.
    UserDefault::getInstance()->setStringForKey("KEY_PASSWORD", "oldpass99");
    EXPECT_EQ(utils->getSavedPassword(), "oldpass99");
    EXPECT_EQ(rawSettings().find("oldpass99"), std::string::npos);
    EXPECT_TRUE(PasswordVault::isSealed(UserDefault::getInstance()->getStringForKey("KEY_PASSWORD")));
    EXPECT_EQ(utils->getSavedPassword(), "oldpass99");
}

TEST_F(ServicesFixture, AlteredOrForeignSealedPasswordReadsAsEmpty) {
    utils->saveUsernameAndPassword("player01", "abc123");
    std::string sealed = UserDefault::getInstance()->getStringForKey("KEY_PASSWORD");
    // Alter a character in the middle: the last ones may only carry base64 padding bits.
    const std::size_t at = sealed.size() / 2;
    // Picks a letter that is sure to differ: an 'A' becomes 'B' and anything else becomes 'A'.
    // Writing a fixed letter could leave the text unchanged.
    sealed[at] = sealed[at] == 'A' ? 'B' : 'A';
    UserDefault::getInstance()->setStringForKey("KEY_PASSWORD", sealed);
    EXPECT_EQ(utils->getSavedPassword(), "");

    // This text is well formed but sealed with the key of another file, so it covers the wrong key
    // where the case above covers damaged text. Both read as empty.
    PasswordVault other((dir / "other.key").string());
    UserDefault::getInstance()->setStringForKey("KEY_PASSWORD", other.seal("abc123"));
    EXPECT_EQ(utils->getSavedPassword(), "");
}

TEST_F(ServicesFixture, EmptyPasswordKeepsTheStoredPairAndClearsTheDigest) {
    utils->saveUsernameAndPassword("player01", "abc123");
    const std::string storedPassword = UserDefault::getInstance()->getStringForKey("KEY_PASSWORD");
    // The name in memory changes and the digest is emptied, but the settings keep the last pair
    // that had a password. Name and password are stored together or not at all, so fbuser never
    // ends up beside player01's password.
    utils->saveUsernameAndPassword("fbuser", "");
    EXPECT_EQ(utils->getUserName(), "fbuser");
    EXPECT_EQ(utils->getPasswordDigest(), "");
    EXPECT_EQ(utils->getSavedUsername(), "player01");
    EXPECT_EQ(UserDefault::getInstance()->getStringForKey("KEY_PASSWORD"), storedPassword);
}

// ---- Zones -----------------------------------------------------------------------------------------------

TEST_F(ServicesFixture, ConnectZoneByIndexClampsBadIndices) {
    utils->setZoneTable(twoGroupZoneTable());
    // A group past the end is not pinned to the last group. If 7 became 1, the pair 7,9 would
    // reach h-ntq as 1,9 does; it reaches h-nt, the same host as 0,-4. Group -1 keeps its valid
    // index 2 and only the group is replaced.
    const struct {
        int32_t group, index;
        const char* host;
    } cases[] = {{7, 9, "h-nt"}, {-1, 2, "h-vp"}, {1, 9, "h-ntq"}, {1, 3, "h-soloq"}, {0, -4, "h-nt"}};
    for (const auto& c : cases) {
        utils->connectZoneByIndex(c.group, c.index);
        ASSERT_FALSE(log.connects.empty());
        EXPECT_EQ(log.connects.back().first, c.host) << c.group << "," << c.index;
    }

    // Emptied so that the last check counts only the two calls below: a table without groups, and
    // one whose groups are empty. There is no zone to fall back to in either, so no connection is
    // made.
    log.connects.clear();
    utils->setZoneTable({});
    utils->connectZoneByIndex(0, 0);
    utils->setZoneTable({{}, {}});
    utils->connectZoneByIndex(1, 0);
    EXPECT_TRUE(log.connects.empty());
}

TEST_F(ServicesFixture, LoginAndReconnectUseTheCurrentZone) {
    utils->setZoneTable(twoGroupZoneTable());
    utils->gameConfig.host = "default-host";
    utils->gameConfig.port = 9933;
    utils->saveUsernameAndPassword("player01", "abc123");

    utils->reconnect();  // before any zone login: the configured address
    utils->loginZoneByIndex(1, 3);
    EXPECT_EQ(utils->getCurrentZoneName(), "SoLoQuan");
    utils->reconnect();
    utils->reloginZone();
    // A name the table does not hold. The reconnect after it falls back to the configured address,
    // which is the third entry expected below.
    utils->setCurrentZoneName("Gone");
    utils->reconnect();

    // Three reconnects, three entries: the login and the relogin open no connection of their own.
    // They show up only in the list of logins, both for the zone chosen by 1,3.
    EXPECT_EQ(log.connects, (std::vector<std::pair<std::string, int32_t>>{
                                {"default-host", 9933}, {"h-soloq", 9104}, {"default-host", 9933}}));
    EXPECT_EQ(log.logins, (std::vector<std::pair<std::string, std::string>>{{"player01", "SoLoQuan"},
                                                                            {"player01", "SoLoQuan"}}));
    utils->loginZoneByIndex(4, 0);  // not in the table: nothing is sent
    // Unlike a connection, a login does not replace a bad group with a valid one, so the count
    // stays at the two from before.
    EXPECT_EQ(log.logins.size(), 2u);
}

TEST_F(ServicesFixture, LogoutGameForgetsIdentityAndZone) {
    // Every field checked later is first given a value different from its cleared one; a field
    // left at its default would pass even if the logout did not touch it.
    UserData me;
    me.userId = 42;
    me.userName = "player01";
    me.gold = 500;
    utils->setUserDataMe(me);
    utils->setCurrentZoneName("NhaTranh");
    utils->setCurrentMoneyGroup(1);
    utils->setCurrentRoom(7, "g1b3");
    utils->setLobbyRoomName("cho1");
    utils->tourInfo.name = "Cup";
    utils->dynamicConfig.ads = true;
    utils->webPageShown = true;

    utils->logoutGame();
    EXPECT_EQ(utils->getUserDataMe().userId, 0);
    EXPECT_EQ(utils->getUserDataMe().userName, "");
    EXPECT_EQ(utils->getUserDataMe().gold, 500) << "only identity is cleared";
    EXPECT_EQ(utils->getCurrentZoneName(), "");
    EXPECT_EQ(utils->getCurrentMoneyGroup(), -1);
    EXPECT_EQ(utils->currentRoomName, "");
    EXPECT_EQ(utils->lobbyRoomName, "");
    EXPECT_EQ(utils->tourInfo.name, "");
    EXPECT_FALSE(utils->dynamicConfig.ads);
    EXPECT_FALSE(utils->webPageShown);
}

// ---- Remote textures -----------------------------------------------------------------------------------------

TEST_F(ServicesFixture, OneDownloadPerAddressAndCallersServedInOrder) {
    std::vector<std::string> downloads;
    // Only the address is kept and the request itself is dropped, so the download stays open until
    // the test reports the texture by hand.
    request->setHttpSender([&](HttpGet r) { downloads.push_back(r.url); });
    std::vector<std::pair<int, Texture2D*>> calls;
    const std::string url = "http://content/Resources/a.png";
    // The first caller starts the download and the next two join its waiting list, so one address
    // is requested for three callbacks. The number i records the order in which they are served.
    for (int i = 0; i < 3; ++i) utils->LoadTextureFromURL(url, [&, i](Texture2D* t) { calls.emplace_back(i, t); });
    EXPECT_EQ(downloads, std::vector<std::string>{url});

    auto tex = texture();
    // Stands for the finished download: it caches the picture and serves the waiting callers,
    // which is why the fourth caller below needs no request.
    request->onTextureLoaded(url, tex.get());
    ASSERT_EQ(calls.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(calls[i], std::make_pair(i, tex.get()));

    utils->LoadTextureFromURL(url, [&](Texture2D* t) { calls.emplace_back(3, t); });
    EXPECT_EQ(calls.size(), 4u) << "a cached picture is handed over at once";
    EXPECT_EQ(downloads.size(), 1u);
}

TEST_F(ServicesFixture, ScreenChangeDropsWaitingCallbacksButKeepsTheTexture) {
    std::vector<std::string> downloads;
    request->setHttpSender([&](HttpGet r) { downloads.push_back(r.url); });
    int oldScreenCalls = 0;
    const std::string url = "http://content/Resources/b.png";
    utils->LoadTextureFromURL(url, [&](Texture2D*) { ++oldScreenCalls; });
    // The scene change empties the waiting list while the first download is still open. Callbacks
    // of the old screen may refer to objects that are gone, so they must not run when the picture
    // arrives.
    utils->replaceScene(nullptr);
    EXPECT_TRUE(utils->isCachingResponses());

    // After the change a new caller downloads again; the old callback never runs.
    int newScreenCalls = 0;
    utils->LoadTextureFromURL(url, [&](Texture2D*) { ++newScreenCalls; });
    // One request from before the change and one from after it. The open first one must not hold
    // back the new caller, whose place in its waiting list no longer exists.
    EXPECT_EQ(downloads.size(), 2u);
    auto tex = texture();
    request->onTextureLoaded(url, tex.get());
    EXPECT_EQ(oldScreenCalls, 0);
    EXPECT_EQ(newScreenCalls, 1);
    EXPECT_TRUE(utils->isTextureCached(url));
}

// ---- Host bridge ---------------------------------------------------------------------------------------------------

namespace {

// Plays both host interfaces and notes the calls the tests look at. Methods not overridden here
// keep the base class's behaviour and leave no entry in the list.
struct RecordingHost : velmora::host::Activity, velmora::host::Analytics {
    std::vector<std::string> calls;
    std::string deviceId;
    std::string getDeviceId() override { return deviceId; }
    void queryIAPProducts(const std::vector<std::string>& ids) override {
        for (const auto& id : ids) calls.push_back("query " + id);
    }
    void logoutFacebook() override { calls.push_back("logoutFacebook"); }
    void trackActiveAccount() override { calls.push_back("active"); }
};

// Registers the host for the length of a scope. The destructor clears both pointers, also when an
// ASSERT leaves the test early, so no later test reaches a host that no longer exists.
struct InstalledHost {
    RecordingHost host;
    InstalledHost() {
        velmora::host::setActivity(&host);
        velmora::host::setAnalytics(&host);
    }
    ~InstalledHost() {
        velmora::host::setActivity(nullptr);
        velmora::host::setAnalytics(nullptr);
    }
};

}  // namespace

TEST_F(ServicesFixture, MissingHostMethodsDoNothing) {
    // No host is installed yet: the id falls back to a fixed word, and the four calls after it
    // must simply return.
    EXPECT_EQ(utils->getDeviceId(), "unknown");
    utils->loginFacebook();
    utils->purchaseItem("x");
    utils->openSMS("1", "2");
    utils->openTel("3");
    InstalledHost installed;
    installed.host.deviceId = "abcd";
    EXPECT_EQ(utils->getDeviceId(), "abcd");
    utils->logoutFacebook();
    EXPECT_TRUE(installed.host.calls.empty()) << "Facebook logout only after a Facebook login";
    // The login kind is what lets the logout through: the same call a moment ago reached the host
    // with nothing.
    utils->loginKind = 1;
    utils->logoutFacebook();
    EXPECT_EQ(installed.host.calls, std::vector<std::string>{"logoutFacebook"});
}

TEST_F(ServicesFixture, ActivationIsReportedOnceWhenItTurnsOn) {
    // Three updates follow: not activated, activated, activated again. Only the step from off to
    // on is reported, so the list holds one entry and not two.
    InstalledHost installed;
    UserData me;
    utils->setUserDataMe(me);
    me.activated = true;
    utils->setUserDataMe(me);
    utils->setUserDataMe(me);
    EXPECT_EQ(installed.host.calls, std::vector<std::string>{"active"});
}

// The server's notice of the payment kind, then, for a store purchase, its order id ("716").
void answerPayment(SFSResponse& response, const std::string& orderId) {
    // A byte array is read back in the order it was written, so the text has to come before the
    // kind byte.
    velmora::sfs2x::ByteArray d;
    d.WriteUTF("ok");
    d.WriteByte(32);
    auto p = velmora::sfs2x::SFSObject::NewInstance();
    p->PutByteArray("d", d);
    response.onExtensionResponse("err", p);
    // A card top-up is answered by the notice alone, so there is no second message to deliver.
    if (orderId.empty()) return;
    velmora::sfs2x::ByteArray order;
    order.WriteUTF(orderId);
    auto q = velmora::sfs2x::SFSObject::NewInstance();
    q->PutByteArray("d", order);
    // Goes straight into the response handler, just as a message from the link would, so no
    // connection is needed to answer.
    response.onExtensionResponse("716", q);
}

TEST_F(ServicesFixture, PurchasesWaitForTheMainMenuAndAreKeptUntilAnswered) {
    Utils::callbackPurchaseSuccess("");
    Utils::callbackPurchaseSuccess("p1 order1 sig1");
    Utils::callbackPurchaseSuccess(std::string("p2 order\n2 sig2"));  // refused: not one line
    // Of the three reports only one is kept: the empty one is ignored and the one with a line
    // break is refused. With no screen listening, the kept one waits in the list.
    EXPECT_EQ(utils->pendingPurchases, std::vector<std::string>{"p1 order1 sig1"});

    std::vector<std::string> heard;
    // Now a screen listens. It hears the new purchase at once, but not the one reported before it
    // was bound.
    hub->onPurchaseSuccess = [&](std::string p) { heard.push_back(p); };
    Utils::callbackPurchaseSuccess("p3 order3 sig3");
    EXPECT_EQ(heard, std::vector<std::string>{"p3 order3 sig3"});
    EXPECT_EQ(utils->pendingPurchases.size(), 2u) << "a heard purchase is kept too, until the server answers";

    // Gives the connector a recording client, without which the sends below would leave no trace
    // in the log.
    connector->Connect("h", 1);
    utils->solveCachedPurchases();
    // One command for each of the two kept purchases. Sending does not remove them; only the
    // server's answer does.
    EXPECT_EQ(log.commands, (std::vector<std::string>{"716", "716"}));
    utils->sendPendingPurchases(false);
    EXPECT_EQ(log.commands.size(), 2u) << "nothing goes twice on one link";
    answerPayment(*response, "");  // a card top-up's answer comes first: it is no purchase's
    EXPECT_EQ(utils->pendingPurchases.size(), 2u);
    // The answer is matched with the middle word of the kept line: order3 removes "p3 order3 sig3"
    // and leaves p1, although p1 was sent first.
    answerPayment(*response, "order3");
    EXPECT_EQ(utils->pendingPurchases, std::vector<std::string>{"p1 order1 sig1"}) << "the one answered goes";
    answerPayment(*response, "order9");
    EXPECT_EQ(utils->pendingPurchases.size(), 1u) << "an order not kept changes nothing";
    answerPayment(*response, "order1");
    EXPECT_TRUE(utils->pendingPurchases.empty());
}

// A purchase belongs to the account that made it: after a logout, the next account on the device
// neither sees nor sends it, and its own account finds it again at its next login.
TEST_F(ServicesFixture, PendingPurchasesStayWithTheirAccount) {
    UserData first;
    first.userName = "player01";
    // The account is set before the store reports, because the purchase is filed under whoever is
    // logged in at that moment.
    utils->setUserDataMe(first);
    Utils::callbackPurchaseSuccess("p1 order1 sig1");
    utils->logoutGame();
    UserData second;
    second.userName = "someone2";
    utils->setUserDataMe(second);
    EXPECT_TRUE(utils->pendingPurchases.empty());
    // Needed for the empty log below to mean something: with no client, a purchase sent by mistake
    // would not be recorded either.
    connector->Connect("h", 1);
    utils->solveCachedPurchases();
    EXPECT_TRUE(log.commands.empty()) << "another account's purchase is not sent";
    utils->logoutGame();
    // Setting the account is enough to bring its own list back; no store report is repeated.
    utils->setUserDataMe(first);
    EXPECT_EQ(utils->pendingPurchases, std::vector<std::string>{"p1 order1 sig1"});
}

// The client quits after the store reported a purchase and before the server answered: the next
// run sends it, once, and forgets it when answered.
TEST_F(ServicesFixture, APendingPurchaseSurvivesARestartAndIsSentOnce) {
    Utils::callbackPurchaseSuccess("p1 order1 sig1");
    Utils::callbackPurchaseSuccess("short");  // can never be checked: dropped with a log line
    // Destroys the old object before making the new one, so two never exist at once, and whatever
    // the new one knows must come from what was stored.
    auto restart = [this] {
        utils.reset();
        utils = std::make_unique<Utils>();
    };
    restart();
    // The incomplete line survives the restart as well. It is dropped only when the list is being
    // sent, which is why a single command goes out below.
    ASSERT_EQ(utils->pendingPurchases, (std::vector<std::string>{"p1 order1 sig1", "short"}));
    connector->Connect("h", 1);
    utils->solveCachedPurchases();
    EXPECT_EQ(log.commands, std::vector<std::string>{"716"});
    EXPECT_EQ(utils->pendingPurchases, std::vector<std::string>{"p1 order1 sig1"});
    // The answer must clear the stored copy and not just the list in memory; otherwise the second
    // restart would bring the purchase back and send it again.
    answerPayment(*response, "order1");
    restart();
    EXPECT_TRUE(utils->pendingPurchases.empty());
    utils->solveCachedPurchases();
    EXPECT_EQ(log.commands.size(), 1u);
}

TEST_F(ServicesFixture, StoreProductsFromTheConfigurationAndTheStoreAnswer) {
    InstalledHost installed;
    // Three numbers make three products, each number being appended to a common prefix to form the
    // id the store is asked for.
    utils->gameConfig.inapp = "10,15,20";
    utils->queryIAPProduct();
    EXPECT_EQ(installed.host.calls,
              (std::vector<std::string>{"query com.chan.brisela.goi.10", "query com.chan.brisela.goi.15",
                                        "query com.chan.brisela.goi.20"}));
    ASSERT_EQ(utils->getProducts().size(), 3u);
    // Before the store answers, a product carries its built-in price and a lower-case currency.
    // The answer below changes the price, the name and the currency.
    EXPECT_EQ(utils->getProducts()[1], (ProductData{105000, "com.chan.brisela.goi.15", "15 ", "vnd"}));

    // Only the first answer counts: 99000000000 micros divided by 1000000 gives 99000. The USD
    // answer for the same product must not replace it, and the broken text, the 204800 open
    // brackets and the unknown product are passed over. The answer for 20 is valid JSON but nests
    // 40 arrays, and accepting it would have changed the price of 210000.
    Utils::callbackQueryIAPProduct({
        R"({"productId":"com.chan.brisela.goi.15","price_amount_micros":99000000000,"price_currency_code":"VND"})",
        R"({"productId":"com.chan.brisela.goi.15","price_amount_micros":1,"price_currency_code":"USD"})",
        R"(not json)",
        std::string(200 * 1024, '['),
        R"({"productId":"com.chan.brisela.goi.20","price_amount_micros":1,"x":)" + std::string(40, '[') + "1" +
            std::string(40, ']') + "}",
        R"({"productId":"com.other.1","price_amount_micros":5,"price_currency_code":"VND"})",
    });
    EXPECT_EQ(utils->getProducts()[1], (ProductData{99000, "com.chan.brisela.goi.15", "15 Quan", "VND"}));
    EXPECT_EQ(utils->getProducts()[0].price, 22000) << "products without an answer keep their defaults";
    EXPECT_EQ(utils->getProducts()[2].price, 210000) << "an answer nested too deep is refused";
}

// ---- Menu sheets ---------------------------------------------------------------------------------------------------

namespace {

// The smallest sheet description the tests need: one unrotated frame of 1 by 1, the size of the
// textures the test makers return.
std::string sheetFrames(const std::string& frame) {
    return "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>frames</key><dict><key>" + frame +
           "</key><dict><key>frame</key><string>{{0,0},{1,1}}</string><key>offset</key><string>{0,0}</string>"
           "<key>rotated</key><false/><key>sourceSize</key><string>{1,1}</string></dict></dict>"
           "<key>metadata</key><dict><key>format</key><integer>2</integer></dict></dict></plist>";
}

// Answers the first still-open request whose address ends so, as the content server would.
void answerHeld(std::vector<HttpGet>& held, const std::string& suffix, long status, const std::string& body) {
    for (auto& g : held)
        if (g.url.ends_with(suffix) && g.done) {
            HttpAnswer a{g.tag, status, body, true};
            // The callback is taken out and cleared before it runs. It may start further
            // downloads, which grow the list and can move its elements, so g must not be touched
            // after the call.
            auto done = std::move(g.done);
            g.done = nullptr;
            done(&a);
            return;
        }
    // Marks the test as failed but lets it go on, so a request that was never made is named by its
    // address.
    ADD_FAILURE() << "no request for " << suffix;
}

}  // namespace

TEST_F(ServicesFixture, MenuSheetsLoadInOrderAndTellTheBoundScreen) {
    using velmora::engine::PixelFormat;
    std::vector<HttpGet> gets;
    request->setHttpSender([&](HttpGet r) { gets.push_back(std::move(r)); });
    // Takes the place of decoding a picture, which is why the plain text "png bytes" is accepted
    // as an answer below.
    request->setTextureMaker([](const std::string&, const std::string& key) {
        return Texture2D::createWithRGBA(std::vector<std::uint8_t>(4, 255), 1, 1, key);
    });
    std::vector<int32_t> heard;
    hub->onDownloadedPlistTexture = [&](int32_t state) { heard.push_back(state); };
    auto answer = [&](const std::string& suffix, const std::string& body) { answerHeld(gets, suffix, 200, body); };

    utils->contentBaseUrl = "http://content/Resources/";
    utils->downloadPlistTextures();
    // The default format is shared by all textures. It is raised while the sheet is on its way and
    // must be back at RGBA4444 once the sheet is complete, or textures made later would take the
    // wrong format.
    EXPECT_EQ(Texture2D::getDefaultAlphaPixelFormat(), PixelFormat::RGBA8888);
    // The frames and the picture of the first sheet only. Those of the second are requested once
    // the first is complete, so the menu2 answers further down would find no request if given now.
    ASSERT_EQ(gets.size(), 2u);
    answer("menu1.plist", sheetFrames("wifi1.png"));
    EXPECT_EQ(utils->getPlistState(), 0) << "the frames alone are not the sheet";
    answer("menu1.png", "png bytes");
    EXPECT_EQ(utils->getPlistState(), 1);
    EXPECT_EQ(heard, std::vector<int32_t>{1});
    EXPECT_NE(velmora::engine::SpriteFrameCache::getInstance()->getSpriteFrameByName("wifi1.png"), nullptr);
    EXPECT_EQ(Texture2D::getDefaultAlphaPixelFormat(), PixelFormat::RGBA4444);

    hub->onDownloadedPlistTexture = nullptr;  // the screen left; a later one reads the state
    // The other order this time, picture before frames: a sheet is complete when both halves are
    // there, whichever comes first.
    answer("menu2.png", "png bytes");
    answer("menu2.plist", sheetFrames("wifi2.png"));
    EXPECT_EQ(utils->getPlistState(), 2);
    EXPECT_EQ(heard, std::vector<int32_t>{1});
    EXPECT_EQ(Texture2D::getDefaultAlphaPixelFormat(), PixelFormat::RGBA4444);
}

TEST_F(ServicesFixture, HostCallbacksArriveOnTheMainThread) {
    velmora::host::DesktopHost::Settings settings;
    settings.dataDir = dir.string();
    settings.storeKey = "k";
    // Connects Utils with the desktop host, so purchaseItem now reaches a store; the bridge has to
    // stay alive until the report has been delivered.
    HostBridge bridge(settings);
    utils->purchaseItem("com.chan.brisela.goi.10");
    EXPECT_TRUE(utils->pendingPurchases.empty()) << "delivered in a frame, not inside the call";
    // One frame runs the work queued for the main thread, and with it the store's report.
    velmora::engine::Director::getInstance()->stepFrames(1);
    ASSERT_EQ(utils->pendingPurchases.size(), 1u);
    // The kept line is checked with the same key the host was given, so it passed through the
    // queue unchanged.
    EXPECT_TRUE(velmora::host::DesktopHost::verifyPurchase("k", utils->pendingPurchases[0]));
    EXPECT_EQ(utils->getDeviceId().size(), 32u);
}

// The desktop store sells each pack at the price the server's content gives it, and a pack
// reads what it will credit: the same Quan, or the Xu the server says.
TEST_F(ServicesFixture, StorePricesAndCreditsComeFromTheServersContent) {
    velmora::host::DesktopHost::Settings settings;
    settings.dataDir = dir.string();
    HostBridge bridge(settings);
    // The three lists belong together by position: the first pack costs 22000 and credits 100000
    // Xu, and so on.
    utils->gameConfig.inapp = "20000,100000,200000";
    utils->gameConfig.inappPrices = "22000,105000,210000";
    utils->gameConfig.inappXu = "100000,500000,1000000";
    utils->queryIAPProduct();
    // The store's answer also arrives through the main thread, so the products are complete only
    // after a frame.
    velmora::engine::Director::getInstance()->stepFrames(1);
    ASSERT_EQ(utils->getProducts().size(), 3u);
    // Quan are a fifth of the Xu: 100000 / 5 = 20000 for the first pack, the number in its own id.
    const double prices[] = {22000, 105000, 210000}, xu[] = {100000, 500000, 1000000};
    for (std::size_t i = 0; i < 3; ++i) {
        const ProductData& p = utils->getProducts()[i];
        EXPECT_EQ(p.price, prices[i]) << p.productId;
        EXPECT_EQ(utils->storeCreditOf(p, true), xu[i] / 5) << p.productId;
        EXPECT_EQ(utils->storeCreditOf(p, false), xu[i]) << p.productId;
    }

    // A server that gives no prices: the store sells nothing it cannot price, the known packs
    // keep their usual prices, and Xu follow the card tables' five to one.
    utils->gameConfig.inappPrices = "22000,abc";
    utils->gameConfig.inappXu.clear();
    utils->queryIAPProduct();
    velmora::engine::Director::getInstance()->stepFrames(1);
    EXPECT_EQ(utils->getProducts()[1].price, 105000);
    EXPECT_EQ(utils->getProducts()[2].price, 210000);
    // With the Xu list empty the credit is worked out from the pack: 100000 times 5 is 500000.
    EXPECT_EQ(utils->storeCreditOf(utils->getProducts()[1], false), 500000);
    EXPECT_EQ(utils->storePriceOf("com.other.20000"), std::nullopt);
}

TEST_F(ServicesFixture, ResumeOnlyBeforeTheDeadline) {
    // Fixes the time at 1000000 so that the deadline can be checked to the second without waiting.
    UtilsClock clock(1000000);
    UserData me;
    me.userName = "player01";
    utils->setUserDataMe(me);
    utils->setZoneTable(twoGroupZoneTable());
    utils->setCurrentMoneyGroup(1);
    utils->setCurrentZoneName("SanDinhQuan");
    utils->saveResumePoint();

    // The point saved at 1000000 holds for 300 s, until 1000300. The clock now reads 1000301, one
    // second too late.
    clock.advance(301);
    EXPECT_EQ(utils->resumeZoneCode(), std::nullopt);
    EXPECT_EQ(UserDefault::getInstance()->getDoubleForKey("KEY_RECONNECT_TIME_player01"), 1000300)
        << "a late restart leaves the deadline";

    // One second before the deadline. The same point is valid again, because the late attempt
    // above did not delete it.
    clock.set(1000299);
    EXPECT_EQ(utils->resumeZoneCode(), 11);
    EXPECT_EQ(utils->resumeZoneCode(), 11) << "kept while the way back is on its way";
    // Asking for the zone does not use the point up; this call does, so a second way back needs a
    // newly saved point.
    utils->endResume();
    EXPECT_EQ(utils->resumeZoneCode(), std::nullopt) << "used once";

    me.userName = "someone2";
    utils->setUserDataMe(me);
    clock.set(1000000);
    EXPECT_EQ(utils->resumeZoneCode(), std::nullopt) << "deadlines are per account";

    // In a zone the table does not hold (code -1) no point is saved, and an older one is cleared.
    utils->saveResumePoint();
    // The save just above wrote a valid point for this account, within its time. The save from the
    // unknown zone has to remove it, or the client would be led back to a zone it has already
    // left.
    utils->setCurrentZoneName("Elsewhere");
    utils->saveResumePoint();
    EXPECT_EQ(utils->resumeZoneCode(), std::nullopt);
}

// A resume record ("61") is for the account and the zone it came in; it goes with the logout.
TEST_F(ServicesFixture, ResumeRecordServesOnlyItsAccountAndZone) {
    UserData me;
    me.userName = "player01";
    utils->setUserDataMe(me);
    utils->setCurrentZoneName("NhaTranh");
    // The record takes on the account and the zone that are current at this moment, so both have
    // to be set first.
    utils->setTableReconnect(TableReconnectData{"g1b1", ""});
    utils->setCurrentZoneName("SanDinh");
    // Taking the record uses it up even when the zone does not match, so going back to the right
    // zone finds nothing.
    EXPECT_EQ(utils->takeTableReconnect(), std::nullopt) << "another zone's lobby";
    utils->setCurrentZoneName("NhaTranh");
    EXPECT_EQ(utils->takeTableReconnect(), std::nullopt) << "dropped, not kept for later";

    utils->setTableReconnect(TableReconnectData{"g1b1", ""});
    const auto kept = utils->takeTableReconnect();
    // Stops the test here if there is no record, since the next line reads through it.
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->roomName, "g1b1");

    utils->setTableReconnect(TableReconnectData{"g1b1", ""});
    utils->logoutGame();
    me.userName = "someone2";
    utils->setUserDataMe(me);
    // The zone is the right one again, so the empty result can only come from the logout or the
    // changed account, not from the zone check.
    utils->setCurrentZoneName("NhaTranh");
    EXPECT_EQ(utils->takeTableReconnect(), std::nullopt) << "the next account on the device";
}

// The server has no sheet, or only half of one (frames without a picture): the packaged sheets
// stand in, and the screens hear of both.
TEST_F(ServicesFixture, MenuSheetsFallBackToThePackagedOnesWhenTheServerHasNoneOrHalfOfOne) {
    // Each row gives the server's status for the frames and for the picture. In the last one both
    // are 200, and only the body shows that there is no picture.
    struct Case {
        const char* what;
        long frameStatus;
        long pictureStatus;
        const char* pictureBody;
    } cases[] = {
        {"none", 404, 404, ""},
        {"frames, picture missing", 200, 500, ""},
        {"frames, picture not a picture", 200, 200, "<html>not found</html>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row starts with fresh singletons and a fresh engine; otherwise the state would
        // still be 2 from the row before and nothing would be loaded.
        TearDown();
        SetUp();
        // After SetUp, which points the search path at the fixture's own files; the packaged
        // sheets lie elsewhere.
        velmora::engine::FileUtils::getInstance()->setSearchPaths({std::string(VELMORA_BINARY_DIR) + "/assets"});
        // A null texture stands for bytes that cannot be decoded, so the last row fails at this
        // step and not at its status.
        request->setTextureMaker([](const std::string&, const std::string&) -> Texture2D* { return nullptr; });
        // Answers inside the send itself, so a failure comes back before downloadPlistTextures has
        // returned.
        request->setHttpSender([&c](HttpGet g) {
            const bool picture = g.url.ends_with(".png");
            const HttpAnswer a{g.tag, picture ? c.pictureStatus : c.frameStatus,
                               picture ? c.pictureBody : sheetFrames("wifi1.png"), true};
            if (g.done) g.done(&a);
        });
        std::vector<int32_t> heard;
        hub->onDownloadedPlistTexture = [&](int32_t state) { heard.push_back(state); };
        utils->downloadPlistTextures();
        // The packaged sheets are loaded in the background and finished in a frame, so each round
        // does both. The limit of 20 turns a sheet that never comes into a failed check instead of
        // an endless loop.
        for (int i = 0; i < 20 && utils->getPlistState() < 2; ++i) {
            velmora::engine::TextureCache::getInstance()->waitForAsyncLoads();
            velmora::engine::Director::getInstance()->stepFrames(1);
        }
        EXPECT_EQ(heard, (std::vector<int32_t>{1, 2}));
        // The server's frames name only wifi1.png, so finding icon_shop.png shows that the
        // packaged sheet was used.
        EXPECT_NE(velmora::engine::SpriteFrameCache::getInstance()->getSpriteFrameByName("icon_shop.png"), nullptr);
    }
}

// A content server that takes the requests and then stalls: the packaged sheets stand in after a
// few seconds, so the menu is not kept waiting for the HTTP time-out, and the server's sheet
// takes their place when it arrives late; a late failure leaves the packaged one.
TEST_F(ServicesFixture, ASlowContentServerGetsThePackagedSheetsMeanwhileAndItsOwnReplaceThem) {
    velmora::engine::FileUtils::getInstance()->setSearchPaths({std::string(VELMORA_BINARY_DIR) + "/assets"});
    // Requests are held unanswered, which is how the server stalls here; the test answers them
    // much later.
    std::vector<HttpGet> held;
    request->setHttpSender([&](HttpGet g) { held.push_back(std::move(g)); });
    // The texture last made from a server picture, null until one arrives. It is a plain pointer,
    // used only for comparing.
    Texture2D* late = nullptr;
    request->setTextureMaker([&](const std::string&, const std::string& key) {
        late = Texture2D::createWithRGBA(std::vector<std::uint8_t>(4, 255), 1, 1, key);
        return late;
    });
    std::vector<int32_t> heard;
    hub->onDownloadedPlistTexture = [&](int32_t state) { heard.push_back(state); };
    auto* director = velmora::engine::Director::getInstance();
    // Moves the engine's clock in steps of 0.1 s, so the patience passes without real waiting.
    // Background loads are finished before each step, so a slow disk cannot change the outcome.
    auto waitSeconds = [&](float seconds) {
        for (float t = 0; t < seconds; t += 0.1f) {
            velmora::engine::TextureCache::getInstance()->waitForAsyncLoads();
            director->stepFrame(0.1f);
        }
    };
    auto answer = [&](const std::string& suffix, long status, const std::string& body) {
        answerHeld(held, suffix, status, body);
    };

    utils->contentBaseUrl = "http://content/Resources/";
    utils->downloadPlistTextures();
    waitSeconds(Utils::kSheetPatienceSeconds - 1);
    EXPECT_EQ(utils->getPlistState(), 0) << "the server is given its few seconds";
    waitSeconds(2);
    EXPECT_EQ(utils->getPlistState(), 1) << "the packaged first sheet stands in";
    // The second sheet gets a patience of its own, counted after the first one was settled, so
    // another full span is needed before state 2.
    waitSeconds(Utils::kSheetPatienceSeconds + 1);
    ASSERT_EQ(utils->getPlistState(), 2);
    EXPECT_EQ(heard, (std::vector<int32_t>{1, 2}));
    auto* frames = velmora::engine::SpriteFrameCache::getInstance();
    ASSERT_NE(frames->getSpriteFrameByName("icon_shop.png"), nullptr);
    // Remembered now, because the same frame name will point to another texture once the server's
    // sheet is in.
    Texture2D* packaged = frames->getSpriteFrameByName("icon_shop.png")->getTexture();

    answer("menu1.png", 200, "png bytes");
    // The late sheet uses a frame name the packaged one already has, so the lookup below shows
    // which of the two won.
    answer("menu1.plist", 200, sheetFrames("icon_shop.png"));
    ASSERT_NE(late, nullptr);
    EXPECT_EQ(frames->getSpriteFrameByName("icon_shop.png")->getTexture(), late) << "the server's frame replaces it";
    EXPECT_NE(late, packaged);
    // The second sheet's late answers are failures. They must neither remove the packaged sheet
    // nor lower the state.
    answer("menu2.plist", 503, "");
    answer("menu2.png", 503, "");
    waitSeconds(1);
    EXPECT_EQ(utils->getPlistState(), 2);
    EXPECT_EQ(heard, (std::vector<int32_t>{1, 2})) << "nothing is announced twice";
}

// A picture that failed is asked for again by the next caller; a sheet that failed on the server
// and in the package is fetched again by the next attempt.
TEST_F(ServicesFixture, AFailedDownloadIsMadeAgainByALaterAttempt) {
    // The private folder holds no sheets, so the fallback to the package fails as well as the
    // server.
    velmora::engine::FileUtils::getInstance()->setSearchPaths({dir.string()});
    std::vector<std::string> urls;
    // Every request is answered with 503 inside the send, so each attempt has already failed when
    // the call returns.
    request->setHttpSender([&](HttpGet g) {
        urls.push_back(g.url);
        const HttpAnswer a{g.tag, 503, "", true};
        if (g.done) g.done(&a);
    });
    int called = 0;
    utils->LoadTextureFromURL("http://pics/a.png", [&](Texture2D*) { ++called; });
    utils->LoadTextureFromURL("http://pics/a.png", [&](Texture2D*) { ++called; });
    // The failure must clear the waiting list. If the first callback stayed there, the second
    // caller would join a download that is already over, and no second request would appear.
    EXPECT_EQ(urls, (std::vector<std::string>{"http://pics/a.png", "http://pics/a.png"}));
    EXPECT_EQ(called, 0);
    EXPECT_EQ(utils->waitingCallbackCount("http://pics/a.png"), 0u);

    urls.clear();
    utils->contentBaseUrl = "http://content/Resources/";
    utils->downloadPlistTextures();
    velmora::engine::TextureCache::getInstance()->waitForAsyncLoads();
    velmora::engine::Director::getInstance()->stepFrames(2);
    EXPECT_EQ(utils->getPlistState(), 0);
    const std::size_t first = urls.size();
    // Frames and picture of the first sheet. With nothing to stand in for it, the second sheet is
    // not begun and the state stays 0.
    EXPECT_EQ(first, 2u);
    utils->downloadPlistTextures();
    // Two more requests make four in all: the failed attempt must not leave the sheet marked as
    // being on its way.
    EXPECT_EQ(urls.size(), first + 2) << "the sheet is downloaded again";
}
