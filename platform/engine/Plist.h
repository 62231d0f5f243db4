#pragma once

#include "platform/engine/Value.h"

#include <string>
#include <string_view>

namespace velmora::engine {

// The outcome of reading an XML property list: the root dictionary, or an error that says what
// and where (line) went wrong.
struct PlistResult {
    ValueMap dictionary;
    std::string error;

    bool ok() const { return error.empty(); }
    explicit operator bool() const { return ok(); }
};

// Reads <plist><dict>…</dict></plist> (a bare root <dict> is accepted too).
PlistResult readPlist(std::string_view xml);
// Resolves the name through the search paths first.
PlistResult readPlistFile(const std::string& filename);

}  // namespace velmora::engine
