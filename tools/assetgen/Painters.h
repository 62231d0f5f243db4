#pragma once

#include <string>

#include "tools/assetgen/Canvas.h"
#include "tools/assetgen/CardFaces.h"
#include "tools/assetgen/Manifest.h"

namespace velmora::assets {

// Draws one manifest picture onto a cleared surface of its size. False for an unknown shape.
bool paint(Canvas& canvas, FontBook& fonts, const FrameSpec& spec, std::string& error);

}  // namespace velmora::assets
