/*
 * Runs one server process as a child and learns its HTTP port from a single line of text. start()
 * prepares files, arguments and a socket pair, forks, and returns with the state at Starting;
 * repeated poll() calls first look for the child's end, then read the link until a full line makes
 * the state Ready. Failures in both go through fail(), which keeps the message, calls stop() and
 * leaves Failed. stop() closes the link and reaps the child, so pid_ and link_ are -1 afterwards.
 * Nothing here locks, so calls must not overlap between threads.
 */
#include "platform/host/LocalServer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

namespace velmora::host {

namespace {

// The fd number the child finds its end of the socket pair under.
constexpr int kChildLinkFd = 3;

std::string systemError(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

LocalServer::LocalServer(Settings settings) : settings_(std::move(settings)) {}

// Can block for as long as stop() waits for the child.
LocalServer::~LocalServer() { stop(); }

std::string LocalServer::findProgram(const std::string& buildTreeProgram) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    // When the link cannot be read, ec is set and the search goes on with the build tree's path.
    if (!ec) {
        const fs::path beside = self.parent_path() / "velmora-server";
        if (::access(beside.c_str(), X_OK) == 0) return beside.string();
    }
    if (!buildTreeProgram.empty() && ::access(buildTreeProgram.c_str(), X_OK) == 0) return buildTreeProgram;
    return {};
}

std::string LocalServer::configUrl() const {
    // httpPort_ keeps its value after a stop, so the state decides whether the address is given
    // out.
    if (state_ != State::Ready) return {};
    return "http://127.0.0.1:" + std::to_string(httpPort_) + "/qmv.txt";
}

void LocalServer::fail(const std::string& why) {
    error_ = why;
    // stop() sets Stopped, so Failed has to be set after it.
    stop();
    state_ = State::Failed;
}

bool LocalServer::reapIfEnded() {
    int status = 0;
    // With WNOHANG waitpid gives 0 while the child runs; only its own pid means that it ended and
    // is now reaped.
    if (pid_ <= 0 || ::waitpid(pid_, &status, WNOHANG) != pid_) return false;
    // Forgotten before fail() runs stop(): a reaped pid may belong to another process, which must
    // not get the signals.
    pid_ = -1;
    const std::string how = WIFEXITED(status) ? "exited with status " + std::to_string(WEXITSTATUS(status))
                                              : "ended by signal " + std::to_string(WTERMSIG(status));
    fail("velmora-server " + how + (settings_.logFile.empty() ? "" : " (see " + settings_.logFile + ")"));
    return true;
}

void LocalServer::closeLink() {
    if (link_ >= 0) ::close(link_);
    link_ = -1;
}

bool LocalServer::start() {
    // From Stopped or Failed the start goes ahead, so a failed server can be started again with
    // the old report and port cleared.
    if (state_ == State::Starting || state_ == State::Ready) return true;
    error_.clear();
    received_.clear();
    httpPort_ = 0;
    if (settings_.program.empty() || ::access(settings_.program.c_str(), X_OK) != 0) {
        fail("velmora-server not found" + (settings_.program.empty() ? std::string() : " at " + settings_.program));
        return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(settings_.dataDir, ec);
    if (ec) {
        fail("cannot create " + settings_.dataDir + ": " + ec.message());
        return false;
    }
    const std::string logFile = settings_.logFile.empty() ? "/dev/null" : settings_.logFile;
    // The result is not checked here, as a missing folder makes the open below fail with its own
    // message.
    if (!settings_.logFile.empty()) std::filesystem::create_directories(std::filesystem::path(logFile).parent_path(), ec);
    // Each start empties the log. The descriptor closes on exec, but the copies the child makes of
    // it do not.
    const int log = ::open(logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (log < 0) {
        fail(systemError("cannot open " + logFile));
        return false;
    }
    // pair[0] stays with this process and pair[1] becomes the child's link.
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        ::close(log);
        fail(systemError("socketpair"));
        return false;
    }

    // Everything the child needs is built before fork: after it only async-signal-safe calls.
    std::vector<std::string> args = {settings_.program,  "--data",      settings_.dataDir, "--host",
                                     "127.0.0.1",        "--tcp-port",  "0",               "--ws-port",
                                     "0",                "--http-port", "0",               "--https-port",
                                     "0",                "--parent-fd", std::to_string(kChildLinkFd)};
    if (!settings_.assetDir.empty()) {
        args.push_back("--assets");
        args.push_back(settings_.assetDir);
    }
    args.insert(args.end(), settings_.extraArgs.begin(), settings_.extraArgs.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of args, which must not change from here until the
    // child has called execv.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // Taken before the fork so that the child can tell whether its parent is still the same.
    const pid_t parent = ::getpid();
    const int devNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);

    const pid_t pid = ::fork();
    if (pid == 0) {
        // The kernel ends the server when the game dies, however it dies.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // A parent that died before prctl took effect would never trigger the signal; the changed
        // parent pid shows it and the child leaves.
        if (::getppid() != parent) ::_exit(127);
        ::signal(SIGPIPE, SIG_DFL);
        // dup2 clears close-on-exec on the copy, so descriptors 0, 1 and 2 survive execv.
        if (devNull >= 0) ::dup2(devNull, 0);
        ::dup2(log, 1);
        ::dup2(log, 2);
        // dup2 onto the same number changes nothing and would leave close-on-exec set, so the flag
        // is cleared directly.
        if (pair[1] == kChildLinkFd)
            ::fcntl(kChildLinkFd, F_SETFD, 0);
        else
            ::dup2(pair[1], kChildLinkFd);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(log);
    // The parent drops the child's ends. With pair[1] still open here, read() on the link would
    // never report that the child closed it.
    if (devNull >= 0) ::close(devNull);
    ::close(pair[1]);
    if (pid < 0) {
        ::close(pair[0]);
        fail(systemError("fork"));
        return false;
    }
    pid_ = pid;
    // Made non-blocking so that poll() can read what is there and return at once.
    link_ = pair[0];
    ::fcntl(link_, F_SETFL, ::fcntl(link_, F_GETFL) | O_NONBLOCK);
    state_ = State::Starting;
    return true;
}

LocalServer::State LocalServer::poll() {
    if (state_ != State::Starting && state_ != State::Ready) return state_;
    // Checked in Ready as well, so a server that dies while in use turns the state to Failed.
    if (reapIfEnded()) return state_;
    // After the report the link is no longer read, but it stays open because closing it asks the
    // server to stop.
    if (state_ == State::Ready) return state_;
    char buffer[256];
    for (;;) {
        const ssize_t n = ::read(link_, buffer, sizeof buffer);
        if (n > 0) {
            received_.append(buffer, static_cast<std::size_t>(n));
            // Bounds a child that never ends its line: with reads of up to 256 bytes, received_
            // holds at most 4352 when this fails.
            if (received_.size() > 4096) {
                fail("velmora-server sent an unreadable report");
                return state_;
            }
            continue;
        }
        // End of file. The loop gives the exit status about 200 ms (100 waits of 2 ms) to arrive
        // before the plain message is used.
        if (n == 0) {
            // A child that exits closes its link too: its exit status says more.
            for (int i = 0; i < 100; ++i) {
                if (reapIfEnded()) return state_;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            fail("velmora-server closed its link before it was ready");
            return state_;
        }
        if (errno == EINTR) continue;
        break;
    }
    // The report is one line: "ready tcp <port> ws <port> http <port>".
    const auto end = received_.find('\n');
    // A part of a line stays in received_ and the next poll() adds to it.
    if (end == std::string::npos) return state_;
    const std::string line = received_.substr(0, end);
    const auto at = line.find(" http ");
    int port = 0;
    // For "ready tcp 5000 ws 5001 http 5002" the match is at 22, so the number is read from 28 and
    // gives 5002. Text that is no number makes stoi throw, and the 0 is refused below.
    if (line.rfind("ready ", 0) == 0 && at != std::string::npos) {
        try {
            port = std::stoi(line.substr(at + 6));
        } catch (...) {
            port = 0;
        }
    }
    if (port <= 0 || port > 65535) {
        fail("velmora-server sent an unreadable report: " + line);
        return state_;
    }
    httpPort_ = port;
    state_ = State::Ready;
    return state_;
}

void LocalServer::stop() {
    closeLink();
    if (pid_ > 0) {
        // The closed link asks the server to stop; a signal makes sure, a kill ends a hang.
        ::kill(pid_, SIGTERM);
        using namespace std::chrono;
        // A steady clock, so a change of the system time neither shortens nor stretches the five
        // seconds.
        const auto deadline = steady_clock::now() + seconds(5);
        bool gone = false;
        while (!gone && steady_clock::now() < deadline) {
            const pid_t r = ::waitpid(pid_, nullptr, WNOHANG);
            // ECHILD means there is no such child left to wait for, which counts as gone.
            gone = r == pid_ || (r < 0 && errno == ECHILD);
            if (!gone) std::this_thread::sleep_for(milliseconds(10));
        }
        // SIGKILL cannot be caught or ignored, so the wait after it may block without a deadline.
        if (!gone) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }
    // A failure stays visible after stop(), until the next start() succeeds.
    if (state_ != State::Failed) state_ = State::Stopped;
}

}  // namespace velmora::host
