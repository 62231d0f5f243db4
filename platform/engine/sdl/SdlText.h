#pragma once

#include "platform/engine/sdl/SdlTexture.h"
#include "platform/engine/sdl/SdlTypes.h"

#include <SDL_ttf.h>

#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace velmora::engine::sdl {

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Center, Bottom };

struct TextStyle {
    std::string fontPath;  // a TrueType file
    float size = 20;       // font size in design units
    Rgba colour;
    float outline = 0;  // outline thickness in design units, 0 for none
    Rgba outlineColour{0, 0, 0, 255};
    float width = 0;   // box width; text wraps inside it (0: one line per text line)
    float height = 0;  // box height; overflowing lines are cut (0: as tall as the text)
    HAlign hAlign = HAlign::Left;
    VAlign vAlign = VAlign::Top;
};

// A rasterised label: pixels at `scale` pixels per design unit, and its size in design units.
struct RasterText {
    SurfacePtr surface;
    float width = 0;
    float height = 0;
};

// Opens TrueType fonts once per (file, pixel size, outline) and draws labels with them.
class SdlText {
public:
    SdlText();
    ~SdlText();
    SdlText(const SdlText&) = delete;
    SdlText& operator=(const SdlText&) = delete;

    bool ready() const { return ready_; }

    // Null when the font cannot be opened.
    TTF_Font* font(const std::string& path, int pixelSize, int outline = 0);

    // Breaks text into lines no wider than maxWidth pixels (0: only at line feeds), at spaces
    // where it can, inside a word where it must.
    std::vector<std::string> wrap(TTF_Font* font, std::string_view text, int maxWidth);

    // Draws the text with its outline into a transparent surface; `scale` is the pixels per
    // design unit the result will be shown at, so text stays sharp on large windows.
    RasterText render(std::string_view text, const TextStyle& style, float scale = 1);

private:
    bool ready_ = false;
    std::map<std::tuple<std::string, int, int>, TTF_Font*> fonts_;
};

}  // namespace velmora::engine::sdl
