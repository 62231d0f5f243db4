#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace velmora::host {

// The bundled velmora-server run as a child of the game for play against the computer.
//
// The child binds loopback on free ports and reports them over a socket pair; it stops when
// that socket closes, and the kernel sends it SIGTERM when the game dies, so a game that
// crashes or is killed leaves no server behind. Starting never blocks: poll() each frame.
class LocalServer {
public:
    enum class State { Stopped, Starting, Ready, Failed };

    struct Settings {
        std::string program;      // the velmora-server executable
        std::string dataDir;      // its own data folder
        std::string assetDir;     // the generated assets it serves
        std::string logFile;      // its output; /dev/null when empty
        std::vector<std::string> extraArgs;  // bots, pace
    };

    explicit LocalServer(Settings settings);
    ~LocalServer();
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    // Starts the child unless it is starting or running; false (with error()) when it cannot.
    bool start();
    // Reads what the child reported and notices its death; the state after that.
    State poll();
    // Ends the child: closes the socket, then SIGTERM, then SIGKILL after a grace period.
    void stop();

    State state() const { return state_; }
    const std::string& error() const { return error_; }
    pid_t pid() const { return pid_; }
    int httpPort() const { return httpPort_; }
    // "http://127.0.0.1:<port>/qmv.txt" once ready.
    std::string configUrl() const;
    const Settings& settings() const { return settings_; }

    // The velmora-server next to this program, else the one of the build tree; empty if none.
    static std::string findProgram(const std::string& buildTreeProgram);

private:
    void fail(const std::string& why);
    void closeLink();
    // True (and failed) when the child has ended.
    bool reapIfEnded();

    Settings settings_;
    State state_ = State::Stopped;
    std::string error_;
    std::string received_;
    pid_t pid_ = -1;
    int link_ = -1;
    int httpPort_ = 0;
};

}  // namespace velmora::host
