/*
 * Draws antialiased shapes and captions into a 32-bit RGBA surface in memory. Shapes and text take
 * positions in drawing units and scale them by k_ first, so one drawing serves several
 * resolutions. Shapes turn each pixel's distance from the outline into a coverage, and text takes
 * its coverage from the rendered glyphs; both end in blendPixel, which clips to the surface and
 * mixes straight, not premultiplied, alpha. clipToCircle instead cuts the alpha already there, so
 * it has to come after the drawing it trims. Fonts come from a FontBook, which keeps ownership of
 * them.
 */
#include "tools/assetgen/Canvas.h"

#include <algorithm>
#include <cmath>

namespace velmora::assets {

// Accepts "#RRGGBB", which is opaque, and "#RRGGBBAA". "#FF800040" gives 255, 128, 0 with alpha
// 64. A wrong length or a missing # gives the fallback.
Rgba Rgba::parse(const std::string& text, Rgba fallback) {
  if (text.size() != 7 && text.size() != 9) return fallback;
  if (text[0] != '#') return fallback;
  auto hex = [&](size_t i) { return static_cast<Uint8>(std::stoi(text.substr(i, 2), nullptr, 16)); };
  // std::stoi throws when it finds no number in a pair; the catch turns that into the fallback.
  try {
    Rgba c{hex(1), hex(3), hex(5), 255};
    if (text.size() == 9) c.a = hex(7);
    return c;
  } catch (...) {
    return fallback;
  }
}

Rgba Rgba::scaled(float k) const {
  // Clamps before the cast, since a float beyond 255 does not convert to Uint8 in a defined way:
  // 200 x 1.5 = 300 becomes 255. Alpha is left as it is.
  auto ch = [k](Uint8 v) { return static_cast<Uint8>(std::clamp(v * k, 0.0f, 255.0f)); };
  return {ch(r), ch(g), ch(b), a};
}

SurfacePtr makeSurface(int w, int h) {
  // RGBA32 means the bytes lie in the order R, G, B, A on any machine, which blendPixel relies on
  // when it indexes them.
  SurfacePtr s(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32));
  if (s) SDL_FillRect(s.get(), nullptr, 0);
  return s;
}

// Pointers handed out by get() end here. The book must go before TTF_Quit, since closing a font
// needs the library still running.
FontBook::~FontBook() {
  for (auto& [key, font] : fonts_) TTF_CloseFont(font);
}

TTF_Font* FontBook::get(const std::string& file, int size) {
  // An opened TTF_Font has one size, so the same file at two sizes makes two entries.
  auto key = std::make_pair(file, size);
  auto it = fonts_.find(key);
  if (it != fonts_.end()) return it->second;
  const std::string path = file == kCjk ? cjk_ : dir_ + "/" + file;
  TTF_Font* font = path.empty() ? nullptr : TTF_OpenFont(path.c_str(), size);
  // Only a font that opened is kept; after a failure the caller gets null and the next call tries
  // again.
  if (font) fonts_[key] = font;
  return font;
}

void Canvas::blend(int x, int y, Rgba c, float coverage) {
  // One drawing unit becomes a block of k x k pixels: at scale 2, unit (3, 1) fills columns 6-7
  // and rows 2-3.
  const int k = int(std::lround(k_));
  for (int dy = 0; dy < k; ++dy)
    for (int dx = 0; dx < k; ++dx) blendPixel(x * k + dx, y * k + dy, c, coverage);
}

