/*
 * Produces audio files by running external programs. makeSounds looks up the tools, sets aside the
 * sounds whose tool is missing, then starts threads that each take the next sound and block in
 * runProgram until the child exits. The threads share an atomic index and the error list, which a
 * mutex guards; the work list and tool paths are complete before they start and are only read
 * afterwards.
 */
#include "tools/assetgen/SoundMaker.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

extern char** environ;

namespace velmora::assets {

namespace fs = std::filesystem;

std::string findProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (!path) return {};
  std::string_view rest = path;
  while (true) {
    auto colon = rest.find(':');
    // For the last directory colon is npos, and substr then takes the whole rest, so that entry is
    // still tried before the loop gives up.
    std::string dir(rest.substr(0, colon));
    if (!dir.empty()) {
      std::string candidate = dir + "/" + name;
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    if (colon == std::string_view::npos) return {};
    rest.remove_prefix(colon + 1);
  }
}

// argv must not be empty, and its first entry must be a path, because posix_spawn does not search
// PATH. The pointers in args borrow argv's strings, which outlive the call.
bool runProgram(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // The tools chatter on stdout; keep the build log quiet.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) < 0) return false;
  // A child ended by a signal has no exit status and counts as a failure.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<std::string> makeSounds(const std::vector<SoundSpec>& sounds, const std::string& outDir,
                                    int jobs, std::vector<std::string>& errors) {
  const std::string espeak = findProgram("espeak-ng");
  const std::string sox = findProgram("sox");
  std::vector<std::string> skipped;
  std::vector<const SoundSpec*> work;
  for (const auto& s : sounds) {
    bool possible = s.kind == "tone" ? !sox.empty() : !espeak.empty();
    if (possible) work.push_back(&s);
    else skipped.push_back(s.path);
  }

  // Real MP3 where sox has the encoder; Ogg Vorbis otherwise (decoders sniff the content).
  const std::string format =
      !sox.empty() && runProgram({sox, "-q", "-n", "-t", "mp3", "/dev/null", "synth", "0.01", "sine", "440"})
          ? "mp3"
          : "ogg";

  std::atomic<size_t> next{0};
  std::mutex errorLock;
  auto worker = [&] {
    // Each index is handed out once, whichever thread asks. With 3 sounds and 4 threads, 0 to 2
    // are worked on and a thread that draws 3 or more stops.
    for (size_t i = next++; i < work.size(); i = next++) {
      const SoundSpec& s = *work[i];
      fs::path out = fs::path(outDir) / s.path;
      std::error_code ec;
      fs::create_directories(out.parent_path(), ec);
      std::string tmp = out.string() + ".tmp.wav";
      bool ok = false;
      if (s.kind == "tone") {
        std::vector<std::string> argv{sox, "-q", "-n", "-r", "22050", "-c", "1", "-t", format,
                                      out.string()};
        argv.insert(argv.end(), s.args.begin(), s.args.end());
        ok = runProgram(argv);
      } else {
        ok = runProgram({espeak, "-v", "vi", "-s", "145", "-a", "160", "-w", tmp, s.args[0]});
        // Speech arrives as WAV in tmp. With sox it is converted into the final file; without sox
        // the WAV itself takes the final name.
        if (ok && !sox.empty()) {
          ok = runProgram({sox, "-q", tmp, "-r", "22050", "-c", "1", "-t", format, out.string(),
                           "norm", "-1"});
        } else if (ok) {
          fs::rename(tmp, out, ec);
          ok = !ec;
        }
        // After a successful rename tmp no longer exists, which remove does not treat as an error.
        // ok is already settled, so reusing ec is harmless.
        fs::remove(tmp, ec);
      }
      if (!ok) {
        std::lock_guard lock(errorLock);
        errors.push_back("could not make " + s.path);
      }
    }
  };
  std::vector<std::thread> threads;
  for (int j = 0; j < std::max(1, jobs); ++j) threads.emplace_back(worker);
  for (auto& t : threads) t.join();
  return skipped;
}

}  // namespace velmora::assets
