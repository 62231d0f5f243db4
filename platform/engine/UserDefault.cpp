/*
 * Keeps settings as strings in a map and mirrors them to an XML file. The getters load the file on
 * first use and convert the text on each read. The setters turn their value into text and meet in
 * setRaw, which saves the whole map when something changed. A save reports its outcome through
 * lastWriteOk_ and stderr instead of throwing.
 */
#include "platform/engine/UserDefault.h"

#include "platform/engine/FileUtils.h"

#include <pugixml.hpp>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sstream>
#include <unistd.h>

namespace velmora::engine {

namespace {
// write may accept only part of the data, so the loop goes on from where it stopped. A call
// interrupted by a signal is simply retried; other errors end the attempt.
bool writeAll(int fd, const std::string& data) {
    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= static_cast<std::size_t>(n);
    }
    return true;
}

// The part before the last slash: "/d/a.xml" gives "/d", "/a.xml" gives "/" and a bare "a.xml"
// gives ".", so the result can always be opened as a directory.
std::string directoryOf(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}
}  // namespace

void UserDefault::ensureLoaded() const {
    if (!loaded_) const_cast<UserDefault*>(this)->load();
}

void UserDefault::load() {
    // Set before reading, so a missing or broken file is tried once and not again on each access.
    loaded_ = true;
    values_.clear();
    // The default location is worked out only when no path was set, which is also the state after
    // reset.
    if (path_.empty()) path_ = FileUtils::getInstance()->getWritablePath() + "UserDefault.xml";
    // A temporary file left by a crash before its rename is never the store: drop it.
    std::remove((path_ + ".tmp").c_str());
    pugi::xml_document doc;
    pugi::xml_parse_result r = doc.load_file(path_.c_str());
    if (!r) {
        if (r.status != pugi::status_file_not_found)
            std::fprintf(stderr, "engine: settings file %s unreadable (%s); starting empty\n", path_.c_str(),
                         r.description());
        return;
    }
    // When a key occurs twice, the later entry wins.
    for (pugi::xml_node e : doc.child("settings").children("entry"))
        values_[e.attribute("key").value()] = e.attribute("value").value();
}

void UserDefault::save() {
    pugi::xml_document doc;
    pugi::xml_node root = doc.append_child("settings");
    for (const auto& [k, v] : values_) {
        pugi::xml_node e = root.append_child("entry");
        e.append_attribute("key") = k.c_str();
        e.append_attribute("value") = v.c_str();
    }
    std::ostringstream out;
    doc.save(out, "  ");
    const std::string tmp = path_ + ".tmp";
    // Assume failure first, so every early return below leaves the flag false.
    lastWriteOk_ = false;
    // Mode 0600 lets only the owning user read or write the settings.
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::fprintf(stderr, "engine: cannot write settings %s: %s\n", tmp.c_str(), std::strerror(errno));
        return;
    }
    // The contents must be on disk before the rename, or a power loss could leave the final name
    // pointing at incomplete data.
    bool ok = writeAll(fd, out.str()) && ::fsync(fd) == 0;
    // close stands on the left so that it runs even when writing failed; otherwise the descriptor
    // would leak.
    ok = (::close(fd) == 0) && ok;
    if (!ok) {
        std::fprintf(stderr, "engine: cannot write settings %s\n", tmp.c_str());
        std::remove(tmp.c_str());
        return;
    }
    if (beforeRename_) beforeRename_();
    // The temporary file sits in the same folder as the store, so the rename stays within one file
    // system and replaces the old file in a single step.
    if (std::rename(tmp.c_str(), path_.c_str()) != 0) {
        std::fprintf(stderr, "engine: cannot replace settings %s: %s\n", path_.c_str(), std::strerror(errno));
        std::remove(tmp.c_str());
        return;
    }
    // The rename itself reaches the disk with the directory.
    int dir = ::open(directoryOf(path_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    lastWriteOk_ = true;
}

void UserDefault::setRaw(const std::string& key, const std::string& value) {
    ensureLoaded();
    auto it = values_.find(key);
    // An unchanged value costs no disk write. A new key is stored even when its value is empty.
    if (it != values_.end() && it->second == value) return;
    values_[key] = value;
    save();
}

bool UserDefault::getBoolForKey(const std::string& key, bool def) const {
    ensureLoaded();
    auto it = values_.find(key);
    if (it == values_.end()) return def;
    // Only the exact text "true" counts; other stored text reads as false, and the default is used
    // just for absent keys.
    return it->second == "true";
}

int UserDefault::getIntegerForKey(const std::string& key, int def) const {
    ensureLoaded();
    auto it = values_.find(key);
    if (it == values_.end()) return def;
    char* end = nullptr;
    long v = std::strtol(it->second.c_str(), &end, 10);
    // No digits at the start means the default; trailing text is ignored, so "12px" reads as 12.
    return end == it->second.c_str() ? def : static_cast<int>(v);
}

double UserDefault::getDoubleForKey(const std::string& key, double def) const {
    ensureLoaded();
    auto it = values_.find(key);
    if (it == values_.end()) return def;
    char* end = nullptr;
    double v = std::strtod(it->second.c_str(), &end);
    return end == it->second.c_str() ? def : v;
}

float UserDefault::getFloatForKey(const std::string& key, float def) const {
    return static_cast<float>(getDoubleForKey(key, def));
}

std::string UserDefault::getStringForKey(const std::string& key, const std::string& def) const {
    ensureLoaded();
    auto it = values_.find(key);
    return it == values_.end() ? def : it->second;
}

void UserDefault::setBoolForKey(const std::string& key, bool v) { setRaw(key, v ? "true" : "false"); }
void UserDefault::setIntegerForKey(const std::string& key, int v) { setRaw(key, std::to_string(v)); }
void UserDefault::setDoubleForKey(const std::string& key, double v) {
    char buf[40];
    // Writes the shortest text that reads back as the same double, which fits well within the
    // buffer.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    setRaw(key, ec == std::errc() ? std::string(buf, end) : std::string("0"));
}
// Widening shows in the file: 0.1f is stored as 0.10000000149011612, and narrowing on reading
// restores the same float.
void UserDefault::setFloatForKey(const std::string& key, float v) { setDoubleForKey(key, v); }
void UserDefault::setStringForKey(const std::string& key, const std::string& v) { setRaw(key, v); }

void UserDefault::deleteValueForKey(const std::string& key) {
    ensureLoaded();
    // Removing an absent key changes nothing and so skips the write.
    if (values_.erase(key)) save();
}

void UserDefault::setFilePath(const std::string& path) {
    path_ = path;
    load();
}

// Forgets the state in memory only; the file stays, and the next read or write through
// ensureLoaded loads from the default location.
void UserDefault::reset() {
    values_.clear();
    path_.clear();
    loaded_ = false;
    lastWriteOk_ = true;
    beforeRename_ = nullptr;
}

}  // namespace velmora::engine
