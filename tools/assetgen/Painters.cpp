#include "tools/assetgen/Painters.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace velmora::assets {

namespace {

const char* kBold = "DejaVuSans-Bold.ttf";
const char* kSerifBold = "DejaVuSerif-Bold.ttf";

const Rgba kLacquer{0x8e, 0x1b, 0x14};
const Rgba kDeepRed{0x5a, 0x0f, 0x0b};
const Rgba kGold{0xe2, 0xb6, 0x4a};
const Rgba kPaper{0xf3, 0xe6, 0xc4};
const Rgba kInk{0x1b, 0x12, 0x10};
const Rgba kWhite{0xff, 0xff, 0xff};
const float kPi = 3.14159265f;

struct Ctx {
  Canvas& c;
  FontBook& fonts;
  const FrameSpec& spec;
  float w, h;
  Rgba fill, edge, ink;
  std::string text;
  int size;
};

int fontSize(const Ctx& x, float fallback) {
  try {
    return x.spec.options.count("size") ? std::stoi(x.spec.option("size")) : int(fallback);
  } catch (...) {
    return int(fallback);
  }
}

// A caption in white with a dark rim, readable on any lacquer colour.
void caption(Ctx& x, float cx, float cy, int size, int maxWidth, const char* font = kBold) {
  Rgba ink = Rgba::parse(x.spec.option("ink"), kWhite);
  // Dark ink sits on light lacquer and needs no rim; a dark rim would smudge it.
  bool dark = ink.r * 3 + ink.g * 6 + ink.b < 128 * 10;
  x.c.text(x.fonts, font, x.text, size, cx, cy, maxWidth, ink, dark ? 0 : 2,
           Rgba{0x20, 0x08, 0x04, 220});
}

void panel(Ctx& x) {
  float r = std::min({12.0f, x.w / 4, x.h / 4});
  float t = std::clamp(std::min(x.w, x.h) / 22.0f, 1.5f, 3.0f);
  x.c.roundRect(0, 0, x.w, x.h, r, x.fill.scaled(1.12f), x.fill.scaled(0.88f));
  x.c.roundRectEdge(0, 0, x.w, x.h, r, t, x.edge);
  if (x.w > 120 && x.h > 120)
    x.c.roundRectEdge(t + 4, t + 4, x.w - 2 * t - 8, x.h - 2 * t - 8, r - 3, 1.0f,
                      x.edge.withAlpha(110));
}

void pill(Ctx& x) {
  float r = x.h * 0.42f;
  x.c.roundRect(1, 1, x.w - 2, x.h - 2, r, x.fill.scaled(1.35f), x.fill.scaled(0.8f));
  // A lacquer sheen along the top half.
  x.c.roundRect(6, 4, x.w - 12, x.h * 0.42f, r * 0.8f, kWhite.withAlpha(46), kWhite.withAlpha(6));
  x.c.roundRectEdge(1, 1, x.w - 2, x.h - 2, r, 3.0f, x.edge);
  if (!x.text.empty()) caption(x, x.w / 2, x.h / 2, fontSize(x, x.h * 0.42f), int(x.w - 24));
}

void circle(Ctx& x) {
  float r = std::min(x.w, x.h) / 2 - 1;
  x.c.circle(x.w / 2, x.h / 2, r, x.fill);
  x.c.circle(x.w / 2, x.h / 2 - r * 0.25f, r * 0.7f, kWhite.withAlpha(24));
  x.c.ring(x.w / 2, x.h / 2, r, std::max(2.0f, r / 12), x.edge);
  if (!x.text.empty())
    caption(x, x.w / 2, x.h / 2, fontSize(x, r * 0.8f), int(r * 1.7f), kBold);
}

void check(Ctx& x) {
  float m = x.w * 0.22f, t = x.w * 0.16f;
  x.c.line(m, m, x.w - m, x.h - m, t, x.ink);
  x.c.line(x.w - m, m, m, x.h - m, t, x.ink);
}

void banner(Ctx& x) {
  Rgba gold = kGold;
  x.c.roundRect(0, 4, x.w, x.h - 8, 8, gold.scaled(1.15f), gold.scaled(0.75f));
  x.c.roundRectEdge(0, 4, x.w, x.h - 8, 8, 2.5f, kDeepRed);
  x.c.roundRectEdge(5, 8, x.w - 10, x.h - 16, 5, 1.0f, kDeepRed.withAlpha(140));
  x.c.text(x.fonts, kSerifBold, x.text, int(x.h * 0.48f), x.w / 2, x.h / 2, int(x.w - 30),
           kDeepRed, 0);
}

void strip(Ctx& x) {
  x.c.roundRect(0, 0, x.w, x.h, 0, x.fill.scaled(1.3f), x.fill.scaled(0.85f));
  x.c.roundRect(0, 0, x.w, 3, 0, x.edge, x.edge);
  x.c.roundRect(0, x.h - 3, x.w, 3, 0, x.edge, x.edge);
  for (float px = 20; px < x.w; px += 40) x.c.circle(px, x.h / 2, 2.0f, x.edge.withAlpha(90));
}

void spinner(Ctx& x) {
  float r = std::min(x.w, x.h) / 2 - 8;
  for (int i = 0; i < 12; ++i) {
    float a = i * kPi / 6;
    auto alpha = static_cast<Uint8>(40 + i * 18);
    x.c.circle(x.w / 2 + r * std::cos(a), x.h / 2 + r * std::sin(a), 5.5f, x.ink.withAlpha(alpha));
  }
}

void wifi(Ctx& x) {
  int lit = x.text.empty() ? 4 : std::clamp(x.text[0] - '0', 0, 4);
  float bw = x.w / 5.5f;
  for (int i = 0; i < 4; ++i) {
    float bh = x.h * (0.3f + 0.23f * i);
    Rgba c = i < lit ? x.ink : Rgba{0x80, 0x80, 0x80, 120};
    x.c.roundRect(2 + i * bw * 1.35f, x.h - bh - 1, bw, bh, 2, c, c.scaled(0.8f));
  }
}

void avatar(Ctx& x) {
  float r = std::min(x.w, x.h) / 2 - 1;
  x.c.circle(x.w / 2, x.h / 2, r, x.fill);
  x.c.circle(x.w / 2, x.h * 0.4f, r * 0.36f, x.ink);
  x.c.roundRect(x.w / 2 - r * 0.62f, x.h * 0.62f, r * 1.24f, r * 0.9f, r * 0.45f, x.ink, x.ink);
  x.c.clipToCircle(x.w / 2, x.h / 2, r);
}

void ring(Ctx& x) {
  float r = std::min(x.w, x.h) / 2 - 1;
  x.c.ring(x.w / 2, x.h / 2, r, std::max(4.0f, r * 0.12f), x.ink);
}

void label(Ctx& x) {
  x.c.text(x.fonts, kBold, x.text, fontSize(x, x.h * 0.6f), x.w / 2, x.h / 2, int(x.w - 6),
           x.ink, 2, Rgba{0x10, 0x04, 0x02, 230});
}

void glowbar(Ctx& x) {
  for (int py = 0; py < int(x.h); ++py)
    for (int px = 0; px < int(x.w); ++px) {
      float dx = (px + 0.5f - x.w / 2) / (x.w / 2), dy = (py + 0.5f - x.h / 2) / (x.h / 2);
      float t = 1.0f - std::sqrt(dx * dx + dy * dy);
      if (t > 0) x.c.blend(px, py, x.fill, std::min(1.0f, t * 1.6f));
    }
}

void rays(Ctx& x) {
  float r = std::min(x.w, x.h) / 2;
  for (int py = 0; py < int(x.h); ++py)
    for (int px = 0; px < int(x.w); ++px) {
      float dx = px + 0.5f - x.w / 2, dy = py + 0.5f - x.h / 2;
      float d = std::hypot(dx, dy) / r;
      if (d >= 1) continue;
      float wedge = 0.5f + 0.5f * std::cos(std::atan2(dy, dx) * 16);
      x.c.blend(px, py, x.ink, (1 - d) * (0.25f + 0.75f * wedge * wedge));
    }
}

void pot(Ctx& x) {
  float cx = x.w / 2, r = std::min(x.w * 0.42f, x.h * 0.36f);
  float cy = x.h - r - 4;
  x.c.roundRect(cx - r * 0.55f, cy - r * 1.45f, r * 1.1f, r * 0.6f, 6, x.fill.scaled(1.2f),
                x.fill.scaled(0.8f));
  x.c.circle(cx, cy, r, x.fill.scaled(0.9f));
  x.c.circle(cx - r * 0.3f, cy - r * 0.35f, r * 0.35f, kWhite.withAlpha(50));
  x.c.ring(cx, cy, r, 3, x.ink);
  x.c.roundRectEdge(cx - r * 0.55f, cy - r * 1.45f, r * 1.1f, r * 0.6f, 6, 2.5f, x.ink);
  x.c.text(x.fonts, kSerifBold, x.text, int(r * 0.6f), cx, cy, int(r * 1.6f), x.ink, 0);
}

void coin(Ctx& x) {
  float r = std::min(x.w, x.h) / 2 - 1;
  x.c.circle(x.w / 2, x.h / 2, r, x.fill.scaled(0.8f));
  x.c.circle(x.w / 2, x.h / 2, r * 0.82f, x.fill.scaled(1.1f));
  x.c.ring(x.w / 2, x.h / 2, r, 1.5f, x.ink);
  x.c.text(x.fonts, kBold, x.text, int(r * 1.1f), x.w / 2, x.h / 2, int(r * 1.6f), x.ink, 0);
}

void title(Ctx& x) {
  x.c.text(x.fonts, kSerifBold, x.text, fontSize(x, x.h * 0.62f), x.w / 2, x.h / 2,
           int(x.w - 8), kGold.scaled(1.1f), 3, Rgba{0x3a, 0x06, 0x04, 240});
}

void entry(Ctx& x) {
  x.c.roundRect(0, 0, x.w, x.h, 18, x.fill.scaled(1.3f), x.fill.scaled(0.7f));
  x.c.roundRectEdge(0, 0, x.w, x.h, 18, 4, kGold);
  // A roof over the emblem: the village house of the game's picture set.
  float cx = x.w / 2, top = x.h * 0.14f;
  x.c.line(cx - x.w * 0.34f, top + x.h * 0.2f, cx, top, 7, kGold);
  x.c.line(cx, top, cx + x.w * 0.34f, top + x.h * 0.2f, 7, kGold);
  x.c.circle(cx, x.h * 0.46f, x.w * 0.2f, kGold.withAlpha(200));
  x.c.ring(cx, x.h * 0.46f, x.w * 0.2f, 3, kDeepRed);
  x.c.text(x.fonts, kSerifBold, x.text.substr(0, x.text.find(' ')), int(x.w * 0.1f), cx,
           x.h * 0.46f, int(x.w * 0.36f), kDeepRed, 0);
  x.text = x.spec.option("text");
  caption(x, cx, x.h * 0.82f, int(x.h * 0.11f), int(x.w - 20), kSerifBold);
}

// Small line pictures for the menu entries, drawn in a box of side k around (cx, cy).
void pictogram(Ctx& x, const std::string& name, float cx, float cy, float k, Rgba ink) {
  Canvas& c = x.c;
  float h = k / 2, t = std::max(2.0f, k / 12);
  if (name == "mail") {
    c.roundRectEdge(cx - h, cy - h * 0.65f, k, k * 0.65f, 3, t, ink);
    c.line(cx - h, cy - h * 0.65f, cx, cy + h * 0.05f, t, ink);
    c.line(cx + h, cy - h * 0.65f, cx, cy + h * 0.05f, t, ink);
  } else if (name == "news") {
    c.roundRectEdge(cx - h * 0.8f, cy - h, k * 0.8f, k, 3, t, ink);
    for (int i = 0; i < 4; ++i) c.line(cx - h * 0.5f, cy - h * 0.55f + i * h * 0.38f, cx + h * 0.5f, cy - h * 0.55f + i * h * 0.38f, t * 0.7f, ink);
  } else if (name == "guide") {
    c.line(cx, cy - h * 0.7f, cx, cy + h * 0.8f, t, ink);
    c.roundRectEdge(cx - h, cy - h * 0.8f, h, k * 0.8f, 3, t, ink);
    c.roundRectEdge(cx, cy - h * 0.8f, h, k * 0.8f, 3, t, ink);
  } else if (name == "coin") {
    for (int i = 2; i >= 0; --i) {
      c.circle(cx, cy + h * 0.35f - i * h * 0.35f, h * 0.7f, ink.scaled(0.75f));
      c.circle(cx, cy + h * 0.25f - i * h * 0.35f, h * 0.7f, ink);
    }
    x.c.text(x.fonts, kBold, "₫", int(k * 0.45f), cx, cy - h * 0.45f, int(k), Rgba{0x5a, 0x2a, 0x04});
  } else if (name == "bag") {
    c.roundRect(cx - h * 0.8f, cy - h * 0.35f, k * 0.8f, k * 0.8f, 5, ink, ink.scaled(0.8f));
    c.ring(cx, cy - h * 0.35f, h * 0.4f, t, ink);
  } else if (name == "star") {
    for (int i = 0; i < 5; ++i) {
      float a = -kPi / 2 + i * 4 * kPi / 5, b = -kPi / 2 + (i + 1) * 4 * kPi / 5;
      c.line(cx + h * std::cos(a), cy + h * std::sin(a), cx + h * std::cos(b), cy + h * std::sin(b), t, ink);
    }
  } else if (name == "gift") {
    c.roundRect(cx - h * 0.85f, cy - h * 0.3f, k * 0.85f, k * 0.75f, 3, ink, ink.scaled(0.8f));
    c.roundRect(cx - h * 0.15f, cy - h * 0.3f, k * 0.15f, k * 0.75f, 0, kLacquer, kLacquer);
    c.ring(cx - h * 0.3f, cy - h * 0.5f, h * 0.25f, t * 0.8f, ink);
    c.ring(cx + h * 0.3f, cy - h * 0.5f, h * 0.25f, t * 0.8f, ink);
  } else if (name == "house") {
    c.line(cx - h, cy, cx, cy - h, t, ink);
    c.line(cx, cy - h, cx + h, cy, t, ink);
    c.roundRectEdge(cx - h * 0.65f, cy, k * 0.65f, h * 0.9f, 2, t, ink);
  } else if (name == "friends") {
    c.circle(cx - h * 0.4f, cy - h * 0.35f, h * 0.3f, ink);
    c.circle(cx + h * 0.4f, cy - h * 0.35f, h * 0.3f, ink.scaled(0.8f));
    c.roundRect(cx - h * 0.9f, cy + h * 0.05f, h, h * 0.7f, h * 0.3f, ink, ink);
    c.roundRect(cx - h * 0.1f, cy + h * 0.05f, h, h * 0.7f, h * 0.3f, ink.scaled(0.8f), ink.scaled(0.8f));
  } else if (name == "page") {
    c.circle(cx, cy, h * 0.9f, ink);
    x.c.text(x.fonts, kBold, "f", int(k * 0.8f), cx + h * 0.08f, cy + h * 0.1f, int(k), kWhite);
  } else {
    c.circle(cx, cy, h * 0.7f, ink);
  }
}

void icon(Ctx& x) {
  x.c.roundRect(4, 4, x.w - 8, x.h - 8, 16, x.fill.scaled(1.35f), x.fill.scaled(0.75f));
  x.c.roundRectEdge(4, 4, x.w - 8, x.h - 8, 16, 3, kGold);
  pictogram(x, x.spec.option("glyph"), x.w / 2, x.h * 0.38f, x.w * 0.36f, kGold);
  caption(x, x.w / 2, x.h * 0.76f, int(x.h * 0.17f), int(x.w - 14));
}

void table(Ctx& x) {
  float tw = x.w * 0.62f, th = x.h * 0.56f;
  float tx = (x.w - tw) / 2, ty = (x.h - th) / 2;
  x.c.roundRect(tx + 4, ty + 6, tw, th, th / 2, Rgba{0, 0, 0, 90}, Rgba{0, 0, 0, 90});
  x.c.roundRect(tx, ty, tw, th, th / 2, x.fill.scaled(1.4f), x.fill.scaled(0.9f));
  x.c.roundRectEdge(tx, ty, tw, th, th / 2, 4, kGold);
  x.c.roundRectEdge(tx + 8, ty + 8, tw - 16, th - 16, th / 2 - 8, 1.5f, kGold.withAlpha(150));
}

void seat(Ctx& x) {
  float r = std::min(x.w, x.h) / 2 - 1;
  x.c.circle(x.w / 2, x.h / 2, r, kInk.withAlpha(200));
  x.c.circle(x.w / 2, x.h * 0.38f, r * 0.38f, x.fill);
  x.c.roundRect(x.w / 2 - r * 0.6f, x.h * 0.58f, r * 1.2f, r * 0.7f, r * 0.4f, x.fill, x.fill);
  x.c.ring(x.w / 2, x.h / 2, r, 2, kGold);
}

void glow(Ctx& x) { x.c.radialGlow(x.w / 2, x.h / 2, std::min(x.w, x.h) / 2, x.fill); }

void tab(Ctx& x) {
  x.c.roundRect(0, 0, x.w, x.h, 12, x.fill.scaled(1.25f), x.fill.scaled(0.8f));
  x.c.roundRectEdge(0, 0, x.w, x.h, 12, 3, x.edge);
  caption(x, x.w / 2, x.h / 2, int(x.w * 0.3f), int(x.w - 12));
}

// The 4-fold lattice that runs over lacquer boards.
void lattice(Canvas& c, float w, float h, float step, Rgba ink) {
  for (float k = -h; k < w + h; k += step) {
    c.line(k, 0, k + h, h, 1.0f, ink);
    c.line(k + h, 0, k, h, 1.0f, ink);
  }
}

void backdrop(Ctx& x) {
  x.c.roundRect(0, 0, x.w, x.h, 0, x.fill.scaled(1.4f), x.fill.scaled(0.6f));
  lattice(x.c, x.w, x.h, 56, kGold.withAlpha(22));
  x.c.radialGlow(x.w / 2, x.h * 0.4f, x.w * 0.45f, Rgba{0xff, 0xc0, 0x60, 40});
  x.c.roundRectEdge(10, 10, x.w - 20, x.h - 20, 16, 4, kGold.withAlpha(200));
  x.c.roundRectEdge(20, 20, x.w - 40, x.h - 40, 12, 1.5f, kGold.withAlpha(120));
  if (!x.text.empty())
    x.c.text(x.fonts, kSerifBold, x.text, 64, x.w / 2, 90, int(x.w - 100), kGold, 3,
             Rgba{0x2a, 0x04, 0x02, 230});
}

void felt(Ctx& x) {
  for (int py = 0; py < int(x.h); ++py)
    for (int px = 0; px < int(x.w); ++px) {
      float dx = (px - x.w / 2) / (x.w / 2), dy = (py - x.h / 2) / (x.h / 2);
      float k = 1.25f - 0.55f * std::min(1.0f, std::sqrt(dx * dx + dy * dy));
      x.c.blend(px, py, x.fill.scaled(k), 1.0f);
    }
  lattice(x.c, x.w, x.h, 48, Rgba{0, 0, 0, 26});
  // The wooden rim of the table and the paper mat in the middle where the stilt lies.
  x.c.roundRectEdge(40, 150, x.w - 80, x.h - 300, (x.h - 300) / 2, 10, Rgba{0x3a, 0x20, 0x0c, 200});
  x.c.roundRectEdge(46, 156, x.w - 92, x.h - 312, (x.h - 312) / 2, 2, kGold.withAlpha(160));
  x.c.roundRect(x.w / 2 - 260, x.h / 2 - 190, 520, 380, 190, kPaper.withAlpha(28),
                kPaper.withAlpha(18));
}

void dragon(Ctx& x) {
  // A gold dragon as a chain of scales along a wave, head at the left.
  for (int i = 40; i >= 0; --i) {
    float t = i / 40.0f;
    float px = 40 + t * (x.w - 70);
    float py = x.h / 2 + std::sin(t * 2.4f * kPi) * x.h * 0.25f;
    float r = 20 - 13 * t;
    x.c.circle(px, py, r, x.ink.scaled(i % 2 ? 1.0f : 0.8f));
    x.c.ring(px, py, r, 1.5f, Rgba{0x5a, 0x2a, 0x04, 200});
  }
  x.c.circle(34, x.h / 2 - 4, 26, x.ink.scaled(1.1f));
  x.c.circle(26, x.h / 2 - 10, 4, kLacquer);
  x.c.line(14, x.h / 2 - 22, -4, x.h / 2 - 44, 4, x.ink);
  x.c.line(30, x.h / 2 - 26, 26, x.h / 2 - 54, 4, x.ink);
}

void card(Ctx& x) {
  int number = 0;
  try {
    number = std::stoi(x.spec.name);
  } catch (...) {
  }
  CardFace face = cardFace(number);
  Rgba ink = face.red ? Rgba{0xc0, 0x14, 0x0c} : kInk;
  x.c.roundRect(0, 0, x.w, x.h, 4, Rgba{0xfa, 0xf0, 0xd6}, Rgba{0xe6, 0xd2, 0xa2});
  x.c.roundRectEdge(0, 0, x.w, x.h, 4, 1.5f, Rgba{0x6b, 0x4a, 0x2a});
  x.c.roundRectEdge(3, 3, x.w - 6, x.h - 6, 3, 1.0f, ink.withAlpha(110));
  if (!face.used) {
    x.c.circle(x.w / 2, x.h / 2, 3, ink.withAlpha(120));
    return;
  }
  // Rank and suit in the top-left corner: in a fan each card hides all but its left strip.
  static const char* digits[] = {"", "", "2", "3", "4", "5", "6", "7", "8", "9"};
  float left = 4;
  if (face.suit.empty()) {
    x.c.textLeft(x.fonts, kBold, "Chi", 14, left, 14, int(x.w - 8), ink);
    x.c.textLeft(x.fonts, kBold, "chi", 14, left, 30, int(x.w - 8), ink);
  } else {
    x.c.textLeft(x.fonts, kSerifBold, digits[number / 10], 20, left - 1, 13, int(x.w - 8), ink);
    x.c.textLeft(x.fonts, kBold, face.rank, 11, left - 1, 31, 32, ink);
    x.c.textLeft(x.fonts, kBold, face.suit, 11, left - 1, 44, 32, ink);
  }
  // The long body carries the suit's emblem, as the old printed cards do.
  float y0 = 56, y1 = x.h - 8;
  Rgba band = face.suit == "Văn" ? Rgba{0x2a, 0x4a, 0x8a, 60}
            : face.suit == "Sách" ? Rgba{0x2a, 0x6a, 0x3a, 60}
                                  : Rgba{0xb0, 0x20, 0x14, 60};
  x.c.roundRect(7, y0, x.w - 14, y1 - y0, 5, band, band.withAlpha(30));
  float cx = x.w / 2;
  if (face.suit == "Văn") {
    for (int i = 0; i < 3; ++i) {
      float cy = y0 + 13 + i * 22;
      x.c.ring(cx, cy, 8, 2, ink);
      x.c.roundRect(cx - 3, cy - 3, 6, 6, 1, ink, ink);
    }
  } else if (face.suit == "Vạn") {
    for (int i = 0; i < 3; ++i) {
      float cy = y0 + 13 + i * 22;
      x.c.line(cx - 9, cy - 5, cx + 9, cy - 5, 2.5f, ink);
      x.c.line(cx - 9, cy + 5, cx + 9, cy + 5, 2.5f, ink);
      x.c.line(cx, cy - 9, cx, cy + 9, 2.5f, ink);
    }
  } else if (face.suit == "Sách") {
    for (int i = -1; i <= 1; ++i) x.c.line(cx + i * 7, y0 + 6, cx + i * 7, y0 + 58, 3, ink);
    x.c.line(cx - 11, y0 + 20, cx + 11, y0 + 20, 2, ink);
    x.c.line(cx - 11, y0 + 44, cx + 11, y0 + 44, 2, ink);
  } else {
    x.c.circle(cx, y0 + 30, 10, ink);
    x.c.circle(cx, y0 + 30, 5, Rgba{0xfa, 0xf0, 0xd6});
  }
}

void back(Ctx& x) {
  x.c.roundRect(0, 0, x.w, x.h, 4, kLacquer.scaled(1.15f), kDeepRed);
  x.c.roundRectEdge(0, 0, x.w, x.h, 4, 1.5f, kInk);
  x.c.roundRectEdge(3, 3, x.w - 6, x.h - 6, 3, 1.5f, kGold);
  for (float k = -x.h; k < x.w + x.h; k += 10) {
    x.c.line(k, 0, k + x.h, x.h, 0.8f, kGold.withAlpha(70));
    x.c.line(k + x.h, 0, k, x.h, 0.8f, kGold.withAlpha(70));
  }
  x.c.circle(x.w / 2, x.h / 2, std::min(x.w, x.h) * 0.28f, kDeepRed);
  x.c.ring(x.w / 2, x.h / 2, std::min(x.w, x.h) * 0.28f, 2, kGold);
}

}  // namespace

