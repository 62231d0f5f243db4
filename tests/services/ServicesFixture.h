/*
 * Builds the whole client around a fake network link, so a test can drive it and read back what it
 * tried to send. The connector gets each client from a factory that returns a RecordingClient, and
 * all of these write into one log held by the fixture, so the log spans reconnects. Nothing leaves
 * the process: a test answers by emitting events or by calling the response object directly. The
 * engine's paths must be set before the singletons are made, and the singletons are taken down in
 * reverse order before the folder goes.
 */
#pragma once
// The client's singletons over a recording game-server client, on the headless engine, with
// settings, keys and resources in a private folder per test.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "net/EventHandler.h"
#include "net/SFSClient.h"
#include "net/SFSConnector.h"
#include "net/SFSGEvent.h"
#include "net/SFSRequest.h"
#include "net/SFSResponse.h"
#include "platform/engine/Engine.h"
#include "platform/sfs2x/codec/PacketCodec.h"
#include "services/Tracker.h"
#include "services/Utils.h"
#include "services/UtilsTestSupport.h"

// Records connects and sends; the test plays the network thread through emit().
class RecordingClient : public SFSClient {
public:
    struct Log {
        std::vector<std::pair<std::string, int32_t>> connects;
        // Zone logins as (user name, zone); extension requests by command.
        std::vector<std::pair<std::string, std::string>> logins;
        std::vector<std::string> digests;
        std::vector<std::string> commands;
        int disconnects = 0;
    };

    // Not owned. The factory sets it before handing the client out, since Connect, Send and
    // Disconnect write through it without a check.
    Log* log = nullptr;
    // Connect leaves this false; a test that wants a live link sets it itself.
    bool connected = false;
    // One listener per event type: adding a second for the same type replaces the first.
    std::map<std::string, velmora::sfs2x::EventListener, std::less<>> listeners;

    void ThreadSafeMode(bool) override {}
    void ForceIPv6(bool) override {}
    void AddEventListener(std::string_view type, velmora::sfs2x::EventListener l) override {
        listeners[std::string(type)] = std::move(l);
    }
    void Connect(const std::string& host, int32_t port) override { log->connects.emplace_back(host, port); }
    // Builds the real message and sorts it by controller and action: extension requests go into
    // commands, logins into logins, and anything else is ignored.
    void Send(const std::shared_ptr<velmora::sfs2x::IRequest>& request) override {
        using namespace velmora::sfs2x;
        // An empty token keeps the password field equal to what the client handed over.
        const Message m = request->Build(RequestContext{"", 1, 1});
        if (m.controller == controller::kExtension) {
            log->commands.emplace_back(m.params->GetUtfString("c"));
        } else if (m.action == action::kLogin) {
            log->logins.emplace_back(m.params->GetUtfString("un"), m.params->GetUtfString("zn"));
        }
    }
    void EnableLagMonitor(bool, int) override {}
    bool IsConnected() const override { return connected; }
    // Each call is counted, but the lost event is emitted only when the link was up. The flag
    // drops before the emit, so a listener that disconnects again returns early instead of
    // recursing.
    void Disconnect() override {
        ++log->disconnects;
        if (!connected) return;
        connected = false;
        emit(velmora::sfs2x::SFSEvent("CONNECTION_LOST", {{"reason", std::string("manual")}}));
    }
    // Runs the listener inside the call, on the caller's thread; an event without a listener is
    // dropped.
    void emit(const velmora::sfs2x::SFSEvent& event) {
        if (auto it = listeners.find(event.Type()); it != listeners.end()) it->second(event);
    }
};

class ServicesFixture : public ::testing::Test {
protected:
    RecordingClient::Log log;
    // Every client the factory made, newest last. The shared ownership keeps a client readable
    // even after the connector has let go of it.
    std::vector<std::shared_ptr<RecordingClient>> clients;
    std::filesystem::path dir;

    std::unique_ptr<SFSGEvent> pump;
    std::unique_ptr<SFSConnector> connector;
    std::unique_ptr<SFSRequest> request;
    std::unique_ptr<SFSResponse> response;
    std::unique_ptr<EventHandler> hub;
    std::unique_ptr<Utils> utils;
    std::unique_ptr<Tracker> tracker;

    void SetUp() override {
        // Engine state outlives a single test, so it is cleared before any path is set on it.
        velmora::engine::resetEngine();
        dir = std::filesystem::temp_directory_path() /
              ("velmora-services-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        auto* files = velmora::engine::FileUtils::getInstance();
        files->setSearchPaths({servicesFixtureDir()});
        files->setWritablePath(dir.string() + "/");
        // Has to precede the singletons: a new Utils already holds the purchases kept in the
        // settings, so it must find this test's file.
        velmora::engine::UserDefault::getInstance()->setFilePath((dir / "settings.xml").string());

        pump = std::make_unique<SFSGEvent>();
        connector = std::make_unique<SFSConnector>();
        request = std::make_unique<SFSRequest>();
        response = std::make_unique<SFSResponse>();
        hub = std::make_unique<EventHandler>();
        utils = std::make_unique<Utils>();
        tracker = std::make_unique<Tracker>();
        connector->setClientFactory([this] {
            auto c = std::make_shared<RecordingClient>();
            c->log = &log;
            clients.push_back(c);
            return c;
        });
    }

    void TearDown() override {
        // The engine is reset while the singletons still exist; they then go in reverse order of
        // creation.
        velmora::engine::resetEngine();
        tracker.reset();
        utils.reset();
        hub.reset();
        response.reset();
        request.reset();
        connector.reset();
        pump.reset();
        clients.clear();
        std::filesystem::remove_all(dir);
    }

    // The newest client, or null before the first connection; the pointer stays owned by the list.
    RecordingClient* client() { return clients.empty() ? nullptr : clients.back().get(); }
    // Reads the bytes on disk rather than the values in memory, so a test sees what was really
    // written. A file that cannot be opened gives an empty string.
    std::string rawSettings() const {
        std::ifstream in(velmora::engine::UserDefault::getInstance()->getFilePath(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};
