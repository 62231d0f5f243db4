/*
 * Reads the asset list, one entry per line, into a Manifest. `loadManifest` reads the whole file
 * and hands it to `parseManifest`, which splits each line into words and lets the first word
 * choose the kind of entry. Order matters for frames, since each joins the sheet most recently
 * declared. The first bad line ends the parse: the result is empty and `error` holds the line
 * number and the reason.
 */
#include "tools/assetgen/Manifest.h"

#include <fstream>
#include <sstream>

namespace velmora::assets {

std::string FrameSpec::option(const std::string& key, const std::string& fallback) const {
  auto it = options.find(key);
  // A key that is present with an empty value returns that empty value, not the fallback.
  return it == options.end() ? fallback : it->second;
}

std::string SheetSpec::texture() const {
  // "ui/main.plist" gives "ui/main.png"; a name without a dot just gets ".png" added.
  auto dot = plist.rfind('.');
  return (dot == std::string::npos ? plist : plist.substr(0, dot)) + ".png";
}

// Names come in manifest order, sheet by sheet; standalone images are not among them.
std::vector<std::string> Manifest::frameNames() const {
  std::vector<std::string> names;
  for (const auto& sheet : sheets)
    for (const auto& frame : sheet.frames) names.push_back(frame.name);
  return names;
}

// Quotes may open in the middle of a word, so `text="two words"` stays one word and loses its
// quotes. A quote left open takes the rest of the line.
std::vector<std::string> splitWords(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false, quoted = false;
  for (char c : line) {
    if (quoted) {
      if (c == '"') quoted = false;
      else word += c;
      continue;
    }
    if (c == '"') {
      quoted = true;
      // Marks the word as begun even if nothing follows, so a pair of empty quotes still counts as
      // a word.
      inWord = true;
    } else if (c == ' ' || c == '\t') {
      if (inWord) words.push_back(std::move(word));
      // A moved-from string has no guaranteed content, so it is emptied before the next word.
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(std::move(word));
  return words;
}

namespace {

// "64x32" gives 64 and 32. Sides must be 1 to 4096; text that `stoi` rejects, including a number
// too large for int, returns false.
bool parseSize(const std::string& text, int& w, int& h) {
  auto x = text.find('x');
  if (x == std::string::npos) return false;
  try {
    w = std::stoi(text.substr(0, x));
    h = std::stoi(text.substr(x + 1));
  } catch (...) {
    return false;
  }
  return w > 0 && h > 0 && w <= 4096 && h <= 4096;
}

// "frame NAME SHAPE WxH key=value..." and "image PATH SHAPE WxH ..." share this layout.
bool parseFrame(const std::vector<std::string>& words, FrameSpec& frame, std::string& why) {
  if (words.size() < 4) {
    why = "needs a name, a shape and a size";
    return false;
  }
  frame.name = words[1];
  frame.shape = words[2];
  if (!parseSize(words[3], frame.width, frame.height)) {
    why = "bad size '" + words[3] + "'";
    return false;
  }
  for (size_t i = 4; i < words.size(); ++i) {
    auto eq = words[i].find('=');
    if (eq == std::string::npos || eq == 0) {
      why = "option without '=': " + words[i];
      return false;
    }
    // Splits at the first '=', so the value may contain more of them. A repeated key keeps its
    // last value.
    frame.options[words[i].substr(0, eq)] = words[i].substr(eq + 1);
  }
  return true;
}

// Paths are relative to the asset folder and never climb out of it.
bool safePath(const std::string& path) {
  if (path.empty() || path.front() == '/') return false;
  std::string_view rest = path;
  while (!rest.empty()) {
    auto slash = rest.find('/');
    auto part = rest.substr(0, slash);
    // Whole parts are compared: "a/../b" and "a//b" are refused, while "a..b" passes.
    if (part == ".." || part.empty()) return false;
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return true;
}

}  // namespace

std::optional<Manifest> parseManifest(std::string_view text, std::string& error) {
  Manifest manifest;
  std::istringstream in{std::string(text)};
  std::string line;
  int number = 0;
  auto fail = [&](const std::string& why) {
    error = "line " + std::to_string(number) + ": " + why;
    return std::nullopt;
  };
  while (std::getline(in, line)) {
    // Counted before blank lines and comments are skipped, so the number in an error matches the
    // file.
    ++number;
    auto words = splitWords(line);
    if (words.empty() || words[0].front() == '#') continue;
    const std::string& kind = words[0];
    std::string why;
    // Done here once because the second word of each kind is a path or a name; further paths are
    // checked in their own branches.
    if (words.size() >= 2 && !safePath(words[1])) return fail("unsafe path '" + words[1] + "'");
    if (kind == "sheet") {
      if (words.size() < 2) return fail("sheet takes a path");
      SheetSpec sheet{words[1], {}, {}};
      for (size_t i = 2; i < words.size(); ++i) {
        const auto eq = words[i].find('=');
        // A variant such as `dark=ui/dark.png` needs a name before the '=' and a path after it
        // that passes the same check.
        if (eq == std::string::npos || eq == 0 || !safePath(words[i].substr(eq + 1)))
          return fail("sheet variant '" + words[i] + "' is not NAME=TEXTURE");
        sheet.variants[words[i].substr(0, eq)] = words[i].substr(eq + 1);
      }
      manifest.sheets.push_back(std::move(sheet));
    } else if (kind == "frame") {
      if (manifest.sheets.empty()) return fail("frame before any sheet");
      FrameSpec frame;
      if (!parseFrame(words, frame, why)) return fail(why);
      manifest.sheets.back().frames.push_back(std::move(frame));
    } else if (kind == "image") {
      FrameSpec image;
      if (!parseFrame(words, image, why)) return fail(why);
      manifest.images.push_back(std::move(image));
    } else if (kind == "font") {
      // A font path may hold a space ("fonts/UTM AZUKI.ttf"): the last word is the source.
      if (words.size() < 3) return fail("font takes a path and its sources");
      FontSpec font;
      // Joins all words between the kind and the last one with single spaces: `font fonts/My
      // Font.ttf a|b` has the path "fonts/My Font.ttf".
      for (size_t i = 1; i + 1 < words.size(); ++i) font.path += (i > 1 ? " " : "") + words[i];
      std::string_view list = words.back();
      while (!list.empty()) {
        auto bar = list.find('|');
        // The sources keep their order, "a|b" giving a and then b. Each is copied, since `list`
        // only views a word of this line.
        font.candidates.emplace_back(list.substr(0, bar));
        if (bar == std::string_view::npos) break;
        list.remove_prefix(bar + 1);
      }
      manifest.fonts.push_back(std::move(font));
    } else if (kind == "sound") {
      // Speech takes exactly one text, which needs quotes if it has spaces; a tone takes one or
      // more arguments, stored as words.
      if (words.size() < 4 || (words[2] != "speech" && words[2] != "tone"))
        return fail("sound takes a path, speech or tone, and arguments");
      if (words[2] == "speech" && words.size() != 4) return fail("speech takes one quoted text");
      manifest.sounds.push_back({words[1], words[2], {words.begin() + 3, words.end()}});
    } else if (kind == "copy") {
      if (words.size() != 3 || !safePath(words[2])) return fail("copy takes a path and a source");
      manifest.copies.push_back({words[1], words[2]});
    } else {
      return fail("unknown entry '" + kind + "'");
    }
  }
  return manifest;
}

std::optional<Manifest> loadManifest(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path;
    return std::nullopt;
  }
  std::stringstream buffer;
  buffer << in.rdbuf();
  // A parse error passes through unchanged, with its line number but without the file's path.
  return parseManifest(buffer.str(), error);
}

}  // namespace velmora::assets
