// The bundled server as a child: what it reports, how it fails, how it ends. Small shell
// scripts stand in for velmora-server.
#include "platform/host/LocalServer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

using velmora::host::LocalServer;
namespace fs = std::filesystem;

namespace {

// Each test works in its own directory, named from the process id and the test name, so test
// processes running side by side never share a script, a log or a data folder.
class LocalServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("velmora-localserver-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Writes the body as an executable shell script and returns its path. The unnamed stream
    // closes at the end of its statement, so the file is complete and no longer open for writing
    // before it is run. A second call overwrites the first script.
    std::string script(const std::string& body) {
        const fs::path path = dir_ / "fake-server";
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        ::chmod(path.c_str(), 0700);
        return path.string();
    }
    // Neither data nor logs exists at this point: the first test relies on the start to create
    // both.
    LocalServer::Settings settings(const std::string& program) {
        return {program, (dir_ / "data").string(), "/assets", (dir_ / "logs" / "server.log").string(), {"--bots", "3"}};
    }
    // Polls as the login screen does, for at most 10 s.
    static LocalServer::State settle(LocalServer& server) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (server.poll() == LocalServer::State::Starting && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // If the deadline passes, this is still Starting, so a stuck child fails the caller's
        // expectation instead of hanging the run.
        return server.state();
    }
    fs::path dir_;
};

TEST_F(LocalServerTest, AReadyServerGivesItsConfigurationAddressAndEndsWithStop) {
    // The arguments are written before the ready line, so the args file is complete once Ready is
    // seen. Descriptor 3 carries the report, and exec puts sleep in the shell's own process, so
    // the known pid is the sleeping one.
    LocalServer server(settings(script("echo \"$@\" > \"$(dirname \"$0\")/args\"\n"
                                       "echo 'ready tcp 11 ws 12 http 4567' >&3\nexec sleep 30")));
    ASSERT_TRUE(server.start());
    ASSERT_EQ(settle(server), LocalServer::State::Ready) << server.error();
    EXPECT_EQ(server.configUrl(), "http://127.0.0.1:4567/qmv.txt");
    EXPECT_TRUE(fs::is_directory(dir_ / "data"));
    EXPECT_TRUE(fs::exists(dir_ / "logs" / "server.log"));

    std::ifstream in(dir_ / "args");
    std::stringstream args;
    args << in.rdbuf();
    for (const std::string& expected : {"--data " + (dir_ / "data").string(), std::string("--host 127.0.0.1"),
                                 std::string("--tcp-port 0 --ws-port 0 --http-port 0 --https-port 0"), std::string("--parent-fd 3"),
                                 std::string("--assets /assets --bots 3")})
        EXPECT_NE(args.str().find(expected), std::string::npos) << expected << " in " << args.str();

    // Taken before the stop, because the check below needs the number of the child that ended.
    const pid_t pid = server.pid();
    const auto before = std::chrono::steady_clock::now();
    server.stop();
    // The child would sleep for 30 s, so ending within 2 s shows that stop() ended it rather than
    // waited for it.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(2));
    EXPECT_EQ(server.state(), LocalServer::State::Stopped);
    // Signal 0 only asks whether the pid exists. A dead child that nobody waited for would still
    // be found, so a failure here means it was collected.
    EXPECT_NE(::kill(pid, 0), 0) << "the child was reaped";
    // Started again after a stop, it runs again.
    ASSERT_TRUE(server.start());
    EXPECT_EQ(settle(server), LocalServer::State::Ready);
}

TEST_F(LocalServerTest, AServerThatCannotStartIsReportedNotWaitedFor) {
    struct Case {
        const char* body;  // nullptr: no program at all
        const char* error;
    };
    // The bodies cover a child that ends by status or by signal, one that reports nonsense, one
    // whose http port 99999 is above the highest port 65535, and one that closes descriptor 3 but
    // lives on.
    const Case cases[] = {
        {nullptr, "velmora-server not found"},
        {"exit 3", "exited with status 3"},
        {"kill -9 $$", "ended by signal 9"},
        {"echo 'listening somewhere' >&3; exec sleep 30", "unreadable report"},
        {"echo 'ready tcp 1 ws 2 http 99999' >&3; exec sleep 30", "unreadable report"},
        {"exec 3>&-; exec sleep 30", "closed its link before it was ready"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body ? c.body : "no program");
        LocalServer server(settings(c.body ? script(c.body) : (dir_ / "absent").string()));
        // A start may fail at once, as with no program. Polling is only for a child that did
        // start, and the checks below hold for both ways of failing.
        if (server.start()) settle(server);
        EXPECT_EQ(server.state(), LocalServer::State::Failed);
        EXPECT_NE(server.error().find(c.error), std::string::npos) << server.error();
        EXPECT_EQ(server.pid(), -1);
    }
}

}  // namespace
