// Outgoing requests: the parameter object of each style byte for byte, the refusals, and the
// HTTP fetches with their listeners.

#include "NetFixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Turns spaced hex text into bytes. Two digits make a byte, wherever the spaces fall: in "c350"
// the c gives 12 and the 3 gives 3, so the first byte is 12 * 16 + 3 = 195. Other characters are
// not checked for, and a single digit left at the end is dropped.
Bytes hex(std::string_view text) {
    Bytes out;
    int high = -1;
    for (char c : text) {
        if (c == ' ') continue;
        const int v = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<uint8_t>(high * 16 + v));
            high = -1;
        }
    }
    return out;
}

// The bare characters. The two-byte length in front of a text has to be spelled out in the hex
// before it.
Bytes ascii(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class RequestTest : public NetFixture {
protected:
    void SetUp() override {
        NetFixture::SetUp();
        // Sent along by the two login requests, so it is set before the table runs; its six
        // characters are the 0006 in the expected bytes.
        state.versionName = "1.0.12";
        connector->InitializeSmartFox();
    }

    // The one request sent since the last call: its command and its parameter object's bytes.
    std::pair<std::string, Bytes> last() {
        // An EXPECT, since ASSERT cannot be used in a function that returns a value; the check
        // below then guards back(). Clearing the list lets the next call prove that it sent one
        // request too.
        EXPECT_EQ(sent.size(), 1u);
        if (sent.empty()) return {};
        auto s = sent.back();
        sent.clear();
        return {s.command, s.params->ToBinary()};
    }
};

TEST_F(RequestTest, ParameterObjectsAreLaidOutByteForByte) {
    struct Case {
        std::function<void(SFSRequest&)> call;
        std::string command;
        Bytes params;
    };
    // How to read the first case: 12 opens an object, 0002 is its entry count, 0001 31 is the
    // one-character key "1", 02 marks a byte and 07 is the argument. A payload under "d" has a
    // four-byte length: RequestChargeCard gives 0014, that is 20, for three texts of 2 + 2 bytes
    // and two four-byte numbers. The RequestPlayHistory cases pin an inversion that is easy to
    // break: a first argument of 1 is written as 00, and 0 as 01.
    const std::vector<Case> cases = {
        // Keyed values.
        {[](SFSRequest& r) { r.RequestGameBash(7, 3); }, "132", hex("12 0002 0001 31 02 07 0001 32 02 03")},
        {[](SFSRequest& r) { r.RequestJoinRoom("g1b4", false); }, "7",
         hex("12 0003 0001 70 01 01 0001 31 08 0004") + ascii("g1b4") + hex("0001 32 01 00")},
        {[](SFSRequest& r) { r.Ping(0x123456789ALL); }, "85", hex("12 0001 0001 73 05 0000 0012 3456 789a")},
        {[](SFSRequest& r) { r.RequestLogin("an", "0cc175b9"); }, "710",
         hex("12 0004 0001 31 08 0002") + ascii("an") + hex("0001 32 08 0008") + ascii("0cc175b9") +
             hex("0001 33 08 0007") + ascii("android") + hex("0001 34 08 0006") + ascii("1.0.12")},
        {[](SFSRequest& r) { r.RequestActiveAccountKit("ok"); }, "805",
         hex("12 0002 0001 31 04 0000 0001 0001 32 08 0002") + ascii("ok")},
        // A payload under "d", with keyed values after it.
        {[](SFSRequest& r) { r.RequestPlayHistory(1, 3); }, "714", hex("12 0001 0001 64 0a 0000 0005 00 0000 0003")},
        {[](SFSRequest& r) { r.RequestPlayHistory(0, 0); }, "714", hex("12 0001 0001 64 0a 0000 0005 01 0000 0000")},
        {[](SFSRequest& r) { r.RequestGameWinCrest({}); }, "23", hex("12 0001 0001 64 0a 0000 0001 00")},
        {[](SFSRequest& r) { r.RequestGameWinCrest({4, 9}); }, "23", hex("12 0001 0001 64 0a 0000 0003 02 04 09")},
        {[](SFSRequest& r) { r.RequestGameTableInfo(1, 0); }, "31", hex("12 0001 0001 64 0a 0000 0002 01 00")},
        {[](SFSRequest& r) { r.RequestChargeCard("12", "34", "VT", 2, 50000); }, "80",
         hex("12 0001 0001 64 0a 0000 0014 0002") + ascii("12") + hex("0002") + ascii("34") + hex("0002") +
             ascii("VT") + hex("0000 0002 0000 c350")},
        {[](SFSRequest& r) { r.RequestLoginFacebook("tk"); }, "712",
         hex("12 0003 0001 64 0a 0000 0004 0002") + ascii("tk") + hex("0001 33 08 0007") + ascii("android") +
             hex("0001 34 08 0006") + ascii("1.0.12")},
        // Empty objects.
        {[](SFSRequest& r) { r.RequestGamePick(); }, "9", hex("12 0000")},
        {[](SFSRequest& r) { r.RequestKeepConnection(); }, "55", hex("12 0000")},
    };
    for (const auto& c : cases) {
        c.call(*request);
        const auto [command, params] = last();
        EXPECT_EQ(command, c.command);
        EXPECT_EQ(params, c.params) << "command " << c.command;
    }
}

TEST_F(RequestTest, PaymentNeedsThreeFieldsAndCarriesThePlatformSecond) {
    EXPECT_FALSE(request->RequestPayment("", true));
    // Two spaces in a row do not make a third field. A refusal returns false and sends nothing.
    EXPECT_FALSE(request->RequestPayment("product  token", true));
    EXPECT_TRUE(sent.empty());

    ASSERT_TRUE(request->RequestPayment("goi1 tok sig", true));
    const auto [command, params] = last();
    EXPECT_EQ(command, "716");
    // The platform takes key "2", so the second and third fields of the input move on to "3" and
    // "4", and the flag ends up under "5".
    EXPECT_EQ(params, hex("12 0005 0001 31 08 0004") + ascii("goi1") + hex("0001 32 08 0007") + ascii("android") +
                          hex("0001 33 08 0003") + ascii("tok") + hex("0001 34 08 0003") + ascii("sig") +
                          hex("0001 35 01 01"));
}

TEST_F(RequestTest, RegisterTourSendsThePhoneNumberOfTheSettings) {
    request->setRegisterTourPhone("0987654321");
    request->RequestRegisterTour();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].params->GetInt("1"), 1);
    EXPECT_EQ(sent[0].params->GetUtfString("2"), "0987654321");
}

