/*
 * Finds resource files by name, reads them whole as bytes, text or property-list dictionaries, and
 * works out the folder for user data. fullPathForFilename turns a name into a path for both the
 * existence check and the byte reader, and the text reader is built on the byte reader. A failed
 * read gives an empty result, with the ok flag or a line on stderr to tell it from an empty file.
 */
#include "platform/engine/FileUtils.h"

#include "platform/engine/Plist.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace velmora::engine {

namespace fs = std::filesystem;

namespace {
bool isRegularFile(const std::string& path) {
    // The error_code form reports a missing or unreadable path as false instead of throwing.
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}
}  // namespace

void FileUtils::addSearchPath(const std::string& path, bool front) {
    std::string p = path;
    // "res" is stored as "res/", so a lookup can simply join folder and name. An empty path stays
    // empty and leaves the name as given.
    if (!p.empty() && p.back() != '/') p += '/';
    if (front) {
        searchPaths_.insert(searchPaths_.begin(), p);
    } else {
        searchPaths_.push_back(p);
    }
}

void FileUtils::setSearchPaths(const std::vector<std::string>& paths) {
    searchPaths_.clear();
    for (const auto& p : paths) addSearchPath(p);
}

std::string FileUtils::fullPathForFilename(const std::string& filename) const {
    if (filename.empty()) return {};
    if (isAbsolutePath(filename)) return isRegularFile(filename) ? filename : std::string();
    // The first match wins, so a folder added at the front overrides files of the same name
    // further back. A directory of that name doesn't count.
    for (const auto& dir : searchPaths_) {
        std::string candidate = dir + filename;
        if (isRegularFile(candidate)) return candidate;
    }
    return isRegularFile(filename) ? filename : std::string();
}

bool FileUtils::isFileExist(const std::string& filename) const { return !fullPathForFilename(filename).empty(); }

std::string FileUtils::getStringFromFile(const std::string& filename, bool* ok) const {
    auto data = getDataFromFile(filename, ok);
    return std::string(data.begin(), data.end());
}

std::vector<std::uint8_t> FileUtils::getDataFromFile(const std::string& filename, bool* ok) const {
    // Set to false first, so each early return below reports failure.
    if (ok) *ok = false;
    std::string path = fullPathForFilename(filename);
    if (path.empty()) return {};
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return {};
    if (ok) *ok = true;
    return data;
}

ValueMap FileUtils::getValueMapFromFile(const std::string& filename) const {
    PlistResult r = readPlistFile(filename);
    if (!r.ok()) {
        std::fprintf(stderr, "engine: %s\n", r.error.c_str());
        return {};
    }
    // The dictionary is a member of r, so without std::move it would be copied.
    return std::move(r.dictionary);
}

ValueMap FileUtils::getValueMapFromData(const std::string& xml) const {
    PlistResult r = readPlist(xml);
    if (!r.ok()) {
        std::fprintf(stderr, "engine: property list: %s\n", r.error.c_str());
        return {};
    }
    return std::move(r.dictionary);
}

std::string FileUtils::getWritablePath() const {
    std::string dir = writablePath_;
    if (dir.empty()) {
        if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
            dir = std::string(xdg) + "/velmora/";
        } else if (const char* home = std::getenv("HOME"); home && *home) {
            dir = std::string(home) + "/.local/share/velmora/";
        } else {
            dir = "./velmora-user/";
        }
    }
    // Each branch above leaves dir non-empty, which back() needs.
    if (dir.back() != '/') dir += '/';
    std::error_code ec;
    fs::create_directories(dir, ec);
    return dir;
}

void FileUtils::reset() {
    searchPaths_.clear();
    writablePath_.clear();
}

}  // namespace velmora::engine
