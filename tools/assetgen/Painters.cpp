#include "tools/assetgen/Painters.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace velmora::assets {

namespace {

const char* kBold = "DejaVuSans-Bold.ttf";
const char* kSerifBold = "DejaVuSerif-Bold.ttf";

// kLacquer, kGold and kInk also serve as the fill, edge and ink defaults in paint, so changing one
// recolours the frames whose options leave that colour out.
const Rgba kLacquer{0x8e, 0x1b, 0x14};
const Rgba kDeepRed{0x5a, 0x0f, 0x0b};
const Rgba kGold{0xe2, 0xb6, 0x4a};
const Rgba kPaper{0xf3, 0xe6, 0xc4};
const Rgba kInk{0x1b, 0x12, 0x10};
const Rgba kWhite{0xff, 0xff, 0xff};
const float kPi = 3.14159265f;

// One painting job. The canvas, font book and spec are references borrowed from paint's arguments,
// so a Ctx must not outlive that call. The size is held as floats so that painters can take
// proportions without integer division.
struct Ctx {
  Canvas& c;
  FontBook& fonts;
  const FrameSpec& spec;
  float w, h;
  Rgba fill, edge, ink;
  std::string text;
  int size;
};

// The size option wins over the caller's fallback. std::stoi throws on an empty, non-numeric or
// out-of-range value, and the catch turns that into the fallback too, so a bad size never stops
// the painting.
int fontSize(const Ctx& x, float fallback) {
  try {
    return x.spec.options.count("size") ? std::stoi(x.spec.option("size")) : int(fallback);
  } catch (...) {
    return int(fallback);
  }
}

// A caption in white with a dark rim, readable on any lacquer colour.
void caption(Ctx& x, float cx, float cy, int size, int maxWidth, const char* font = kBold,
             const std::string* words = nullptr) {
  Rgba ink = Rgba::parse(x.spec.option("ink"), kWhite);
  // Dark ink sits on light lacquer and needs no rim; a dark rim would smudge it.
  bool dark = ink.r * 3 + ink.g * 6 + ink.b < 128 * 10;
  x.c.text(x.fonts, font, words ? *words : x.text, size, cx, cy, maxWidth, ink, dark ? 0 : 2,
           Rgba{0x20, 0x08, 0x04, 220});
}

void panel(Ctx& x) {
  // A quarter of either side caps the corner radius, so small panels keep a straight stretch
  // between their corners; from 48 pixels a side upwards the radius stays at 12.
  float r = std::min({12.0f, x.w / 4, x.h / 4});
  // The edge grows with the shorter side within limits: 44 pixels gives 2, anything under 33 stays
  // at 1.5 and anything over 66 at 3.
  float t = std::clamp(std::min(x.w, x.h) / 22.0f, 1.5f, 3.0f);
  // One flat colour: panels are stretched from their middle and loaded at sixteen levels a
  // channel, where a gradient would show as a band across the panel.
  x.c.roundRect(0, 0, x.w, x.h, r, x.fill, x.fill);
  x.c.roundRectEdge(0, 0, x.w, x.h, r, t, x.edge);
  // The inner line needs room. Past 120 pixels both ways r is 12 and t is 3, so it sits 7 pixels
  // in with radius 9.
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
  // A second line ("line2") stacks under the text, each line large enough to read when the
  // picture is shown small: a scratch card's network and its value.
  const std::string second = x.spec.option("line2");
  if (!second.empty()) {
    caption(x, x.w / 2, x.h * 0.36f, fontSize(x, x.h * 0.3f), int(x.w - 24));
    caption(x, x.w / 2, x.h * 0.68f, fontSize(x, x.h * 0.32f), int(x.w - 24), kBold, &second);
    return;
  }
  if (!x.text.empty()) caption(x, x.w / 2, x.h / 2, fontSize(x, x.h * 0.42f), int(x.w - 24));
}

void circle(Ctx& x) {
  float r = std::min(x.w, x.h) / 2 - 1;
  x.c.circle(x.w / 2, x.h / 2, r, x.fill);
  // The highlight's centre is r * 0.25 up and its radius r * 0.7, so it reaches 0.95 r at most and
  // stays inside the disc.
  x.c.circle(x.w / 2, x.h / 2 - r * 0.25f, r * 0.7f, kWhite.withAlpha(24));
  x.c.ring(x.w / 2, x.h / 2, r, std::max(2.0f, r / 12), x.edge);
  if (!x.text.empty())
    caption(x, x.w / 2, x.h / 2, fontSize(x, r * 0.8f), int(r * 1.7f), kBold);
}

// A tick: "on" must never read as a cross.
void check(Ctx& x) {
  const float t = x.w * 0.15f;
  const float kneeX = x.w * 0.42f, kneeY = x.h * 0.74f;
  // Both strokes end at the same knee point, so the joint has no gap; the short one comes down
  // from the left, the long one rises to the right.
  x.c.line(x.w * 0.2f, x.h * 0.5f, kneeX, kneeY, t, x.ink);
  x.c.line(kneeX, kneeY, x.w * 0.82f, x.h * 0.24f, t, x.ink);
}

void banner(Ctx& x) {
  Rgba gold = kGold;
  // The gold is fixed: the fill, edge and ink options have no effect on a banner.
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
  // Beads start 20 pixels in and repeat every 40, so a strip 200 wide gets five, at 20, 60, 100,
  // 140 and 180.
  for (float px = 20; px < x.w; px += 40) x.c.circle(px, x.h / 2, 2.0f, x.edge.withAlpha(90));
}

void spinner(Ctx& x) {
  float r = std::min(x.w, x.h) / 2 - 8;
  for (int i = 0; i < 12; ++i) {
    float a = i * kPi / 6;
    // Opacity climbs round the circle from 40 to 40 + 11 * 18 = 238, which still fits a Uint8;
    // more dots or a larger step could wrap round.
    auto alpha = static_cast<Uint8>(40 + i * 18);
    x.c.circle(x.w / 2 + r * std::cos(a), x.h / 2 + r * std::sin(a), 5.5f, x.ink.withAlpha(alpha));
  }
}

void wifi(Ctx& x) {
  // Only the first character counts. No text means full signal, "2" lights two bars, and a
  // character outside 0 to 4 is clamped, so a letter lights all four.
  int lit = x.text.empty() ? 4 : std::clamp(x.text[0] - '0', 0, 4);
  float bw = x.w / 5.5f;
  for (int i = 0; i < 4; ++i) {
    // Bar heights run 0.30, 0.53, 0.76 and 0.99 of the frame; unlit bars keep their height and
    // only turn grey.
    float bh = x.h * (0.3f + 0.23f * i);
    Rgba c = i < lit ? x.ink : Rgba{0x80, 0x80, 0x80, 120};
    x.c.roundRect(2 + i * bw * 1.35f, x.h - bh - 1, bw, bh, 2, c, c.scaled(0.8f));
  }
}

void avatar(Ctx& x) {
  float r = std::min(x.w, x.h) / 2 - 1;
  const std::string n = x.spec.option("n");
  if (n.empty()) {
    // The silhouette of a seat whose player is not known.
    x.c.circle(x.w / 2, x.h / 2, r, x.fill);
    x.c.circle(x.w / 2, x.h * 0.4f, r * 0.36f, x.ink);
    x.c.roundRect(x.w / 2 - r * 0.62f, x.h * 0.62f, r * 1.24f, r * 0.9f, r * 0.45f, x.ink, x.ink);
    x.c.clipToCircle(x.w / 2, x.h / 2, r);
    return;
  }
  // Numbered portraits. "kind" is who the face is, by the Vietnamese form of address: anh (a
  // young man), chu (a man in his forties), bac (a greying man), ong (an old man), cu (a very old
  // man in the folded turban); chi (a young woman), co (a woman in her thirties), ba (an old
  // woman). "glasses" adds spectacles; the number picks the colouring.
  int k = 0;
  try {
    k = std::max(0, std::stoi(n) - 1);
  } catch (...) {
  }
  const std::string kind = x.spec.option("kind", "anh");
  const bool woman = kind == "chi" || kind == "co" || kind == "ba";
  const int age = kind == "anh" || kind == "chi" ? 0 : kind == "chu" || kind == "co" ? 1 : kind == "bac" ? 2 : 3;
  static const Rgba backs[] = {{0x2a, 0x5a, 0x8a}, {0x7a, 0x2a, 0x5a}, {0x2a, 0x6a, 0x4a}, {0x8a, 0x5a, 0x1a}};
  static const Rgba menClothes[] = {{0x1c, 0x3a, 0x7a}, {0x3a, 0x2a, 0x4a}, {0x5a, 0x4a, 0x2a}, {0x2a, 0x4a, 0x3a}};
  static const Rgba womenClothes[] = {{0xb0, 0x28, 0x1c}, {0xc8, 0x9a, 0x2a}, {0x9a, 0x3a, 0x7a}, {0x2a, 0x7a, 0x8a}};
  static const Rgba skins[] = {{0xf1, 0xc8, 0x9c}, {0xd9, 0xa8, 0x78}, {0xe8, 0xb8, 0x8a}, {0xc4, 0x92, 0x66}};
  const int tint = (k + k / 8) % 4;
  const Rgba hairs[] = {{0x24, 0x18, 0x12}, {0x2e, 0x22, 0x1a}, {0x8a, 0x86, 0x80}, {0xe8, 0xe4, 0xdc}};
  const Rgba hair = hairs[age];
  const Rgba skin = skins[(tint + age) % 4];
  const Rgba cloth = (woman ? womenClothes : menClothes)[tint];
  const float cx = x.w / 2, headY = x.h * 0.43f, head = r * 0.3f;
  Canvas& c = x.c;
  c.circle(cx, x.h / 2, r, backs[tint]);
  c.radialGlow(cx, x.h * 0.35f, r * 0.9f, kWhite.withAlpha(40));
  // Long hair falls behind the shoulders of the young women; the older ones wear a bun.
  if (woman && age == 0) c.roundRect(cx - head * 1.3f, headY - head * 1.1f, head * 2.6f, head * 3.3f, head, hair, hair);
  if (woman && age == 1) c.roundRect(cx - head * 1.2f, headY - head * 1.0f, head * 2.4f, head * 2.4f, head, hair, hair);
  // Shoulders: an áo dài's high collar for the women, a shirt's opening for the men.
  c.roundRect(cx - r * 0.72f, x.h * 0.7f, r * 1.44f, r * 0.9f, r * 0.5f, cloth.scaled(1.1f), cloth.scaled(0.8f));
  if (woman)
    c.roundRect(cx - head * 0.5f, x.h * 0.68f, head, head * 0.5f, 3, cloth.scaled(1.25f), cloth.scaled(1.0f));
  else
    c.line(cx, x.h * 0.72f, cx, x.h, 2, cloth.scaled(0.6f));
  c.roundRect(cx - head * 0.4f, headY + head * 0.6f, head * 0.8f, head * 0.9f, 3, skin.scaled(0.92f), skin.scaled(0.85f));
  // Hair behind the face: full for the young, thinning to the sides for the old men.
  if (!(kind == "ong" || kind == "cu")) c.circle(cx, headY - head * 0.18f, head * 1.06f, hair);
  else c.circle(cx, headY - head * 0.02f, head * 1.04f, hair);
  c.circle(cx, headY, head, skin);
  // Eyes, brows and mouth; red lips for the women.
  c.circle(cx - head * 0.36f, headY - head * 0.05f, head * 0.11f, kInk);
  c.circle(cx + head * 0.36f, headY - head * 0.05f, head * 0.11f, kInk);
  const Rgba brow = age >= 2 ? hair.scaled(0.8f) : Rgba{0x20, 0x14, 0x10};
  c.line(cx - head * 0.52f, headY - head * 0.3f, cx - head * 0.2f, headY - head * 0.32f, 1.4f, brow);
  c.line(cx + head * 0.2f, headY - head * 0.32f, cx + head * 0.52f, headY - head * 0.3f, 1.4f, brow);
  c.line(cx - head * 0.25f, headY + head * 0.45f, cx + head * 0.25f, headY + head * 0.45f, woman ? 2.4f : 1.6f,
         woman ? Rgba{0xc8, 0x2a, 0x3a} : Rgba{0x8a, 0x3a, 0x2a});
  if (age >= 2) {  // the lines of age at the eyes and the mouth
    const Rgba crease = skin.scaled(0.7f);
    c.line(cx - head * 0.72f, headY - head * 0.02f, cx - head * 0.58f, headY + head * 0.1f, 1.0f, crease);
    c.line(cx + head * 0.72f, headY - head * 0.02f, cx + head * 0.58f, headY + head * 0.1f, 1.0f, crease);
    c.line(cx - head * 0.42f, headY + head * 0.3f, cx - head * 0.34f, headY + head * 0.55f, 1.0f, crease);
    c.line(cx + head * 0.42f, headY + head * 0.3f, cx + head * 0.34f, headY + head * 0.55f, 1.0f, crease);
  }
  if (x.spec.option("glasses") == "1") {
    const Rgba frame{0x1a, 0x1a, 0x1a};
    c.ring(cx - head * 0.36f, headY - head * 0.05f, head * 0.24f, 1.4f, frame);
    c.ring(cx + head * 0.36f, headY - head * 0.05f, head * 0.24f, 1.4f, frame);
    c.line(cx - head * 0.12f, headY - head * 0.05f, cx + head * 0.12f, headY - head * 0.05f, 1.4f, frame);
  }
  if (kind == "anh") {  // short hair with a fringe swept aside
    c.roundRect(cx - head * 0.95f, headY - head * 1.05f, head * 1.9f, head * 0.5f, head * 0.3f, hair, hair);
    c.roundRect(cx - head * 0.2f, headY - head * 0.75f, head * 0.9f, head * 0.25f, head * 0.12f, hair, hair);
  } else if (kind == "chu" || kind == "bac") {  // side-parted hair and a moustache
    c.roundRect(cx - head * 0.95f, headY - head * 1.05f, head * 1.9f, head * 0.45f, head * 0.25f, hair, hair);
    c.roundRect(cx - head * 0.34f, headY + head * 0.26f, head * 0.68f, head * 0.14f, head * 0.07f, hair.scaled(0.9f),
                hair.scaled(0.9f));
  } else if (kind == "ong") {  // a bald crown, white at the sides, a white beard
    c.roundRect(cx - head * 0.55f, headY + head * 0.55f, head * 1.1f, head * 0.9f, head * 0.45f, hair, hair.scaled(0.9f));
    c.line(cx - head * 0.35f, headY + head * 0.35f, cx + head * 0.35f, headY + head * 0.35f, 2, hair);
  } else if (kind == "cu") {  // the folded turban, khăn xếp, and a long white beard
    for (int i = 0; i < 4; ++i) {
      const float y = headY - head * (1.15f - i * 0.22f);
      c.roundRect(cx - head * 1.08f, y, head * 2.16f, head * 0.26f, head * 0.12f, Rgba{0x1a, 0x1a, 0x2a}, Rgba{0x2a, 0x2a, 0x3a});
    }
    c.roundRect(cx - head * 0.5f, headY + head * 0.5f, head * 1.0f, head * 1.4f, head * 0.45f, hair, hair.scaled(0.9f));
    c.line(cx - head * 0.35f, headY + head * 0.35f, cx + head * 0.35f, headY + head * 0.35f, 2, hair);
  } else if (kind == "chi") {  // long hair parted in the middle, a flower clip
    c.roundRect(cx - head * 1.0f, headY - head * 1.1f, head * 0.95f, head * 0.5f, head * 0.25f, hair, hair);
    c.roundRect(cx + head * 0.05f, headY - head * 1.1f, head * 0.95f, head * 0.5f, head * 0.25f, hair, hair);
    c.circle(cx + head * 0.8f, headY - head * 0.8f, head * 0.18f, Rgba{0xf0, 0x70, 0x90});
  } else if (kind == "co") {  // hair drawn back into a bun
    c.circle(cx, headY - head * 1.35f, head * 0.5f, hair);
    c.roundRect(cx - head * 0.95f, headY - head * 1.0f, head * 1.9f, head * 0.45f, head * 0.22f, hair, hair);
  } else if (kind == "ba") {  // grey hair in a low bun under a headscarf, khăn vấn
    c.circle(cx, headY - head * 1.2f, head * 0.45f, hair);
    const Rgba scarf{0x4a, 0x2a, 0x5a};
    c.roundRect(cx - head * 1.05f, headY - head * 1.1f, head * 2.1f, head * 0.42f, head * 0.2f, scarf.scaled(1.2f), scarf);
  }
  c.ring(cx, x.h / 2, r - 0.5f, 2, kGold.withAlpha(200));
  c.clipToCircle(cx, x.h / 2, r);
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
      // Distance is measured in half-widths and half-heights, which makes the glow an ellipse
      // fitting the frame. It is 0 at the rim, and the factor 1.6 holds full strength out to 0.375
      // of the way.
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
      // The cosine of 16 times the angle peaks 16 times a turn, giving 16 rays. Squaring the wedge
      // narrows them, and the 0.25 floor below keeps a faint light between them.
      float wedge = 0.5f + 0.5f * std::cos(std::atan2(dy, dx) * 16);
      x.c.blend(px, py, x.ink, (1 - d) * (0.25f + 0.75f * wedge * wedge));
    }
}

