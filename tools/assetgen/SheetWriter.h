#pragma once

#include <string>
#include <vector>

namespace velmora::assets {

struct PackedFrame {
  std::string name;
  int x = 0, y = 0, w = 0, h = 0;
};

// Shelf packing, tallest first, 2 pixels apart. Returns the sheet size; frames get positions.
// Frames keep their input order in the result.
struct PackResult {
  int width = 0, height = 0;
  bool ok = false;
};
PackResult packFrames(std::vector<PackedFrame>& frames, int maxSide = 4096);

// The property-list frame file that sprite-frame caches read (format 2).
std::string plistText(const std::vector<PackedFrame>& frames, const std::string& textureFile,
                      int width, int height);

}  // namespace velmora::assets
