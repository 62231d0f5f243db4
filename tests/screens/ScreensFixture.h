/*
 * Lets a test play both the server and the player against real screens. SetUp replaces the outside
 * world with recorders: the connector gets capturing clients, HTTP requests pile up in a list, and
 * the clock and analytics are read from the fixture. A test then enters a screen with enterReal,
 * feeds it through answer, linkUp and zoneLoggedIn, taps nodes by name, and checks what was sent
 * or shown. Node lookups start at the current scene, so enterReal has to come before them.
 */
#pragma once
// The real screens on the headless engine over a recording game-server client: HTTP answered by
// the test, extension requests kept with their parameters, screen changes recorded.

#include <map>
#include <string>
#include <vector>

#include "frame/FrameFixture.h"
#include "platform/engine/UserDefault.h"
#include "platform/host/Activity.h"
#include "platform/sfs2x/codec/PacketCodec.h"

// Keeps every extension request with its parameter object.
class CapturingClient : public RecordingClient {
public:
    // Both pointers are borrowed from the fixture and must be set before the first Send, which
    // follows them without a null check.
    std::vector<std::pair<std::string, velmora::sfs2x::SFSObjectPtr>>* sent = nullptr;
    std::vector<std::string>* zoneLogins = nullptr;  // zone names, in order

    void Send(const std::shared_ptr<velmora::sfs2x::IRequest>& request) override {
        using namespace velmora::sfs2x;
        RecordingClient::Send(request);
        // The request is built a second time here just to read its contents, with a placeholder
        // context. Extension calls and logins are noted; other messages get no entry in these two
        // lists.
        const Message m = request->Build(RequestContext{"", 1, 1});
        if (m.controller == controller::kExtension)
            sent->emplace_back(m.params->GetUtfString("c"), m.params->GetSFSObject("p"));
        else if (m.action == action::kLogin)
            zoneLogins->emplace_back(m.params->GetUtfString("zn"));
    }
};

class RecordingAnalytics : public velmora::host::Analytics {
public:
    std::vector<std::string> registrations;
    std::vector<std::pair<std::string, double>> purchases;  // provider, amount
    void trackRegistration(const std::string& kind) override { registrations.push_back(kind); }
    void trackPurchaseSuccess(const std::string&, const std::string& item, const std::string&,
                              double amount) override {
        // Of the three strings, the second is stored with the amount; the first and third are
        // dropped.
        purchases.emplace_back(item, amount);
    }
};

class ScreensFixture : public FrameFixture {
protected:
    std::vector<HttpGet> gets;
    std::vector<std::pair<std::string, velmora::sfs2x::SFSObjectPtr>> sent;
    std::vector<std::string> zoneLogins;
    RecordingAnalytics analytics;
    // Assign to this in a test to move time: the hook set in SetUp reads it afresh on each call.
    double clock = 1'800'000'000;

    void SetUp() override {
        FrameFixture::SetUp();
        // Buttons need a size to be touched.
        for (const char* name : {"btn_login.png", "btn_register.png", "btn_fb.png", "btn_turn_back.png", "box0.png",
                                 "box.png", "btn_back.png", "nha_tranh.png", "dinhlang.png", "dtd.png", "loidai.png",
                                 "table_NhaTranh.png", "table_SoLo.png", "table_VuongPhu.png"})
            addFrame(name, 200, 70);
        addFrame("money_bg.png", 255, 55);
        addFrame("ga_on.png", 36, 36);
        addFrame("ga_off.png", 36, 36);
        // Each connection gets its own client, but all of them write into the same fixture lists,
        // so the record runs on across reconnects.
        connector->setClientFactory([this] {
            auto c = std::make_shared<CapturingClient>();
            c->log = &log;
            c->sent = &sent;
            c->zoneLogins = &zoneLogins;
            clients.push_back(c);
            // The explicit base type fixes the lambda's return type, which would otherwise be
            // deduced as a pointer to the derived client.
            return std::shared_ptr<RecordingClient>(c);
        });
        // Requests are only queued, so a screen stays waiting until the test calls answer with the
        // request's index.
        request->setHttpSender([this](HttpGet get) { gets.push_back(std::move(get)); });
        Utils::setClockForTesting([this] { return clock; });
        velmora::host::setAnalytics(&analytics);
        utils->addViLangFromData(R"(<plist><dict>
<key>error_connection</key><string>Loi ket noi</string>
<key>connection_failed</key><string>Mat ket noi</string>
<key>invite_content</key><string>%s moi ban vao ban %d, cuoc %s (%d)</string>
<key>error_displayname_format</key><string>Ten hien thi sai</string>
<key>tai_khoan_khong_dung</key><string>Tai khoan khong dung</string>
<key>table</key><string>Ban</string>
</dict></plist>)");
    }

    void TearDown() override {
        // The analytics pointer and the clock lambda refer to this fixture, so both hooks are
        // removed before it is destroyed.
        velmora::host::setAnalytics(nullptr);
        Utils::setClockForTesting(nullptr);
        FrameFixture::TearDown();
    }