void Canvas::blendPixel(int x, int y, Rgba c, float coverage) {
  // The shapes rely on this check to run over the edge of the surface.
  if (x < 0 || y < 0 || x >= s_->w || y >= s_->h || coverage <= 0.0f) return;
  auto* p = static_cast<Uint8*>(s_->pixels) + y * s_->pitch + x * 4;
  float sa = (c.a / 255.0f) * std::min(coverage, 1.0f);
  float da = p[3] / 255.0f;
  float oa = sa + da * (1.0f - sa);
  // Nothing on nothing stays untouched, which also keeps the division in mix away from zero.
  if (oa <= 0.0f) return;
  auto mix = [&](Uint8 src, Uint8 dst) {
    // Dividing by the resulting alpha keeps the colour pure: white at half coverage over an empty
    // pixel gives 255 x 0.5 / 0.5 = 255 with alpha 128, not grey.
    return static_cast<Uint8>(std::lround((src * sa + dst * da * (1.0f - sa)) / oa));
  };
  p[0] = mix(c.r, p[0]);
  p[1] = mix(c.g, p[1]);
  p[2] = mix(c.b, p[2]);
  p[3] = static_cast<Uint8>(std::lround(oa * 255.0f));
}

namespace {

// Signed distance from a point to a rounded box (negative inside).
float roundBoxDistance(float px, float py, float cx, float cy, float hw, float hh, float r) {
  // Measures from the box shrunk by r, then takes r off again. With half sides 10 and r 2, a point
  // 12 right of the centre has qx = 12 - 8 = 4, so its distance is 4 - 2 = 2.
  float qx = std::fabs(px - cx) - (hw - r);
  float qy = std::fabs(py - cy) - (hh - r);
  float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
  return outside + std::min(std::max(qx, qy), 0.0f) - r;
}

Rgba lerp(Rgba a, Rgba b, float t) {
  auto ch = [t](Uint8 x, Uint8 y) { return static_cast<Uint8>(std::lround(x + (y - x) * t)); };
  return {ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b), ch(a.a, b.a)};
}

}  // namespace

void Canvas::roundRect(float x, float y, float w, float h, float radius, Rgba top, Rgba bottom) {
  x *= k_, y *= k_, w *= k_, h *= k_, radius *= k_;
  float cx = x + w / 2, cy = y + h / 2;
  // Beyond half the shorter side the corners would overlap; at that limit the ends become half
  // circles.
  radius = std::min(radius, std::min(w, h) / 2);
  for (int py = std::max(0, int(y) - 1); py < std::min(s_->h, int(y + h) + 1); ++py) {
    Rgba c = lerp(top, bottom, std::clamp((py - y) / std::max(h, 1.0f), 0.0f, 1.0f));
    for (int px = std::max(0, int(x) - 1); px < std::min(s_->w, int(x + w) + 1); ++px) {
      float d = roundBoxDistance(px + 0.5f, py + 0.5f, cx, cy, w / 2, h / 2, radius);
      // A pixel centred on the outline is half covered; half a pixel further in it is full, and
      // half a pixel out it is empty.
      blendPixel(px, py, c, std::clamp(0.5f - d, 0.0f, 1.0f));
    }
  }
}

void Canvas::roundRectEdge(float x, float y, float w, float h, float radius, float thickness,
                           Rgba c) {
  x *= k_, y *= k_, w *= k_, h *= k_, radius *= k_, thickness *= k_;
  float cx = x + w / 2, cy = y + h / 2;
  radius = std::min(radius, std::min(w, h) / 2);
  for (int py = std::max(0, int(y) - 1); py < std::min(s_->h, int(y + h) + 1); ++py) {
    for (int px = std::max(0, int(x) - 1); px < std::min(s_->w, int(x + w) + 1); ++px) {
      float d = roundBoxDistance(px + 0.5f, py + 0.5f, cx, cy, w / 2, h / 2, radius);
      // Band just inside the outline.
      float band = std::fabs(d + thickness / 2) - thickness / 2;
      // With thickness 4, d = -2 lies mid-band and is full, while d = 0 and d = -4 are its two
      // edges at one half.
      blendPixel(px, py, c, std::clamp(0.5f - band, 0.0f, 1.0f));
    }
  }
}

