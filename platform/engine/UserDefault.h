#pragma once

#include <functional>
#include <map>
#include <string>

namespace velmora::engine {

// Key-value settings that persist. Every change is written at once: the whole store goes to a
// temporary file, flushed to disk, then renamed over the old one, so a crash leaves either the
// old file or the new one, never a torn one.
class UserDefault {
public:
    static UserDefault* getInstance();

    bool getBoolForKey(const std::string& key, bool defaultValue = false) const;
    int getIntegerForKey(const std::string& key, int defaultValue = 0) const;
    double getDoubleForKey(const std::string& key, double defaultValue = 0) const;
    float getFloatForKey(const std::string& key, float defaultValue = 0) const;
    std::string getStringForKey(const std::string& key, const std::string& defaultValue = {}) const;

    void setBoolForKey(const std::string& key, bool value);
    void setIntegerForKey(const std::string& key, int value);
    void setDoubleForKey(const std::string& key, double value);
    void setFloatForKey(const std::string& key, float value);
    void setStringForKey(const std::string& key, const std::string& value);
    void deleteValueForKey(const std::string& key);
    bool hasKey(const std::string& key) const { return values_.count(key) != 0; }
    // Writes are immediate; kept for callers that flush after a batch.
    void flush() {}

    // Where the store lives (default: the user's data folder). Setting it reloads from there.
    void setFilePath(const std::string& path);
    const std::string& getFilePath() const { return path_; }
    // True when the last write reached its file.
    bool lastWriteOk() const { return lastWriteOk_; }

    // Runs between writing the temporary file and renaming it (tests simulate crashes here).
    void setBeforeRenameHook(std::function<void()> hook) { beforeRename_ = std::move(hook); }

    void reset();

private:
    void load();
    void save();
    void ensureLoaded() const;
    void setRaw(const std::string& key, const std::string& value);

    std::map<std::string, std::string> values_;
    std::string path_;
    bool loaded_ = false;
    bool lastWriteOk_ = true;
    std::function<void()> beforeRename_;
};

}  // namespace velmora::engine
