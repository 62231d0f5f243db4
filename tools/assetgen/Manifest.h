#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The asset inventory (resources/asset-manifest.txt): one entry per picture, font, text or
// sound that the client names. The generator renders it and the asset tests check against it.
namespace velmora::assets {

struct FrameSpec {
  std::string name;   // frame name inside the sheet, or the file path of a loose image
  std::string shape;  // painter to use
  int width = 0;
  int height = 0;
  std::map<std::string, std::string> options;  // fill, edge, ink, text, size

  std::string option(const std::string& key, const std::string& fallback = {}) const;
};

struct SheetSpec {
  std::string plist;  // e.g. "imgs/game.plist"; the texture is the same path ending in ".png"
  std::vector<FrameSpec> frames;
  // Other textures of the same layout, by variant name ("plain" = "imgs/game_plain.png"):
  // each frame is painted again with the option variant=NAME, so one frame file serves both.
  std::map<std::string, std::string> variants;

  std::string texture() const;
};

struct FontSpec {
  std::string path;                     // e.g. "fonts/arial.ttf"
  std::vector<std::string> candidates;  // DejaVu file names, first found wins
};

struct SoundSpec {
  std::string path;  // e.g. "soundaction/uroi.mp3"
  std::string kind;  // "speech" or "tone"
  std::vector<std::string> args;  // speech: one text; tone: sox synth arguments
};

struct CopySpec {
  std::string path;    // destination under the asset folder
  std::string source;  // source under resources/
};

struct Manifest {
  std::vector<SheetSpec> sheets;
  std::vector<FrameSpec> images;
  std::vector<FontSpec> fonts;
  std::vector<SoundSpec> sounds;
  std::vector<CopySpec> copies;

  // Every frame name of every sheet.
  std::vector<std::string> frameNames() const;
};

// Splits a manifest line into words; "double quoted" words may hold spaces.
std::vector<std::string> splitWords(std::string_view line);

// Parses the manifest text. On a malformed line returns nothing and sets error to
// "line N: what".
std::optional<Manifest> parseManifest(std::string_view text, std::string& error);

std::optional<Manifest> loadManifest(const std::string& path, std::string& error);

}  // namespace velmora::assets