    // The configuration document; drop names a key to leave out.
    static std::string configBody(bool pmE, const std::string& drop = "") {
        // Values are raw JSON text, written out unescaped, which is why strings carry their own
        // quotes and numbers do not.
        const std::vector<std::pair<std::string, std::string>> keys = {
            {"pmE", pmE ? "true" : "false"}, {"pmEIOS", "false"}, {"name", "\"Authen\""},
            {"host", "\"10.0.0.1\""}, {"port", "9933"}, {"websocket", "8080"}, {"version", "1000"},
            {"versionIOS", "9"}, {"ip_rs", "\"10.0.0.1\""}, {"phone", "\"19006868\""},
            {"smsVT", "\"a\""}, {"smsVNPVMS", "\"b\""}, {"smsKH", "\"c\""}, {"smsMK", "\"VLM MK 8085\""},
            {"fb", "\"f\""}, {"a", "\"g\""}, {"i", "\"h\""}, {"updatenow", "false"}, {"inapp", "\"1\""},
            {"invite", "true"}};
        std::string body = "{";
        for (const auto& [key, value] : keys) {
            if (key == drop) continue;
            // A length of 1 means only the brace is there. Testing the length rather than the loop
            // position keeps the commas right even when the first key is dropped.
            if (body.size() > 1) body += ",";
            body += "\"" + key + "\":" + value;
        }
        return body + "}";
    }

    // Answers the HTTP request number index (an empty body or no answer is a failure).
    void answer(std::size_t index, const std::string& body, bool ok = true) {
        ASSERT_LT(index, gets.size());
        const HttpAnswer a{gets[index].tag, ok ? 200 : 0, body, ok};
        // The callback is copied out first: it may issue another request, and growing the list
        // could destroy the stored callback while it runs.
        auto done = gets[index].done;
        done(&a);
    }
    std::size_t configGets() const {
        std::size_t n = 0;
        for (const auto& g : gets)
            if (g.tag == "1") ++n;
        // Answered requests still count, since answer leaves them in the list.
        return n;
    }

    // The zone table the server sends after a login: group 0 silver, group 1 gold.
    void setZones() {
        auto zone = [](const std::string& name, int port) {
            ZoneData z;
            z.name = name;
            z.host = "10.0.0.2";
            z.port = port;
            return z;
        };
        // Ports tell the zones apart: the hundreds give the group and the rest the position, so
        // VuongPhu is 102 in group 0 and VuongPhuQuan is 202 in group 1.
        utils->setZoneTable({{zone("NhaTranh", 100), zone("SanDinh", 101), zone("VuongPhu", 102),
                              zone("SoLoXu", 103), zone("Authen", 104)},
                             {zone("NhaTranhQuan", 200), zone("SanDinhQuan", 201), zone("VuongPhuQuan", 202),
                              zone("SoLoQuan", 203), zone("Authen", 204), zone("AutoTourQVX", 205)}});
    }

    void setMe(const std::string& user, const std::string& display) {
        UserData me;
        me.userId = 42;
        me.userName = user;
        me.displayName = display;
        me.gold = 1000;
        me.silver = 500;
        utils->setUserDataMe(me);
    }

    template <class T>
    T* enterReal() {
        auto* next = BaseScene::createScene<T>();
        utils->replaceScene(next);
        // One frame is run so that the scene change is carried out before the test looks at the
        // new screen.
        step(1);
        screen = nullptr;
        current = next;
        return next;
    }

    std::vector<velmora::engine::Node*> notices() const {
        std::vector<velmora::engine::Node*> out;
        // Only direct children of the root layer are looked at. A notice is recognised by its
        // content label, and hidden ones are skipped.
        for (auto* child : current->getRootLayer()->getChildren())
            if (child->isVisible() && child->getChildByName("lbcontent")) out.push_back(child);
        return out;
    }
    std::vector<std::string> noticeTexts() const {
        std::vector<std::string> out;
        for (auto* n : notices()) out.push_back(noticeText(n));
        return out;
    }
    std::vector<std::string> commands() const {
        std::vector<std::string> out;
        for (const auto& s : sent) out.push_back(s.first);
        return out;
    }
    // The last extension request with that command, or null.
    velmora::sfs2x::SFSObjectPtr lastSent(const std::string& command) const {
        // Searching from the end makes the latest win: after A, B, A, asking for A gives the third
        // request's parameters.
        for (auto it = sent.rbegin(); it != sent.rend(); ++it)
            if (it->first == command) return it->second;
        return nullptr;
    }

    velmora::engine::Node* named(const std::string& name) const { return find(current, name); }
    // Depth first, parent before children, so with duplicate names the first in that order is
    // returned. Visibility is not checked, so a hidden node can be found too.
    static velmora::engine::Node* find(velmora::engine::Node* root, const std::string& name) {
        if (!root) return nullptr;
        if (root->getName() == name) return root;
        for (auto* child : root->getChildren())
            if (auto* found = find(child, name)) return found;
        return nullptr;
    }
    void tapNamed(const std::string& name) {
        auto* node = named(name);
        ASSERT_NE(node, nullptr) << name;
        tapNode(node);
    }
    void tapNoticeOk(velmora::engine::Node* notice) { tapNode(notice->getChildByName("btnsubmit")); }
    // As the network thread would deliver them, then one frame drains them.
    void linkUp() {
        ASSERT_NE(client(), nullptr);
        // Set before the event goes out, so that a handler asking the client about its state finds
        // it connected.
        client()->connected = true;
        emit("CONNECTION", {{"success", true}});
        step(2);
    }
    // Plays the server's reply only; zoneLogins holds the logins the game asked for and is not
    // changed here.
    void zoneLoggedIn(const std::string& zone) {
        emit("LOGIN", {{"zone", zone}});
        step(2);
    }

    // Null until enterReal sets it; named copes with that, while notices does not.
    BaseScene* current = nullptr;
};
