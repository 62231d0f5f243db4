#pragma once

#include <string>

#include "tools/assetgen/Canvas.h"
#include "tools/assetgen/Manifest.h"

namespace velmora::assets {

// Draws one manifest picture onto a cleared surface of its size. False for an unknown shape.
bool paint(Canvas& canvas, FontBook& fonts, const FrameSpec& spec, std::string& error);

// The caption of a card face: rank word and suit word ("Nhị", "Vạn"); empty for unused faces.
struct CardFace {
  std::string rank;
  std::string suit;
  bool red = false;
  bool used = false;
};
CardFace cardFace(int pictureNumber);

}  // namespace velmora::assets
