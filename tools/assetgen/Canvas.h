#pragma once

#include <SDL.h>
#include <SDL_ttf.h>

#include <map>
#include <memory>
#include <string>
#include <utility>

// Software drawing on an RGBA surface: anti-aliased shapes from signed distances, gradients
// and TrueType text. No window or renderer is ever created.
namespace velmora::assets {

struct Rgba {
  Uint8 r = 0, g = 0, b = 0, a = 255;
  static Rgba parse(const std::string& text, Rgba fallback);  // "#rrggbb" or "#rrggbbaa"
  Rgba scaled(float k) const;                                  // darker (<1) or lighter (>1)
  Rgba withAlpha(Uint8 alpha) const { return {r, g, b, alpha}; }
};

struct SurfaceDeleter {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

SurfacePtr makeSurface(int w, int h);

// Opens each (file, size) once and closes them all at the end.
class FontBook {
 public:
  explicit FontBook(std::string dir) : dir_(std::move(dir)) {}
  ~FontBook();
  FontBook(const FontBook&) = delete;
  FontBook& operator=(const FontBook&) = delete;

  // kCjk names the CJK font given by setCjkFont; other names are files of the font folder.
  static constexpr const char* kCjk = "<cjk>";
  TTF_Font* get(const std::string& file, int size);
  const std::string& dir() const { return dir_; }
  void setCjkFont(std::string path) { cjk_ = std::move(path); }
  bool hasCjkFont() const { return !cjk_.empty(); }

 private:
  std::string dir_;
  std::string cjk_;
  std::map<std::pair<std::string, int>, TTF_Font*> fonts_;
};

// Painters draw in the picture's own units; a canvas of scale 2 fills a surface twice as large
// in each direction with the same picture, drawn at that density (for high-density screens).
class Canvas {
 public:
  explicit Canvas(SDL_Surface* target, float scale = 1) : s_(target), k_(scale > 0 ? scale : 1) {}
  int width() const { return int(s_->w / k_); }
  int height() const { return int(s_->h / k_); }

  // Source-over blend of one unit (scale x scale pixels) with a coverage factor 0..1.
  void blend(int x, int y, Rgba c, float coverage);

  // Rounded box centred in the rectangle; fill runs top to bottom from `top` to `bottom`.
  void roundRect(float x, float y, float w, float h, float radius, Rgba top, Rgba bottom);
  void roundRectEdge(float x, float y, float w, float h, float radius, float thickness, Rgba c);
  void circle(float cx, float cy, float r, Rgba c);
  void ring(float cx, float cy, float r, float thickness, Rgba c);
  void line(float x0, float y0, float x1, float y1, float thickness, Rgba c);
  void radialGlow(float cx, float cy, float r, Rgba c);
  // Fades out everything beyond the circle (anti-aliased edge).
  void clipToCircle(float cx, float cy, float r);

  // Text centred on (cx, cy), shrunk until it fits maxWidth. Returns the drawn width.
  int text(FontBook& fonts, const std::string& file, const std::string& utf8, int size,
           float cx, float cy, int maxWidth, Rgba ink, int outline = 0,
           Rgba outlineInk = {0, 0, 0, 200}, bool fromLeft = false);
  // The same with (x, cy) the left end of the line.
  int textLeft(FontBook& fonts, const std::string& file, const std::string& utf8, int size,
               float x, float cy, int maxWidth, Rgba ink) {
    return text(fonts, file, utf8, size, x, cy, maxWidth, ink, 0, {}, true);
  }

 private:
  void blendPixel(int x, int y, Rgba c, float coverage);

  SDL_Surface* s_;
  float k_ = 1;
};

}  // namespace velmora::assets