TEST_F(RequestTest, RequestsWithoutAClientOrWhoseSendThrowsAreDropped) {
    // Assigning alone would build the new connector while the old one is alive and run the old
    // destructor afterwards. Resetting first keeps the two from overlapping.
    connector.reset();
    connector = std::make_unique<SFSConnector>();  // no client yet
    request->RequestGamePick();
    EXPECT_FALSE(request->IsConnected());

    // The factory set in SetUp went with the old connector. This one does not fill `clients`, so
    // client() is not usable here.
    connector->setClientFactory([this] {
        auto c = std::make_shared<ScriptedClient>();
        c->throwOnSend = true;
        c->sent = &sent;
        return c;
    });
    connector->InitializeSmartFox();
    // The client throws before it notes anything, so what this proves is that no exception gets
    // out of the two calls.
    request->RequestGamePick();
    request->LoginZone("", "guest", "Authen");
    EXPECT_TRUE(sent.empty());
}

TEST_F(RequestTest, ChatAndZoneLoginGoThroughTheClient) {
    request->LoginZone("an", "pw", "Authen");
    request->SendPublicMessage("xin chào");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].command, "login");
    EXPECT_EQ(sent[0].params->GetUtfString("zn"), "Authen");
    EXPECT_EQ(sent[1].command, "public");
    EXPECT_EQ(sent[1].params->GetUtfString("m"), "xin chào");
}

class HttpTest : public NetFixture {
protected:
    std::vector<HttpGet> gets;
    std::vector<std::string> heard;

    void SetUp() override {
        NetFixture::SetUp();
        // Keeps the request instead of sending it. Nothing is answered until the test calls
        // answer() with the request's index.
        request->setHttpSender([this](HttpGet g) { gets.push_back(std::move(g)); });
        request->httpListeners["scene"] = [this](int32_t tag, const std::string& body) {
            heard.push_back("scene " + std::to_string(tag) + " " + body);
        };
        request->httpListeners["utils"] = [this](int32_t tag, const std::string& body) {
            heard.push_back("utils " + std::to_string(tag) + " " + body);
        };
        request->httpFailureListeners["scene"] = [this](int32_t tag) { heard.push_back("failed " + std::to_string(tag)); };
    }

