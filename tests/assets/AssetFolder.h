/*
 * Turns files of the generated asset folder into values the tests can compare: raw bytes, string
 * maps, sprite sheets, PNG sizes and the list of skipped sounds. Callers build their paths from
 * assetDir(). The property-list and PNG readers answer std::nullopt for a missing or malformed
 * file, so a test must check the result before using it. readFile() instead gives an empty string
 * for a file it cannot open, and pngSize() and skippedSounds() build on that.
 */
#pragma once

#include <pugixml.hpp>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>

// Reading helpers over the generated asset folder, shared by the asset tests.
namespace assettest {

inline const std::filesystem::path& assetDir() {
  static const std::filesystem::path dir = VELMORA_ASSET_DIR;
  return dir;
}

inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A key/string property-list dictionary; nothing when the file does not parse as one.
inline std::optional<std::map<std::string, std::string>> readStringDict(
    const std::filesystem::path& path) {
  pugi::xml_document doc;
  if (!doc.load_file(path.c_str())) return std::nullopt;
  pugi::xml_node dict = doc.child("plist").child("dict");
  if (!dict) return std::nullopt;
  std::map<std::string, std::string> out;
  for (pugi::xml_node key = dict.child("key"); key; key = key.next_sibling("key")) {
    // The value is the node right after its key, so one entry that is not a string, or a last key
    // with nothing behind it, rejects the whole dictionary. A repeated key keeps its last value.
    pugi::xml_node value = key.next_sibling();
    if (std::string(value.name()) != "string") return std::nullopt;
    out[key.child_value()] = value.child_value();
  }
  return out;
}

struct SheetFrame {
  int x = 0, y = 0, w = 0, h = 0;
};

struct Sheet {
  std::string texture;
  int width = 0, height = 0;
  std::map<std::string, SheetFrame> frames;
};

// Parses "{{x,y},{w,h}}" or "{w,h}" (the braces and commas of sprite-sheet property lists).
inline std::vector<int> numbers(const std::string& text) {
  std::vector<int> out;
  std::string digits;
  // The added comma flushes a number that ends the text. Anything but digits and minus separates,
  // so "{{2,4},{60,80}}" gives 2, 4, 60, 80.
  for (char c : text + ",") {
    if ((c >= '0' && c <= '9') || c == '-') digits += c;
    else if (!digits.empty()) {
      out.push_back(std::stoi(digits));
      digits.clear();
    }
  }
  return out;
}

inline std::optional<Sheet> readSheet(const std::filesystem::path& plist) {
  pugi::xml_document doc;
  if (!doc.load_file(plist.c_str())) return std::nullopt;
  pugi::xml_node root = doc.child("plist").child("dict");
  // A missing key gives an empty node, which tests false and whose child_value() is an empty
  // string, so lookups can be chained without checks between them.
  auto valueOf = [](pugi::xml_node dict, const char* name) {
    for (pugi::xml_node key = dict.child("key"); key; key = key.next_sibling("key"))
      if (std::string(key.child_value()) == name) return key.next_sibling();
    return pugi::xml_node();
  };
  pugi::xml_node frames = valueOf(root, "frames");
  pugi::xml_node meta = valueOf(root, "metadata");
  if (!frames || !meta) return std::nullopt;
  Sheet sheet;
  sheet.texture = valueOf(meta, "textureFileName").child_value();
  auto size = numbers(valueOf(meta, "size").child_value());
  if (size.size() != 2) return std::nullopt;
  sheet.width = size[0];
  sheet.height = size[1];
  for (pugi::xml_node key = frames.child("key"); key; key = key.next_sibling("key")) {
    pugi::xml_node entry = key.next_sibling("dict");
    auto rect = numbers(valueOf(entry, "frame").child_value());
    // Offset, rotation and source size must be present but are not read. One bad frame rejects the
    // whole sheet.
    if (rect.size() != 4 || !valueOf(entry, "offset") || !valueOf(entry, "rotated") ||
        !valueOf(entry, "sourceSize"))
      return std::nullopt;
    sheet.frames[key.child_value()] = {rect[0], rect[1], rect[2], rect[3]};
  }
  return sheet;
}

// Width and height from a PNG header; nothing when the file is not a PNG.
inline std::optional<std::pair<int, int>> pngSize(const std::filesystem::path& path) {
  std::string data = readFile(path);
  // The 8-byte signature, then the first chunk's length and type, put the width at byte 16 and the
  // height at 20, so 24 bytes are enough.
  if (data.size() < 24 || data.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return std::nullopt;
  // Big-endian: bytes 00 00 04 60 give 1120. Without the unsigned casts a byte above 127 could
  // sign-extend and spoil the higher bits.
  auto be32 = [&](size_t at) {
    return (int(static_cast<unsigned char>(data[at])) << 24) |
           (int(static_cast<unsigned char>(data[at + 1])) << 16) |
           (int(static_cast<unsigned char>(data[at + 2])) << 8) |
           int(static_cast<unsigned char>(data[at + 3]));
  };
  return std::make_pair(be32(16), be32(20));
}

// Sounds the generator could not make on this machine (no espeak-ng or no sox).
inline std::set<std::string> skippedSounds() {
  // With no skip list on disk the set is empty, so every sound is then expected.
  std::set<std::string> out;
  std::istringstream in(readFile(assetDir() / "sound-skipped.txt"));
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.insert(line);
  return out;
}

}  // namespace assettest
