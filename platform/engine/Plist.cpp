/*
 * Turns the text of an XML property list into a tree of Value objects, or into a message saying
 * where it went wrong. pugixml first parses the whole text; Reader then walks the elements
 * recursively, starting at the root <dict>. A container is built in a local and moved to the
 * caller's Value once its children have been read, and a false return unwinds the recursion at the
 * first problem. Loading from disk is a thin layer on top that puts the file name in front of the
 * message.
 */
#include "platform/engine/Plist.h"

#include "platform/engine/FileUtils.h"

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <cstdlib>

namespace velmora::engine {

namespace {
// Holds a view of the source text, used for turning byte offsets into line numbers, so the text
// must outlive the reader.
struct Reader {
    std::string_view text;
    std::string error;

    int lineOf(std::ptrdiff_t offset) const {
        if (offset < 0) return 0;
        auto end = text.begin() + std::min<std::ptrdiff_t>(offset, static_cast<std::ptrdiff_t>(text.size()));
        return 1 + static_cast<int>(std::count(text.begin(), end, '\n'));
    }
    // Keeps the first message if called again, and returns false so that callers can report and
    // bail out in one statement.
    bool fail(const pugi::xml_node& node, const std::string& what) {
        if (error.empty()) error = "line " + std::to_string(lineOf(node.offset_debug())) + ": " + what;
        return false;
    }

    // depth counts the containers from the root, which is 1, so a <dict> or <array> at depth 33 is
    // refused while a scalar there is still read. The check comes before descending and so bounds
    // this function's recursion.
    bool value(const pugi::xml_node& node, Value& out, int depth = 1) {
        std::string_view name = node.name();
        if ((name == "dict" || name == "array") && depth > kMaxPlistDepth)
            return fail(node, "containers nested deeper than " + std::to_string(kMaxPlistDepth));
        if (name == "dict") {
            ValueMap map;
            for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
                if (child.type() != pugi::node_element) continue;
                // Keys and values are siblings that must alternate; comments and other non-element
                // nodes between them are skipped.
                if (std::string_view(child.name()) != "key") return fail(child, "expected <key> in <dict>, found <" + std::string(child.name()) + ">");
                std::string key = child.child_value();
                pugi::xml_node v = child.next_sibling();
                while (v && v.type() != pugi::node_element) v = v.next_sibling();
                if (!v) return fail(child, "key \"" + key + "\" has no value");
                Value parsed;
                if (!value(v, parsed, depth + 1)) return false;
                // A repeated key overwrites the earlier value.
                map[key] = std::move(parsed);
                // Step onto the value, so the loop's own advance moves past it; otherwise the
                // value would be taken for the next key.
                child = v;
            }
            out = std::move(map);
            return true;
        }
        if (name == "array") {
            ValueVector items;
            for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
                if (child.type() != pugi::node_element) continue;
                Value parsed;
                if (!value(child, parsed, depth + 1)) return false;
                items.push_back(std::move(parsed));
            }
            out = std::move(items);
            return true;
        }
        if (name == "string" || name == "date" || name == "data") {
            // Dates and data stay as the text in the file: no date parsing and no Base64 decoding.
            // An empty element gives an empty string.
            out = std::string(node.child_value());
            return true;
        }
        if (name == "integer") {
            std::string_view s = node.child_value();
            while (!s.empty() && (s.front() == ' ' || s.front() == '\n' || s.front() == '\t')) s.remove_prefix(1);
            while (!s.empty() && (s.back() == ' ' || s.back() == '\n' || s.back() == '\t')) s.remove_suffix(1);
            // from_chars accepts a leading minus but not a plus, so " +12 " is reduced to "12"
            // first.
            if (!s.empty() && s.front() == '+') s.remove_prefix(1);
            long long v = 0;
            auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
            // Comparing p with the end rejects trailing characters, as in "12px"; ec covers text
            // with no number and values too large for long long.
            if (s.empty() || ec != std::errc() || p != s.data() + s.size())
                return fail(node, "<integer> holds \"" + std::string(node.child_value()) + "\"");
            out = v;
            return true;
        }
        if (name == "real") {
            std::string s = node.child_value();
            char* end = nullptr;
            double v = std::strtod(s.c_str(), &end);
            // strtod leaves end at the start when it finds no number, which also catches an
            // element holding nothing but spaces.
            if (s.empty() || end == s.c_str()) return fail(node, "<real> holds \"" + s + "\"");
            out = v;
            return true;
        }
        if (name == "true" || name == "false") {
            out = name == "true";
            return true;
        }
        return fail(node, "unknown element <" + std::string(name) + ">");
    }
};
}  // namespace

PlistResult readPlist(std::string_view xml) {
    PlistResult result;
    // Checked before parsing, so an oversized text costs no document tree.
    if (xml.size() > kMaxPlistBytes) {
        result.error = "the property list is larger than " + std::to_string(kMaxPlistBytes) + " bytes";
        return result;
    }
    pugi::xml_document doc;
    pugi::xml_parse_result parsed = doc.load_buffer(xml.data(), xml.size());
    Reader reader{xml, {}};
    if (!parsed) {
        result.error = "line " + std::to_string(reader.lineOf(parsed.offset)) + ": " + parsed.description();
        return result;
    }
    pugi::xml_node root = doc.document_element();
    // Step through the <plist> wrapper to its first element. An empty wrapper leaves root null,
    // which the next check turns into an error.
    if (std::string_view(root.name()) == "plist") {
        root = root.first_child();
        while (root && root.type() != pugi::node_element) root = root.next_sibling();
    }
    if (!root || std::string_view(root.name()) != "dict") {
        result.error = "the property list has no root <dict>";
        return result;
    }
    Value v;
    if (!reader.value(root, v)) {
        result.error = reader.error;
        return result;
    }
    // The root was checked to be a <dict>, so v holds a map here.
    result.dictionary = std::move(v.asValueMap());
    return result;
}

PlistResult readPlistFile(const std::string& filename) {
    bool ok = false;
    // The ok flag tells an unreadable file from one that is merely empty; the latter goes on to
    // readPlist and fails there.
    std::string text = FileUtils::getInstance()->getStringFromFile(filename, &ok);
    if (!ok) {
        PlistResult r;
        r.error = filename + ": cannot read the file";
        return r;
    }
    PlistResult r = readPlist(text);
    if (!r.ok()) r.error = filename + ": " + r.error;
    return r;
}

}  // namespace velmora::engine