    // Plays the HTTP reply. The tag is taken from the request, and `a` lives just for the duration
    // of this call, so done() must not keep the pointer. An index with no request throws out of
    // at().
    void answer(std::size_t i, long status, std::string body, bool succeeded = true) {
        HttpAnswer a{gets.at(i).tag, status, std::move(body), succeeded};
        gets.at(i).done(&a);
    }
};

TEST_F(HttpTest, TextFetchesReachEveryListenerOrEveryFailureListenerByTag) {
    request->RequestHttpGet("http://127.0.0.1:8899/qmv.txt", 1);
    request->RequestHttpGet("http://127.0.0.1:8899/Resources/huvang.txt", 2);
    request->RequestHttpGet("http://127.0.0.1:8899/none", 7);
    ASSERT_EQ(gets.size(), 3u);
    EXPECT_EQ(gets[0].headers, std::vector<std::string>{"Content-Type: application/json; charset=utf-8"});

    answer(0, 200, "{}");
    // Status 404 counts as a failure although the transfer itself succeeded. There is one failure
    // listener, so each failure is heard once.
    answer(1, 404, "missing");
    answer(2, 0, "", false);
    gets[0].done(nullptr);  // no response at all: nothing happens
    EXPECT_EQ(heard, (std::vector<std::string>{"scene 1 {}", "utils 1 {}", "failed 2", "failed 7"}));
}

TEST_F(HttpTest, AListenerThatLeavesDuringTheCallbackDoesNotBreakTheBroadcast) {
    request->httpListeners["scene"] = [this](int32_t, const std::string&) {
        // Erasing the entry destroys the stored function while it runs, yet its captured `this` is
        // used again below, so the broadcast has to call a copy. "utils" is gone before its turn
        // and must not be called.
        request->httpListeners.erase("scene");
        request->httpListeners.erase("utils");
        heard.push_back("left");
    };
    request->RequestHttpGet("http://x/a", 1);
    answer(0, 200, "body");
    EXPECT_EQ(heard, std::vector<std::string>{"left"});
}

TEST_F(HttpTest, DownloadedTexturesAreFiledUnderTheKeyOrTheFileName) {
    std::vector<std::pair<std::string, std::string>> filed;  // key, bytes
    std::vector<std::string> reported;
    // A marker that is compared but not dereferenced here; the address of `filed` merely makes it
    // non-null.
    auto* fakeTexture = reinterpret_cast<velmora::engine::Texture2D*>(&filed);
    request->setTextureMaker([&](const std::string& bytes, const std::string& key) -> velmora::engine::Texture2D* {
        if (bytes == "not a picture") return nullptr;
        filed.emplace_back(key, bytes);
        return fakeTexture;
    });
    request->onTextureLoaded = [&](const std::string& url, velmora::engine::Texture2D* t) {
        EXPECT_EQ(t, fakeTexture);
        reported.push_back(url);
    };

    // With an empty key the part after the last slash, menu.png, becomes the key.
    request->LoadTextureFromURL("http://127.0.0.1:8899/Resources/imgs/menu.png", "");
    request->LoadTextureFromURL("http://127.0.0.1:8899/Resources/a.png", "avatar_7");
    request->LoadTextureFromURL("http://127.0.0.1:8899/Resources/b.png", "");
    request->LoadTextureFromURL("http://127.0.0.1:8899/Resources/c.png", "");
    answer(0, 200, "PNG1");
    answer(1, 200, "PNG2");
    // The 404 must not reach the texture maker. The fourth answer does, but a null texture means
    // that nothing is filed or reported.
    answer(2, 404, "PNG3");
    answer(3, 200, "not a picture");

    EXPECT_EQ(filed, (std::vector<std::pair<std::string, std::string>>{{"menu.png", "PNG1"}, {"avatar_7", "PNG2"}}));
    EXPECT_EQ(reported, (std::vector<std::string>{"http://127.0.0.1:8899/Resources/imgs/menu.png",
                                                  "http://127.0.0.1:8899/Resources/a.png"}));
    EXPECT_TRUE(heard.empty());  // texture downloads are not text fetches
}

}  // namespace
