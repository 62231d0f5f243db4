/*
 * Drives the application's frame loop and hands addresses to the desktop. Each pass of the loop
 * polls the view, runs one director frame and sleeps until the next is due. Addresses must pass a
 * scheme check before they reach the installed opener or, without one, a spawned xdg-open. The
 * current instance, version override and opener are shared by the whole process and have no lock
 * here.
 */
#include "platform/engine/Application.h"

#include "platform/engine/Director.h"

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/engine/Version.h"

extern char** environ;

namespace velmora::engine {

namespace {
Application* current = nullptr;
std::string versionOverride;
std::function<bool(const std::string&)> opener;

bool systemOpen(const std::string& url) {
    // Arguments go straight to the program: no shell ever sees the address.
    char prog[] = "xdg-open";
    // argv needs writable characters, so the const address is copied.
    std::string arg = url;
    char* argv[] = {prog, arg.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, prog, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;
    // Reap it without waiting here.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    // True means the program started, not that it managed to open the address.
    return true;
}

bool acceptableUrl(const std::string& url) {
    for (unsigned char c : url)
        if (c < 0x20 || c == 0x7f) return false;
    for (const char* scheme : {"http://", "https://", "market://"})
        if (url.rfind(scheme, 0) == 0 && url.size() > std::char_traits<char>::length(scheme)) return true;
    return false;
}
}  // namespace

Application::Application() { current = this; }

Application::~Application() {
    // A later instance may have taken over; leave it registered.
    if (current == this) current = nullptr;
}

Application* Application::getInstance() { return current; }

// Negative seconds means no limit; 0 still runs one frame, as the limit is tested after
// mainLoop().
int Application::run(double seconds) {
    Director* d = Director::getInstance();
    if (!applicationDidFinishLaunching()) return 1;
    const double start = d->now();
    while (!d->isEnded()) {
        if (View* v = d->getView(); v && !v->pollEvents()) break;
        d->mainLoop();
        if (seconds >= 0 && d->now() - start >= seconds) break;
        double wait = d->timeUntilNextFrame();
        if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
    }
    return 0;
}

// Setting an empty override brings the built-in version back.
std::string Application::getVersion() { return versionOverride.empty() ? VELMORA_VERSION_NAME : versionOverride; }

void Application::setVersionOverride(const std::string& version) { versionOverride = version; }

bool Application::openURL(const std::string& url) {
    if (!acceptableUrl(url)) {
        std::fprintf(stderr, "engine: refusing to open address \"%s\"\n", url.c_str());
        return false;
    }
    return opener ? opener(url) : systemOpen(url);
}

// An empty function restores systemOpen.
void Application::setUrlOpener(std::function<bool(const std::string&)> o) { opener = std::move(o); }

void Application::end() { Director::getInstance()->end(); }

}  // namespace velmora::engine
