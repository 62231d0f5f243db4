#pragma once

#include "platform/engine/Value.h"

#include <cstdint>
#include <string>
#include <vector>

namespace velmora::engine {

// Resource lookup: relative names are tried under each search path in order, then as given.
class FileUtils {
public:
    static FileUtils* getInstance();

    void addSearchPath(const std::string& path, bool front = false);
    void setSearchPaths(const std::vector<std::string>& paths);
    const std::vector<std::string>& getSearchPaths() const { return searchPaths_; }

    // The path of an existing file for a name, or empty when none is found.
    std::string fullPathForFilename(const std::string& filename) const;
    bool isFileExist(const std::string& filename) const;
    bool isAbsolutePath(const std::string& path) const { return !path.empty() && path[0] == '/'; }

    // Whole contents; empty when missing (ok, when given, tells missing from empty).
    std::string getStringFromFile(const std::string& filename, bool* ok = nullptr) const;
    std::vector<std::uint8_t> getDataFromFile(const std::string& filename, bool* ok = nullptr) const;
    // The dictionary of a property-list file; empty when missing or malformed.
    ValueMap getValueMapFromFile(const std::string& filename) const;
    ValueMap getValueMapFromData(const std::string& xml) const;

    // The user's data folder for this application (created on demand), ending in '/'.
    std::string getWritablePath() const;
    void setWritablePath(const std::string& path) { writablePath_ = path; }

    void reset();

private:
    std::vector<std::string> searchPaths_;
    std::string writablePath_;
};

}  // namespace velmora::engine