void pot(Ctx& x) {
  // The radius fits both the width and the neck above the body. A 100 by 100 pot gets r = 36 and
  // cy = 60, with the neck from 7.8 to 29.4 and the body starting at 24, over the neck's foot.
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
  // The emblem shows just the first word. Without a space, find returns npos and substr gives the
  // whole text.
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
    // Drawn from the highest coin down, so lower ones overlap it. Each is a darker disc with a
    // lighter one 0.1 h above, which leaves a rim showing below.
    for (int i = 2; i >= 0; --i) {
      c.circle(cx, cy + h * 0.35f - i * h * 0.35f, h * 0.7f, ink.scaled(0.75f));
      c.circle(cx, cy + h * 0.25f - i * h * 0.35f, h * 0.7f, ink);
    }
    // Centred on the highest coin's light disc, whose centre is at 0.25 h - 0.7 h = -0.45 h.
    x.c.text(x.fonts, kBold, "₫", int(k * 0.45f), cx, cy - h * 0.45f, int(k), Rgba{0x5a, 0x2a, 0x04});
  } else if (name == "bag") {
    c.roundRect(cx - h * 0.8f, cy - h * 0.35f, k * 0.8f, k * 0.8f, 5, ink, ink.scaled(0.8f));
    c.ring(cx, cy - h * 0.35f, h * 0.4f, t, ink);
  } else if (name == "star") {
    for (int i = 0; i < 5; ++i) {
      // Each stroke turns by 4/5 of pi, or 144 degrees, joining every second of five points; after
      // five strokes the star closes on its top point.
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
  // The radius shrinks by the same 8 pixels as the inset, so the inner line runs parallel to the
  // rim round the ends.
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
      // Brightness falls from 1.25 at the centre to 0.70 on the ellipse touching the frame's
      // sides; the min holds the corners at 0.70 instead of letting them go darker.
      float k = 1.25f - 0.55f * std::min(1.0f, std::sqrt(dx * dx + dy * dy));
      x.c.blend(px, py, x.fill.scaled(k), 1.0f);
    }
  lattice(x.c, x.w, x.h, 48, Rgba{0, 0, 0, 26});
  // The wooden rim of the table and the paper mat in the middle where the stilt lies.
  x.c.roundRectEdge(40, 150, x.w - 80, x.h - 300, (x.h - 300) / 2, 10, Rgba{0x3a, 0x20, 0x0c, 200});
  // These insets are fixed pixels, so the shape only works on frames well over 312 high. At a
  // height of 720 the rim is 420 tall with radius 210, which makes its ends half circles.
  x.c.roundRectEdge(46, 156, x.w - 92, x.h - 312, (x.h - 312) / 2, 2, kGold.withAlpha(160));
  x.c.roundRect(x.w / 2 - 260, x.h / 2 - 190, 520, 380, 190, kPaper.withAlpha(28),
                kPaper.withAlpha(18));
}

