#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

// How a dichromat sees a colour: the full-severity matrices of Machado, Oliveira and Fernandes
// (2009), applied in linear RGB. Shared by the card test and the card pictures.
namespace assettest {

enum class Vision { kDeuteranopia, kProtanopia };

inline const char* visionName(Vision v) { return v == Vision::kDeuteranopia ? "deuteranopia" : "protanopia"; }

inline float toLinear(std::uint8_t c) {
  const float s = float(c) / 255.0f;
  return s <= 0.04045f ? s / 12.92f : std::pow((s + 0.055f) / 1.055f, 2.4f);
}

inline std::uint8_t toSrgb(float l) {
  l = std::clamp(l, 0.0f, 1.0f);
  const float s = l <= 0.0031308f ? l * 12.92f : 1.055f * std::pow(l, 1 / 2.4f) - 0.055f;
  return std::uint8_t(std::lround(s * 255.0f));
}

struct Linear {
  float r, g, b;
  // Relative luminance, as contrast ratios are reckoned.
  float luminance() const { return 0.2126f * r + 0.7152f * g + 0.0722f * b; }
};

inline Linear simulate(Vision v, std::uint8_t r8, std::uint8_t g8, std::uint8_t b8) {
  static const float kDeut[3][3] = {{0.367322f, 0.860646f, -0.227968f},
                                    {0.280085f, 0.672501f, 0.047413f},
                                    {-0.011820f, 0.042940f, 0.968881f}};
  static const float kProt[3][3] = {{0.152286f, 1.052583f, -0.204868f},
                                    {0.114503f, 0.786281f, 0.099216f},
                                    {-0.003882f, -0.048116f, 1.051998f}};
  const auto& m = v == Vision::kDeuteranopia ? kDeut : kProt;
  const float r = toLinear(r8), g = toLinear(g8), b = toLinear(b8);
  auto row = [&](int i) { return std::clamp(m[i][0] * r + m[i][1] * g + m[i][2] * b, 0.0f, 1.0f); };
  return {row(0), row(1), row(2)};
}

// Contrast ratio of two luminances, brighter over darker, each with the usual 0.05 flare.
inline float contrast(float a, float b) { return (std::max(a, b) + 0.05f) / (std::min(a, b) + 0.05f); }

}  // namespace assettest