void Canvas::circle(float cx, float cy, float r, Rgba c) {
  cx *= k_, cy *= k_, r *= k_;
  for (int py = std::max(0, int(cy - r) - 1); py < std::min(s_->h, int(cy + r) + 2); ++py)
    for (int px = std::max(0, int(cx - r) - 1); px < std::min(s_->w, int(cx + r) + 2); ++px) {
      float d = std::hypot(px + 0.5f - cx, py + 0.5f - cy) - r;
      blendPixel(px, py, c, std::clamp(0.5f - d, 0.0f, 1.0f));
    }
}

void Canvas::ring(float cx, float cy, float r, float thickness, Rgba c) {
  cx *= k_, cy *= k_, r *= k_, thickness *= k_;
  for (int py = std::max(0, int(cy - r) - 1); py < std::min(s_->h, int(cy + r) + 2); ++py)
    for (int px = std::max(0, int(cx - r) - 1); px < std::min(s_->w, int(cx + r) + 2); ++px) {
      // Distance from the middle of the stroke, so the ring stays inside r: radius 10 and
      // thickness 4 cover 6 to 10.
      float d = std::hypot(px + 0.5f - cx, py + 0.5f - cy) - (r - thickness / 2);
      float band = std::fabs(d) - thickness / 2;
      blendPixel(px, py, c, std::clamp(0.5f - band, 0.0f, 1.0f));
    }
}

void Canvas::line(float x0, float y0, float x1, float y1, float thickness, Rgba c) {
  x0 *= k_, y0 *= k_, x1 *= k_, y1 *= k_, thickness *= k_;
  float dx = x1 - x0, dy = y1 - y0;
  // The floor keeps a line of no length from dividing by zero; it comes out as a dot.
  float len2 = std::max(dx * dx + dy * dy, 1e-6f);
  auto cover = [&](int px, int py) {
    float qx = px + 0.5f - x0, qy = py + 0.5f - y0;
    // Clamping to the segment makes the nearest point an end point beyond the ends, which rounds
    // them.
    float t = std::clamp((qx * dx + qy * dy) / len2, 0.0f, 1.0f);
    float d = std::hypot(qx - t * dx, qy - t * dy) - thickness / 2;
    blendPixel(px, py, c, std::clamp(0.5f - d, 0.0f, 1.0f));
  };
  // Visit only a band around the line, not its whole bounding box.
  float reach = thickness / 2 + 2;
  if (std::fabs(dy) >= std::fabs(dx)) {
    float slope = dx / (dy == 0 ? 1 : dy);
    // Turns a reach measured across the line into one along the row: at 45 degrees it is 1.41
    // times as wide.
    float band = reach * std::sqrt(1 + slope * slope) + 1;
    int ya = std::max(0, int(std::min(y0, y1) - reach)), yb = std::min(s_->h - 1, int(std::max(y0, y1) + reach));
    for (int py = ya; py <= yb; ++py) {
      // Rows past an end stay centred on that end, so its round cap is visited in full.
      float cx = x0 + (std::clamp(py + 0.5f, std::min(y0, y1), std::max(y0, y1)) - y0) * slope;
      for (int px = std::max(0, int(cx - band)); px <= std::min(s_->w - 1, int(cx + band)); ++px) cover(px, py);
    }
  } else {
    float slope = dy / dx;
    float band = reach * std::sqrt(1 + slope * slope) + 1;
    int xa = std::max(0, int(std::min(x0, x1) - reach)), xb = std::min(s_->w - 1, int(std::max(x0, x1) + reach));
    for (int px = xa; px <= xb; ++px) {
      float cy = y0 + (std::clamp(px + 0.5f, std::min(x0, x1), std::max(x0, x1)) - x0) * slope;
      for (int py = std::max(0, int(cy - band)); py <= std::min(s_->h - 1, int(cy + band)); ++py) cover(px, py);
    }
  }
}

