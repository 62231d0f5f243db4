#pragma once
// Every JSON text the client reads comes from outside (the content server, the game server, the
// host). It is measured before it is parsed: a text over its size cap or nested deeper than the
// limit is refused, so a hostile document can neither exhaust the stack nor the memory.

#include <cstddef>
#include <string_view>

#include <rapidjson/document.h>

namespace json_document {

// Deep enough for every document the client reads; they are two or three levels deep.
inline constexpr int kMaxDepth = 32;

// True when no array or object in the text opens deeper than maxDepth (brackets inside strings
// do not count). Linear and without recursion, so it is safe on any input.
inline bool withinDepth(std::string_view text, int maxDepth = kMaxDepth) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth) return false;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return true;
}

// Parses text into doc when it is at most maxBytes long, nested within the limit and valid
// JSON; false otherwise (doc is then unusable).
inline bool parse(std::string_view text, rapidjson::Document& doc, std::size_t maxBytes, int maxDepth = kMaxDepth) {
    if (text.empty() || text.size() > maxBytes || !withinDepth(text, maxDepth)) return false;
    // The iterative parser keeps its own stack on the heap rather than on the call stack.
    doc.Parse<rapidjson::kParseIterativeFlag>(text.data(), text.size());
    return !doc.HasParseError();
}

}  // namespace json_document
