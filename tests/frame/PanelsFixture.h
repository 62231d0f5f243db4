/*
 * Puts a recording client, a held-back HTTP sender and a settable clock under the frame's
 * services, so a test sees what a screen asked for and decides what comes back. A test normally
 * calls enterReady, acts on the screen, looks at sent or gets, then answers through respond or
 * answerHttp. Both vectors belong to the fixture and not to a screen, so requests from a second
 * enterReady are added to those of the first until the test clears them.
 */
#pragma once
// The frame's information panels on a test screen: extension requests kept with their
// parameters, HTTP fetches answered by the test, responses fed through the real dispatcher,
// and one clock for the engine and the wall.

#include <string>
#include <vector>

#include "frame/FrameFixture.h"
#include "platform/engine/Label.h"
#include "platform/engine/ScrollView.h"
#include "platform/sfs2x/codec/PacketCodec.h"

class ParamsClient : public RecordingClient {
public:
    // Borrowed from the fixture, whose client factory sets it before handing the client out; Send
    // writes through it for each extension request.
    std::vector<std::pair<std::string, velmora::sfs2x::SFSObjectPtr>>* sent = nullptr;

    void Send(const std::shared_ptr<velmora::sfs2x::IRequest>& request) override {
        using namespace velmora::sfs2x;
        RecordingClient::Send(request);
        const Message m = request->Build(RequestContext{"", 1, 1});
        // Only extension messages are kept: "c" is the command name and "p" its parameters. Other
        // messages go no further than the base class.
        if (m.controller == controller::kExtension)
            sent->emplace_back(m.params->GetUtfString("c"), m.params->GetSFSObject("p"));
    }
};

class PanelsFixture : public FrameFixture {
protected:
    std::vector<std::pair<std::string, velmora::sfs2x::SFSObjectPtr>> sent;
    std::vector<HttpGet> gets;
    double clock = 1'800'000'000;

    void SetUp() override {
        FrameFixture::SetUp();
        addFrame("btn_register.png", 200, 64);
        addFrame("coffer.png", 120, 110);
        addFrame("empty.png", 4, 4);
        addFrame("btn_light.png", 255, 50);
        // Clients created later write to the same log and sent list, so a reconnect does not split
        // the record.
        connector->setClientFactory([this] {
            auto c = std::make_shared<ParamsClient>();
            c->log = &log;
            c->sent = &sent;
            clients.push_back(c);
            return std::shared_ptr<RecordingClient>(c);
        });
        // The fetch stays open, with its done callback, until the test calls answerHttp.
        request->setHttpSender([this](HttpGet get) { gets.push_back(std::move(get)); });
        Utils::setClockForTesting([this] { return clock; });
        utils->addViLangFromData(R"(<plist><dict>
<key>tu_den</key><string>%s - %s</string>
</dict></plist>)");
    }

    void TearDown() override {
        // The installed lambda captures this fixture, so it must be removed before the fixture is
        // destroyed.
        Utils::setClockForTesting(nullptr);
        FrameFixture::TearDown();
    }

    // A connected screen whose menu sheets are in.
    TestScreen* enterReady(bool payments, SceneTag tag = SceneTag::Main) {
        // Set before the screen is entered, so that code reading the flag during construction
        // already sees it.
        utils->gameConfig.pmE = payments;
        enterScreen(tag);
        if (!client()) connectClient();
        screen->onDownloadedPlistTexture(2);
        return screen;
    }

    // Wall clock and engine clock move together, one second at a time.
    void pass(int seconds) {
        for (int i = 0; i < seconds; ++i) {
            // The wall clock moves first, so a timer fired inside advance already reads the new
            // second.
            clock += 1;
            advance(1);
        }
    }

    void respond(const std::string& command, const velmora::sfs2x::ByteArray& payload) {
        auto params = velmora::sfs2x::SFSObject::NewInstance();
        params->PutByteArray("d", payload);
        response->onExtensionResponse(command, params);
    }

    std::vector<std::string> commands() const {
        std::vector<std::string> out;
        for (const auto& [command, params] : sent) out.push_back(command);
        return out;
    }
    velmora::sfs2x::ByteArray lastPayload(const std::string& command) const {
        // Searching from the back returns the newest request when a command was sent more than
        // once.
        for (auto it = sent.rbegin(); it != sent.rend(); ++it)
            if (it->first == command) return velmora::sfs2x::ByteArray(it->second->GetByteArray("d"));
        ADD_FAILURE() << "no request " << command;
        return {};
    }

    void answerHttp(std::size_t index, const std::string& body, bool ok = true) {
        ASSERT_LT(index, gets.size());
        const HttpAnswer a{gets[index].tag, ok ? 200 : 404, body, ok};
        // The callback may start another fetch, which appends to gets and can move its elements,
        // so it is copied out before it runs.
        auto done = gets[index].done;
        done(&a);
    }

    template <class T = velmora::engine::Node*>
    static T find(velmora::engine::Node* from, std::initializer_list<const char*> path) {
        velmora::engine::Node* node = from;
        for (const char* name : path) {
            // A missing step ends the walk with null instead of a crash; a node of another type
            // also gives null, through the cast below.
            if (!node) return nullptr;
            node = node->getChildByName(name);
        }
        return dynamic_cast<T>(node);
    }
    static std::string textOf(velmora::engine::Node* node, const char* name) {
        auto* label = node ? dynamic_cast<velmora::engine::Label*>(node->getChildByName(name)) : nullptr;
        return label ? label->getString() : "<none>";
    }
    // The visible rows of a list, by their tag order.
    static std::vector<velmora::engine::Node*> shownRows(velmora::engine::Node* list) {
        std::vector<velmora::engine::Node*> rows;
        for (auto* row : list->getChildren())
            if (row->isVisible()) rows.push_back(row);
        std::sort(rows.begin(), rows.end(), [](auto* a, auto* b) { return a->getTag() < b->getTag(); });
        return rows;
    }
};
