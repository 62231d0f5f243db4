#pragma once
// The velmora-server program as a child process on free loopback ports, for tests that kill it,
// restart it on the same data folder or run it under limits of its own.

#include <algorithm>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmora::server::testing {

// The program to run; tests have it built in, tools that carry this header set it.
#ifdef VELMORA_SERVER_BIN
inline std::string serverBinary = VELMORA_SERVER_BIN;
#else
inline std::string serverBinary;
#endif

class ServerProcess {
 public:
  // `fdLimit` > 0 sets the child's descriptor limit before it runs.
  ServerProcess(const std::string& dataDir, std::vector<std::string> extra = {}, rlim_t fdLimit = 0)
      : dataDir_(dataDir), log_(dataDir + ".log") {
    std::vector<std::string> args = {serverBinary, "--data",      dataDir, "--ws-port", "0",
                                     "--http-port",      "0",           "--https-port", "0",           "--scrypt-n", "1024"};
    if (std::find(extra.begin(), extra.end(), "--host") == extra.end()) extra.insert(extra.end(), {"--host", "127.0.0.1"});
    // A restart can ask for the port the clients know.
    if (std::find(extra.begin(), extra.end(), "--tcp-port") == extra.end()) extra.insert(extra.end(), {"--tcp-port", "0"});
    args.insert(args.end(), extra.begin(), extra.end());
    std::filesystem::remove(log_);
    pid_ = ::fork();
    if (pid_ == 0) {
      const int fd = ::open(log_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      if (fd >= 0) ::dup2(fd, STDERR_FILENO);
      if (fdLimit > 0) {
        rlimit lim{fdLimit, fdLimit};
        ::setrlimit(RLIMIT_NOFILE, &lim);
      }
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    // The start-up line names the ports that were picked.
    for (int i = 0; i < 400 && running(); ++i) {
      const std::string text = log();
      const auto at = text.find(": tcp ");
      unsigned tcp = 0, ws = 0, http = 0;
      if (at != std::string::npos && std::sscanf(text.c_str() + at, ": tcp %u, ws %u, http %u", &tcp, &ws, &http) == 3) {
        tcp_ = static_cast<std::uint16_t>(tcp);
        ws_ = static_cast<std::uint16_t>(ws);
        http_ = static_cast<std::uint16_t>(http);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  ~ServerProcess() {
    if (pid_ > 0 && running()) {
      ::kill(pid_, SIGTERM);
      if (!waitExit(std::chrono::seconds(10))) kill(SIGKILL);
    }
    // Stopped or killed, the money it kept must add up.
    std::string report;
    if (auditOnStop && pid_ > 0 && std::filesystem::exists(dataDir_ + "/velmora.db") && audit(&report) != 0)
      ADD_FAILURE() << "money audit of " << dataDir_ << ":\n" << report;
  }

  // velmora-server --audit on the data folder: its exit code, its output in `report`.
  int audit(std::string* report = nullptr) const {
    const std::string out = dataDir_ + ".audit";
    const std::string command = serverBinary + " --audit --data '" + dataDir_ + "' >'" + out + "' 2>&1";
    const int status = std::system(command.c_str());
    if (report) {
      std::ifstream in(out);
      std::stringstream s;
      s << in.rdbuf();
      *report = s.str();
    }
    std::filesystem::remove(out);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
  }

  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  bool auditOnStop = true;  // a test fails when the money it leaves does not add up

  bool started() const { return tcp_ != 0; }
  pid_t pid() const { return pid_; }
  std::uint16_t tcpPort() const { return tcp_; }
  std::uint16_t wsPort() const { return ws_; }
  std::uint16_t httpPort() const { return http_; }

  void kill(int signal) {
    if (pid_ <= 0) return;
    ::kill(pid_, signal);
    waitExit(std::chrono::seconds(10));
  }

  bool running() {
    if (pid_ <= 0 || exited_) return false;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) exited_ = true;
    return !exited_;
  }

  // Everything the server wrote to its log so far.
  std::string log() const {
    std::ifstream in(log_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Lines of the log that contain `text`.
  int logCount(const std::string& text) const {
    std::istringstream in(log());
    int n = 0;
    for (std::string line; std::getline(in, line);) n += line.find(text) != std::string::npos;
    return n;
  }

 private:
  bool waitExit(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (running() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return !running();
  }

  std::string dataDir_;
  std::string log_;
  pid_t pid_ = -1;
  bool exited_ = false;
  std::uint16_t tcp_ = 0, ws_ = 0, http_ = 0;
};

}  // namespace velmora::server::testing
