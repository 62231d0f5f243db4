/*
 * Arranges rectangles on one texture and describes the result as a property list. packFrames
 * writes x and y into the caller's vector, and plistText prints whatever positions it finds there,
 * so packing has to run first. Neither function touches pixels; drawing each picture at its
 * assigned place is left to the caller.
 */
#include "tools/assetgen/SheetWriter.h"

#include <algorithm>
#include <numeric>
#include <sstream>

namespace velmora::assets {

namespace {
constexpr int kGap = 2;

std::string xmlEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}
}  // namespace

PackResult packFrames(std::vector<PackedFrame>& frames, int maxSide) {
  long area = 0;
  int widest = 0;
  for (const auto& f : frames) {
    area += long(f.w + kGap) * (f.h + kGap);
    widest = std::max(widest, f.w + kGap);
  }
  // Smallest power-of-two width that keeps the sheet roughly square.
  int width = 256;
  while (width < maxSide && (width < widest || long(width) * width < area)) width *= 2;

  // Indices are sorted instead of the frames, so a caller can still match frame i to its own list.
  // The stable sort keeps frames of equal height in input order.
  std::vector<size_t> order(frames.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return frames[a].h > frames[b].h; });
  int x = 0, y = 0, shelf = 0;
  for (size_t i : order) {
    auto& f = frames[i];
    // In a 256-wide sheet, three 100x50 frames start at x = 0 and 102; the third would end at 304,
    // so it opens a new shelf at x = 0, y = 50 + 2.
    if (x + f.w > width) {
      x = 0;
      y += shelf + kGap;
      shelf = 0;
    }
    f.x = x;
    f.y = y;
    x += f.w + kGap;
    shelf = std::max(shelf, f.h);
  }
  int height = y + shelf;
  // Height is known only now, and one above maxSide is reported, not retried with a wider sheet.
  // The last test catches a frame wider than the sheet.
  return {width, height, width <= maxSide && height <= maxSide && widest <= width};
}

std::string plistText(const std::vector<PackedFrame>& frames, const std::string& textureFile,
                      int width, int height) {
  std::ostringstream out;
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
         "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      << "<plist version=\"1.0\">\n<dict>\n  <key>frames</key>\n  <dict>\n";
  for (const auto& f : frames) {
    // Frames are stored untrimmed and unrotated, so the offset is zero and the source size equals
    // the frame size.
    out << "    <key>" << xmlEscape(f.name) << "</key>\n    <dict>\n"
        << "      <key>frame</key><string>{{" << f.x << "," << f.y << "},{" << f.w << ","
        << f.h << "}}</string>\n"
        << "      <key>offset</key><string>{0,0}</string>\n"
        << "      <key>rotated</key><false/>\n"
        << "      <key>sourceColorRect</key><string>{{0,0},{" << f.w << "," << f.h
        << "}}</string>\n"
        << "      <key>sourceSize</key><string>{" << f.w << "," << f.h << "}</string>\n"
        << "    </dict>\n";
  }
  out << "  </dict>\n  <key>metadata</key>\n  <dict>\n"
      << "    <key>format</key><integer>2</integer>\n"
      << "    <key>realTextureFileName</key><string>" << xmlEscape(textureFile) << "</string>\n"
      << "    <key>size</key><string>{" << width << "," << height << "}</string>\n"
      << "    <key>textureFileName</key><string>" << xmlEscape(textureFile) << "</string>\n"
      << "  </dict>\n</dict>\n</plist>\n";
  return out.str();
}

}  // namespace velmora::assets
