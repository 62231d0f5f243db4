/*
 * Works out the three per-user folders as strings ending in a slash, from a map of variables, from
 * the process environment or from one given directory. None of these creates anything: prepare()
 * does that, so it has to succeed before files are written there.
 */
#include "app/UserFolders.h"

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Names are appended by plain concatenation, so "/a" must become "/a/".
std::string slashed(std::string dir) {
    if (dir.empty() || dir.back() != '/') dir += '/';
    return dir;
}

}  // namespace

UserFolders UserFolders::fromEnvironment(const std::map<std::string, std::string>& env) {
    auto get = [&env](const char* key) {
        const auto it = env.find(key);
        return it == env.end() ? std::string() : it->second;
    };
    const std::string home = get("HOME");
    // With HOME=/home/u and no XDG_DATA_HOME, data becomes /home/u/.local/share/velmora/. Without
    // HOME, the relative fallback is the same folder for all three.
    auto base = [&](const char* key, const char* underHome) -> std::string {
        const std::string value = get(key);
        if (!value.empty() && value.front() == '/') return slashed(value) + "velmora/";
        if (!home.empty()) return slashed(home) + underHome + "velmora/";
        return "./velmora-user/";
    };
    return {base("XDG_CONFIG_HOME", ".config/"), base("XDG_DATA_HOME", ".local/share/"),
            base("XDG_STATE_HOME", ".local/state/")};
}

UserFolders UserFolders::fromEnvironment() {
    std::map<std::string, std::string> env;
    for (const char* key : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
        if (const char* value = std::getenv(key)) env[key] = value;
    return fromEnvironment(env);
}

UserFolders UserFolders::under(const std::string& dir) {
    // Made absolute so that a later change of working directory does not move the files.
    const std::string at = slashed(fs::absolute(dir).string());
    return {at, at, at};
}

bool UserFolders::prepare(std::string* error) const {
    for (const std::string& dir : {config, data, state}) {
        std::error_code ec;
        fs::create_directories(dir, ec);
        if (ec) {
            if (error) *error = "cannot create " + dir + ": " + ec.message();
            return false;
        }
        // Keys, the device id and the computer's server data live here: the player's alone.
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ec);
    }
    // Settings used to live beside the keys under another name; carry them over once.
    const fs::path old = fs::path(data) / ("UserDefault" + std::string(".xml"));
    std::error_code ec;
    // Copied only while no settings file exists, so newer settings are not overwritten.
    if (!fs::exists(settingsFile(), ec) && fs::exists(old, ec)) fs::copy_file(old, settingsFile(), ec);
    return true;
}