void dragon(Ctx& x) {
  // A gold dragon as a chain of scales along a wave, head at the left.
  for (int i = 40; i >= 0; --i) {
    float t = i / 40.0f;
    float px = 40 + t * (x.w - 70);
    // The wave makes 2.4 pi / 2 pi = 1.2 turns and starts at mid-height, where the head below is
    // placed. Scales shrink from radius 20 to 7 towards the tail.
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

// ---- Card faces: the long narrow paper card, read from the top as a fan shows it -----------------

const Rgba kCardPaper{0xfb, 0xf4, 0xe2};
const Rgba kCardPaperLow{0xec, 0xdd, 0xb8};
const Rgba kRedInk{0xc4, 0x16, 0x0e};

// A cash coin: round with a square hole, the Văn suit's emblem.
void cashCoin(Canvas& c, float cx, float cy, float r, Rgba ink) {
  c.ring(cx, cy, r, std::max(1.6f, r * 0.22f), ink);
  // An ink square with a smaller paper square on it leaves an inked frame round the hole. The hole
  // is painted, not cut out, so it matches only on card paper.
  c.roundRect(cx - r * 0.36f, cy - r * 0.36f, r * 0.72f, r * 0.72f, 0.5f, ink, ink);
  c.roundRect(cx - r * 0.16f, cy - r * 0.16f, r * 0.32f, r * 0.32f, 0, kCardPaper, kCardPaper);
}

// A string of cash threaded on a cord, the Sách suit's emblem.
void cashString(Canvas& c, float cx, float y0, float y1, Rgba ink) {
  c.line(cx, y0, cx, y1, 1.4f, ink);
  // Coins sit 7 pixels apart and are 4.4 tall, so 2.6 pixels of cord show between them; a longer
  // string gets more coins, not larger ones.
  for (float y = y0 + 4; y < y1 - 2; y += 7) {
    c.roundRect(cx - 4.5f, y - 2.2f, 9, 4.4f, 2.2f, ink, ink);
    c.line(cx - 3, y, cx + 3, y, 0.8f, kCardPaper.withAlpha(200));
  }
}

// A figure in a robe and a winged hat, as the Vạn suit's cards show their people.
void figure(Canvas& c, float cx, float y0, float h, Rgba ink) {
  const float head = h * 0.12f;
  c.line(cx - head * 2.1f, y0 + head * 0.9f, cx + head * 2.1f, y0 + head * 0.9f, 1.4f, ink);  // hat wings
  c.roundRect(cx - head * 0.9f, y0, head * 1.8f, head * 1.1f, head * 0.4f, ink, ink);          // hat
  c.circle(cx, y0 + head * 2.0f, head, ink.withAlpha(60));
  c.ring(cx, y0 + head * 2.0f, head, 1.2f, ink);
  const float top = y0 + head * 3.1f, bottom = y0 + h;
  // A step of 0.125 is exact in binary, so k reaches 1.0 and the hem line is drawn, nine lines in
  // all. The half-width goes from 1.1 to 2.3 heads, matching the slanted sides below.
  for (float k = 0; k <= 1.0f; k += 0.125f) {
    // The robe widens towards the hem.
    const float half = head * (1.1f + 1.2f * k);
    c.line(cx - half, top + (bottom - top) * k, cx + half, top + (bottom - top) * k, 1.0f, ink.withAlpha(90));
  }
  c.line(cx - head * 1.1f, top, cx - head * 2.3f, bottom, 1.4f, ink);
  c.line(cx + head * 1.1f, top, cx + head * 2.3f, bottom, 1.4f, ink);
  c.line(cx - head * 2.3f, bottom, cx + head * 2.3f, bottom, 1.4f, ink);
  c.line(cx, top + 2, cx, bottom - 2, 1.0f, ink);                                                // the sash
}

// Chi chi's own mark: a five-petalled flower.
void flower(Canvas& c, float cx, float cy, float r, Rgba ink) {
  for (int i = 0; i < 5; ++i) {
    const float a = -kPi / 2 + i * 2 * kPi / 5;
    // Petal centres at 0.55 r plus a petal radius of 0.45 r make the flower reach exactly r.
    c.circle(cx + r * 0.55f * std::cos(a), cy + r * 0.55f * std::sin(a), r * 0.45f, ink);
  }
  c.circle(cx, cy, r * 0.3f, kCardPaper);
  c.circle(cx, cy, r * 0.16f, ink);
}

// Fills the strip between y0 and y1 with the suit's picture. The suit is matched by its exact
// UTF-8 text, so these words must agree with what cardFace returns; any other suit, the empty one
// included, gets the flowering stem.
void cardEmblem(Canvas& c, const CardFace& face, float y0, float y1, float cx, Rgba ink) {
  const float h = y1 - y0;
  if (face.suit == "Văn") {
    const int coins = h > 50 ? 3 : 2;
    // A 60-pixel strip holds three coins, 20 apart, centred at 10, 30 and 50 with radius 8.4. At
    // 50 or less there are two, and the radius stops growing at 9.5.
    const float step = h / coins;
    for (int i = 0; i < coins; ++i) cashCoin(c, cx, y0 + step * (i + 0.5f), std::min(9.5f, step * 0.42f), ink);
  } else if (face.suit == "Sách") {
    cashString(c, cx - 6, y0 + 1, y1 - 1, ink);
    cashString(c, cx + 6, y0 + 5, y1 - 1, ink);
  } else if (face.suit == "Vạn") {
    figure(c, cx, y0 + 1, h - 2, ink);
  } else {
    // Chi chi: a flowering stem.
    c.line(cx, y0 + h * 0.3f, cx, y1 - 2, 1.6f, ink);
    c.line(cx, y0 + h * 0.6f, cx - 8, y0 + h * 0.45f, 1.4f, ink);
    c.line(cx, y0 + h * 0.75f, cx + 8, y0 + h * 0.6f, 1.4f, ink);
    flower(c, cx, y0 + h * 0.22f, 9, ink);
  }
}

void redMark(Canvas& c, Rgba ink) {
  const float o = kRedMarkInset, leg = kRedMarkLeg;
  for (int y = int(o); y < int(o + leg) + 1; ++y)
    for (int x = int(o); x < int(o + leg) + 1; ++x) {
      // Coverage of the pixel by the half-plane x + y <= o + o + leg, smoothed over one pixel.
      const float d = (2 * o + leg) - (float(x) + 0.5f + float(y) + 0.5f);
      const float inside = std::clamp(d / 1.4f + 0.5f, 0.0f, 1.0f) * std::clamp(float(x) + 1 - o, 0.0f, 1.0f) *
                           std::clamp(float(y) + 1 - o, 0.0f, 1.0f);
      if (inside > 0) c.blend(x, y, ink, inside);
    }
}

void card(Ctx& x) {
  int number = 0;
  try {
    number = std::stoi(x.spec.name);
  } catch (...) {
  }
  const CardFace face = cardFace(number);
  const Rgba ink = face.red ? kRedInk : kInk;
  x.c.roundRect(0, 0, x.w, x.h, 4, kCardPaper, kCardPaperLow);
  x.c.roundRectEdge(0, 0, x.w, x.h, 4, 1.2f, Rgba{0x6b, 0x4a, 0x2a});
  x.c.roundRectEdge(2.5f, 2.5f, x.w - 5, x.h - 5, 3, 0.9f, ink.withAlpha(150));
  if (!face.used) {
    x.c.circle(x.w / 2, x.h / 2, 3, ink.withAlpha(120));
    return;
  }
  if (face.red) redMark(x.c, ink);
  // The rank's numeral and the suit's character at the top: in a fan that is what stays in view.
  const float cx = x.w / 2 - 1;
  if (face.numeral.empty()) {
    flower(x.c, cx, 19, 12, ink);
  } else {
    x.c.text(x.fonts, FontBook::kCjk, face.numeral, 31, cx, 21, int(x.w - 6), ink);
  }
  if (!face.suitMark.empty()) x.c.text(x.fonts, FontBook::kCjk, face.suitMark, 27, cx, 51, int(x.w - 6), ink);
  // The learner's Vietnamese name at the foot, small; the plain variant leaves it out.
  const bool named = x.spec.option("variant") != "plain";
  const float emblemTop = face.numeral.empty() ? 40 : 68;
  const float emblemBottom = named ? x.h - 26 : x.h - 8;
  cardEmblem(x.c, face, emblemTop, emblemBottom, cx, ink.withAlpha(face.red ? 235 : 215));
  if (named) {
    const Rgba small = ink.withAlpha(225);
    if (face.suit.empty()) {
      x.c.text(x.fonts, kBold, face.rank, 10, cx, x.h - 14, int(x.w - 6), small);
    } else {
      x.c.text(x.fonts, kBold, face.rank, 10, cx, x.h - 19, int(x.w - 6), small);
      x.c.text(x.fonts, kBold, face.suit, 10, cx, x.h - 9, int(x.w - 6), small);
    }
  }
}

// The program's icon: three long cards on lacquer, Cửu Vạn in red in front.
// Drawn in proportion to its size, so that every hicolor size from 16 px up is the same picture.
void appicon(Ctx& x) {
  const float u = x.w / 256.0f, m = 8 * u;
  x.c.roundRect(m, m, x.w - 2 * m, x.h - 2 * m, x.w * 0.18f, kLacquer.scaled(1.25f), kDeepRed);
  x.c.roundRectEdge(m, m, x.w - 2 * m, x.h - 2 * m, x.w * 0.18f, std::max(1.0f, x.w * 0.025f), kGold);
  const float cw = x.w * 0.27f, ch = x.h * 0.7f, top = (x.h - ch) / 2;
  struct Shown {
    float dx, dy;
    const char* numeral;
    const char* mark;
    Rgba ink;
  };
  const Shown cards[] = {{-0.27f, 0.05f, "八", "索", kRedInk}, {0.27f, 0.05f, "二", "文", kInk}, {0, -0.03f, "九", "萬", kRedInk}};
  for (const Shown& s : cards) {
    const float left = x.w / 2 - cw / 2 + s.dx * x.w, y = top + s.dy * x.h;
    x.c.roundRect(left + 4 * u, y + 6 * u, cw, ch, 8 * u, Rgba{0, 0, 0, 90}, Rgba{0, 0, 0, 60});
    x.c.roundRect(left, y, cw, ch, 8 * u, kCardPaper, kCardPaperLow);
    x.c.roundRectEdge(left, y, cw, ch, 8 * u, std::max(0.75f, 2 * u), Rgba{0x6b, 0x4a, 0x2a});
    if (x.w >= 48) x.c.roundRectEdge(left + 5 * u, y + 5 * u, cw - 10 * u, ch - 10 * u, 5 * u, 1.5f * u, s.ink.withAlpha(150));
    // Below 48 px the characters are a blur; a stroke of ink reads better.
    if (x.w >= 48) {
      x.c.text(x.fonts, FontBook::kCjk, s.numeral, int(cw * 0.78f), left + cw / 2, y + ch * 0.2f, int(cw - 8 * u), s.ink);
      x.c.text(x.fonts, FontBook::kCjk, s.mark, int(cw * 0.7f), left + cw / 2, y + ch * 0.5f, int(cw - 8 * u), s.ink);
    } else {
      x.c.roundRect(left + cw * 0.3f, y + ch * 0.2f, cw * 0.4f, ch * 0.6f, 0, s.ink, s.ink);
    }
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
  // The disc follows the lattice so that it blanks out the lines in the middle of the card.
  x.c.circle(x.w / 2, x.h / 2, std::min(x.w, x.h) * 0.28f, kDeepRed);
  x.c.ring(x.w / 2, x.h / 2, std::min(x.w, x.h) * 0.28f, 2, kGold);
}

}  // namespace

// Returns false and sets error only for an unknown shape, before touching the canvas. True means a
// painter ran: painters return nothing, so unreadable options end in their fallbacks and are not
// reported, and error is left as it was.
bool paint(Canvas& canvas, FontBook& fonts, const FrameSpec& spec, std::string& error) {
  using Painter = void (*)(Ctx&);
  // Built once, on the first call. A new painter needs an entry here to be reachable from the
  // manifest, and its key must match the shape word exactly.
  static const std::map<std::string, Painter> painters = {
      {"clear", [](Ctx&) {}},
      {"rect", [](Ctx& x) { x.c.roundRect(0, 0, x.w, x.h, 0, x.fill, x.fill); }},
      {"panel", panel},   {"pill", pill},       {"circle", circle}, {"check", check},
      {"banner", banner}, {"strip", strip},     {"spinner", spinner}, {"wifi", wifi},
      {"avatar", avatar}, {"ring", ring},       {"label", label},   {"glowbar", glowbar},
      {"rays", rays},     {"pot", pot},         {"coin", coin},     {"title", title},
      {"entry", entry},   {"icon", icon},       {"table", table},   {"seat", seat},
      {"glow", glow},     {"tab", tab},         {"backdrop", backdrop}, {"felt", felt},
      {"dragon", dragon}, {"card", card},       {"back", back},     {"appicon", appicon},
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