CardFace cardFace(int n) {
  static const char* ranks[] = {"", "Chi chi", "Nhị", "Tam", "Tứ", "Ngũ", "Lục", "Thất", "Bát", "Cửu"};
  static const char* suits[] = {"", "Văn", "Vạn", "Sách"};
  CardFace face;
  int rank = n / 10, suit = n % 10;
  if (rank < 1 || rank > 9 || suit < 1 || suit > 3) return face;
  if (rank == 1 && suit != 2) return face;  // only Chi chi carries rank 1
  face.used = true;
  face.rank = ranks[rank];
  face.suit = rank == 1 ? "" : suits[suit];
  face.red = (rank == 1) || ((rank == 8 || rank == 9) && suit != 1);
  return face;
}

bool paint(Canvas& canvas, FontBook& fonts, const FrameSpec& spec, std::string& error) {
  using Painter = void (*)(Ctx&);
  static const std::map<std::string, Painter> painters = {
      {"clear", [](Ctx&) {}},
      {"rect", [](Ctx& x) { x.c.roundRect(0, 0, x.w, x.h, 0, x.fill, x.fill); }},
      {"panel", panel},   {"pill", pill},       {"circle", circle}, {"check", check},
      {"banner", banner}, {"strip", strip},     {"spinner", spinner}, {"wifi", wifi},
      {"avatar", avatar}, {"ring", ring},       {"label", label},   {"glowbar", glowbar},
      {"rays", rays},     {"pot", pot},         {"coin", coin},     {"title", title},
      {"entry", entry},   {"icon", icon},       {"table", table},   {"seat", seat},
      {"glow", glow},     {"tab", tab},         {"backdrop", backdrop}, {"felt", felt},
      {"dragon", dragon}, {"card", card},       {"back", back},
  };
  auto it = painters.find(spec.shape);
  if (it == painters.end()) {
    error = "unknown shape '" + spec.shape + "' for " + spec.name;
    return false;
  }
  Ctx x{canvas,
        fonts,
        spec,
        float(spec.width),
        float(spec.height),
        Rgba::parse(spec.option("fill"), kLacquer),
        Rgba::parse(spec.option("edge"), kGold),
        Rgba::parse(spec.option("ink"), kInk),
        spec.option("text"),
        0};
  it->second(x);
  return true;
}

}  // namespace velmora::assets
