// The action log: nothing leaves before it is enabled, each line has its fixed form, and texts
// from the server cannot reshape the upload address.

#include "NetFixture.h"

#include "table/GameLogger.h"

namespace {

// Checks the address that GameLogger builds for each game event. The logger sends through the
// fixture's request object, whose sender is replaced here, so each upload lands in gets and
// nothing reaches the network. A test enables the logger, may set the user and room that are put
// in front of the line, logs events and compares the addresses in order.
class GameLoggerTest : public NetFixture {
protected:
    std::unique_ptr<GameLogger> logger;
    std::vector<HttpGet> gets;
    void SetUp() override {
        NetFixture::SetUp();
        logger = std::make_unique<GameLogger>();
        request->setHttpSender([this](HttpGet g) { gets.push_back(std::move(g)); });
        logger->setHost("http://127.0.0.1:8899/qvx/client-log?data=");
    }
    void TearDown() override {
        // The logger goes before the base fixture, which owns the request object it sends through.
        logger.reset();
        NetFixture::TearDown();
    }
};

TEST_F(GameLoggerTest, NothingIsSentUntilEnabled) {
    logger->logEndMatchTie();
    EXPECT_TRUE(gets.empty());
    logger->setEnabled(true);
    // One upload after this second call also proves that the event logged while disabled was
    // dropped and not kept for later.
    logger->logEndMatchTie();
    ASSERT_EQ(gets.size(), 1u);
    EXPECT_EQ(gets[0].tag, "3");
    EXPECT_EQ(gets[0].url, "http://127.0.0.1:8899/qvx/client-log?data=%20HetVan:%20Hoa`");
}

TEST_F(GameLoggerTest, EachEventHasItsLine) {
    logger->setEnabled(true);
    CardHandData onlyThree;
    onlyThree.que = {3};
    CardHandData ca;
    ca.ca = {3, 1, 2};
    ca.que = {255};
    // The cards are written as one group per label, each value followed by a comma. Que is the
    // last label, so a hand with only que {3} is the empty text plus "3,".
    logger->logUserBash(BashData{12, 7, 15, false, false, 0, onlyThree});
    logger->logUserBashBack(BashBackData{1, 2, 3, false, 4, true, true, 0, ca});
    logger->logUserForward(ForwardData{1, 2, 0});
    logger->logUserHold(HoldData{1, 5, 6, 2, false, 0, {}});
    logger->logUserPenet(PenetData{1, 9, false, 0, {}});
    // 200 here and 255 above are over 127, so they would print as negative numbers if treated as
    // signed bytes.
    logger->logUserPick(PickData{1, 200, 2, true, true, 0, 0});
    logger->logEndMatch(EndMatchData{4, {}, 0, {}});
    const std::string empty = "%20BaiTrenTay:%20ThienKhai:%20Chan:%20BaDau:%20Ca:%20Que:";
    const std::vector<std::string> lines = {
        "%20DanhBai: 12 danh 7%20Chuyen luot:15" + empty + "3,",
        "%20TraCua: 1 danh 2 cho 3%20Chuyen luot:4%20Co the Chiu%20Co the Chiu U"
        "%20BaiTrenTay:%20ThienKhai:%20Chan:%20BaDau:%20Ca:3,1,2,%20Que:255,",
        "%20DuoiBai: 1 duoi %20Chuyen luot:2",
        "%20AnBai: 1 lay 5 an 6%20Chuyen luot:2" + empty,
        "%20Chiu: 1 chiu 9" + empty,
        "%20Boc: 1 boc 200%20Chuyen luot:2%20Co the Chiu%20Co the U",
        "%20HetVan: 4 thang",
    };
    ASSERT_EQ(gets.size(), lines.size());
    // The address carries no plain space: HTTP clients refuse those.
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(gets[i].url, "http://127.0.0.1:8899/qvx/client-log?data=" + GameLogger::urlSafe(lines[i]));
    // Spelled out in full because the loop builds its expectation with urlSafe itself. The plain
    // space before an existing %20 becomes a second %20, and the existing one is not encoded
    // again.
    EXPECT_EQ(gets[2].url, "http://127.0.0.1:8899/qvx/client-log?data=%20DuoiBai:%201%20duoi%20%20Chuyen%20luot:2");
}

TEST_F(GameLoggerTest, NamesFromTheServerAreEncodedInTheAddress) {
    logger->setEnabled(true);
    UserData u;
    u.userName = "an&x=1#";
    u.userId = 42;
    logger->setUser(u);
    logger->setRoom(true, 5000, "Bàn 3");
    logger->logEndMatchTie();
    ASSERT_EQ(gets.size(), 1u);
    // A raw "&" or "#" would cut the data value short. The "à" becomes its two UTF-8 bytes, C3 and
    // A0.
    EXPECT_EQ(gets[0].url, "http://127.0.0.1:8899/qvx/client-log?data="
                           "%20Player:%20an%26x%3D1%23%20-%2042%20Phong:%205000%20Quan%20-%20Ban%20B%C3%A0n%203%20HetVan:%20Hoa`");
}

}  // namespace