void Canvas::radialGlow(float cx, float cy, float r, Rgba c) {
  cx *= k_, cy *= k_, r *= k_;
  for (int py = std::max(0, int(cy - r)); py < std::min(s_->h, int(cy + r) + 1); ++py)
    for (int px = std::max(0, int(cx - r)); px < std::min(s_->w, int(cx + r) + 1); ++px) {
      float t = 1.0f - std::hypot(px + 0.5f - cx, py + 0.5f - cy) / r;
      // Squaring makes the glow fade softly: halfway out it has a quarter of its strength.
      if (t > 0) blendPixel(px, py, c, t * t);
    }
}

void Canvas::clipToCircle(float cx, float cy, float r) {
  cx *= k_, cy *= k_, r *= k_;
  for (int py = 0; py < s_->h; ++py)
    for (int px = 0; px < s_->w; ++px) {
      float keep = std::clamp(r + 0.5f - std::hypot(px + 0.5f - cx, py + 0.5f - cy), 0.0f, 1.0f);
      auto* p = static_cast<Uint8*>(s_->pixels) + py * s_->pitch + px * 4;
      p[3] = static_cast<Uint8>(std::lround(p[3] * keep));
    }
}

int Canvas::text(FontBook& fonts, const std::string& file, const std::string& utf8, int size,
                 float cx, float cy, int maxWidth, Rgba ink, int outline, Rgba outlineInk,
                 bool fromLeft) {
  if (utf8.empty()) return 0;
  size = int(std::lround(size * k_));
  cx *= k_, cy *= k_;
  maxWidth = int(std::lround(maxWidth * k_));
  outline = int(std::lround(outline * k_));
  // Shrink until the caption fits; a caption is never cut.
  TTF_Font* font = nullptr;
  int w = 0, h = 0;
  // The size goes down to 8 units at the least; a caption still too wide there is drawn at that
  // size and runs over maxWidth.
  for (const int smallest = int(8 * k_); size >= smallest; --size) {
    font = fonts.get(file, size);
    if (!font) return 0;
    TTF_SizeUTF8(font, utf8.c_str(), &w, &h);
    if (w + 2 * outline <= maxWidth) break;
  }
  if (!font) return 0;
  // cx is then the left edge, outline included, and is moved to the centre that draw expects.
  if (fromLeft) cx += w / 2.0f + outline;
  auto draw = [&](Rgba c, int stroke) {
    TTF_SetFontOutline(font, stroke);
    SurfacePtr glyphs(TTF_RenderUTF8_Blended(font, utf8.c_str(), SDL_Color{c.r, c.g, c.b, c.a}));
    // The font is shared through the book, so a stroke left on would change later measuring and
    // drawing.
    TTF_SetFontOutline(font, 0);
    if (!glyphs) return;
    // Our own blend keeps edges clean over transparent pixels, where SDL's blit darkens them.
    SurfacePtr rgba(SDL_ConvertSurfaceFormat(glyphs.get(), SDL_PIXELFORMAT_RGBA32, 0));
    if (!rgba) return;
    // Centring both passes on one point lines the larger stroked glyphs up with the plain ones.
    int x0 = int(std::lround(cx - rgba->w / 2.0f)), y0 = int(std::lround(cy - rgba->h / 2.0f));
    for (int y = 0; y < rgba->h; ++y) {
      const auto* row = static_cast<const Uint8*>(rgba->pixels) + y * rgba->pitch;
      for (int x = 0; x < rgba->w; ++x) {
        const Uint8* p = row + x * 4;
        if (p[3]) blendPixel(x0 + x, y0 + y, Rgba{p[0], p[1], p[2], 255}, p[3] / 255.0f * (c.a / 255.0f));
      }
    }
  };
  // The outline goes first so that the ink covers its inner part.
  if (outline > 0) draw(outlineInk, outline);
  draw(ink, 0);
  // The width goes back in drawing units, without the outline.
  return int(std::lround(w / k_));
}

}  // namespace velmora::assets
