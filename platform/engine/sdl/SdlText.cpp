/*
 * Turns a styled string into a 32-bit ARGB picture of the label. Rendering converts the style from
 * design units to pixels, fetches a fill font and, if needed, a second outlined one from the
 * cache, splits the text into lines and composites them one by one onto a transparent surface. The
 * cache owns its fonts until the object is destroyed, so callers must not close them. Nothing here
 * locks the cache, so one object must not be used from two threads at once.
 */
#include "platform/engine/sdl/SdlText.h"

#include <algorithm>
#include <cmath>

namespace velmora::engine::sdl {

namespace {

int textWidth(TTF_Font* font, const std::string& s) {
    int w = 0, h = 0;
    // An empty string or a failed measurement counts as width 0, which wrap takes as fitting.
    if (s.empty() || TTF_SizeUTF8(font, s.c_str(), &w, &h) != 0) return 0;
    return w;
}

// Length of the UTF-8 character starting at s[i].
std::size_t charLength(std::string_view s, std::size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length: 0x41 is 1 byte, 0xC3 is 2, 0xE1 is 3. The cap keeps a
    // character cut off at the end of the text from reaching past it.
    std::size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    return std::min(n, s.size() - i);
}

SDL_Color toSdl(Rgba c) { return {c.r, c.g, c.b, c.a}; }

// Source-over with straight alpha; SDL's blit would darken edges on a transparent target.
void blendOver(SDL_Surface* src, SDL_Surface* dst, int atX, int atY) {
    // After conversion alpha sits in the top byte of each pixel. The target is not converted, so
    // it must already be ARGB8888.
    SurfacePtr argb(SDL_ConvertSurfaceFormat(src, SDL_PIXELFORMAT_ARGB8888, 0));
    if (!argb) return;
    for (int sy = 0; sy < argb->h; ++sy) {
        const int dy = atY + sy;
        if (dy < 0 || dy >= dst->h) continue;
        // Pitch counts bytes and may exceed width * 4, so the row offset is added before the cast
        // to 32-bit pixels.
        const auto* s = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(argb->pixels) + sy * argb->pitch);
        auto* d = reinterpret_cast<Uint32*>(static_cast<Uint8*>(dst->pixels) + dy * dst->pitch);
        for (int sx = 0; sx < argb->w; ++sx) {
            const int dx = atX + sx;
            if (dx < 0 || dx >= dst->w) continue;
            const Uint32 sp = s[sx], dp = d[dx];
            const float sa = (sp >> 24) / 255.f, da = (dp >> 24) / 255.f;
            const float oa = sa + da * (1 - sa);
            // Both pixels are fully transparent; going on would divide by zero below.
            if (oa <= 0) continue;
            Uint32 o = static_cast<Uint32>(std::lround(oa * 255)) << 24;
            for (int shift : {16, 8, 0}) {
                const float sc = (sp >> shift & 0xFF), dc = (dp >> shift & 0xFF);
                // Dividing by the resulting alpha brings the colour back to straight alpha. A
                // channel of 200 at alpha 128 over an empty pixel stays 200, as sa and oa are
                // equal and cancel out.
                o |= static_cast<Uint32>(std::lround((sc * sa + dc * da * (1 - sa)) / oa)) << shift;
            }
            d[dx] = o;
        }
    }
}

}  // namespace

SdlText::SdlText() {
    // Counted by SDL_ttf, so the engine's own use of it stays open after this one closes.
    ready_ = TTF_Init() == 0;
}

SdlText::~SdlText() {
    // Fonts must be closed while SDL_ttf is still open, so this comes before TTF_Quit.
    for (auto& [key, f] : fonts_)
        if (f) TTF_CloseFont(f);
    if (ready_) TTF_Quit();
}

TTF_Font* SdlText::font(const std::string& path, int pixelSize, int outline) {
    if (!ready_ || pixelSize <= 0) return nullptr;
    // The outline is part of the key because TTF_SetFontOutline changes the font object itself;
    // sharing one would outline the fill as well.
    const auto key = std::make_tuple(path, pixelSize, outline);
    auto it = fonts_.find(key);
    if (it != fonts_.end()) return it->second;
    TTF_Font* f = TTF_OpenFont(path.c_str(), pixelSize);
    if (f && outline > 0) TTF_SetFontOutline(f, outline);
    // A failed open is stored as null too, so a bad path is tried once and not for every label.
    fonts_.emplace(key, f);
    return f;
}

std::vector<std::string> SdlText::wrap(TTF_Font* font, std::string_view text, int maxWidth) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The comparison includes the end of the text, so empty text gives one empty line and "a\n"
    // gives "a" and an empty line.
    while (start <= text.size()) {
        const std::size_t feed = text.find('\n', start);
        const std::string_view para =
            text.substr(start, feed == std::string_view::npos ? std::string_view::npos : feed - start);
        if (maxWidth <= 0 || textWidth(font, std::string(para)) <= maxWidth) {
            lines.emplace_back(para);
        } else {
            std::string line;
            std::size_t i = 0;
            while (i < para.size()) {
                // Next word with the spaces before it.
                std::size_t j = i;
                while (j < para.size() && para[j] == ' ') ++j;
                while (j < para.size() && para[j] != ' ') ++j;
                // With room for "aa" only, "aa bb" first accepts "aa", then finds "aa bb" too
                // wide, stores "aa", skips the space and tries "bb" again on an empty line.
                std::string candidate = line + std::string(para.substr(i, j - i));
                if (textWidth(font, candidate) <= maxWidth) {
                    line = std::move(candidate);
                    i = j;
                    continue;
                }
                if (!line.empty()) {
                    lines.push_back(line);
                    line.clear();
                    while (i < para.size() && para[i] == ' ') ++i;
                    continue;
                }
                // A word wider than the box: cut it where it stops fitting, at least one character.
                std::size_t k = i;
                while (k < j) {
                    const std::size_t n = charLength(para, k);
                    // The first character is taken without measuring, so i moves forward even when
                    // the box is narrower than one character; otherwise the loop would not end.
                    if (k > i && textWidth(font, line + std::string(para.substr(k, n))) > maxWidth) break;
                    line += para.substr(k, n);
                    k += n;
                }
                lines.push_back(line);
                line.clear();
                i = k;
            }
            if (!line.empty()) lines.push_back(line);
        }
        if (feed == std::string_view::npos) break;
        start = feed + 1;
    }
    return lines;
}

RasterText SdlText::render(std::string_view text, const TextStyle& style, float scale) {
    RasterText out;
    // Sizes are rounded to whole pixels but kept at 1 or more, so an outline of 0.4 at scale 1 is
    // still drawn 1 pixel thick.
    const int px = std::max(1, static_cast<int>(std::lround(style.size * scale)));
    const int outline = style.outline > 0 ? std::max(1, static_cast<int>(std::lround(style.outline * scale))) : 0;
    TTF_Font* fill = font(style.fontPath, px);
    TTF_Font* edge = outline ? font(style.fontPath, px, outline) : nullptr;
    if (!fill || (outline && !edge)) return out;

    const int boxW = static_cast<int>(std::lround(style.width * scale));
    const int boxH = static_cast<int>(std::lround(style.height * scale));
    // The outline takes room on both sides: a 100 pixel box with outline 2 wraps at 96. The lower
    // limit of 1 matters because 0 would turn wrapping off.
    const auto lines = wrap(fill, text, boxW > 0 ? std::max(1, boxW - 2 * outline) : 0);
    const int lineSkip = TTF_FontLineSkip(fill);

    int contentW = 0;
    for (const auto& l : lines) contentW = std::max(contentW, textWidth(fill, l));
    contentW += 2 * outline;
    const int contentH = static_cast<int>(lines.size()) * lineSkip + 2 * outline;
    const int w = boxW > 0 ? boxW : contentW;
    const int h = boxH > 0 ? boxH : contentH;
    // The surface is at least 1 by 1 even for empty text without a box, while the reported size
    // still comes from w and h.
    out.surface.reset(SDL_CreateRGBSurfaceWithFormat(0, std::max(1, w), std::max(1, h), 32,
                                                     SDL_PIXELFORMAT_ARGB8888));
    if (!out.surface) return out;
    SDL_FillRect(out.surface.get(), nullptr, 0);
    out.width = w / scale;
    out.height = h / scale;

    // Text taller than its box gives a negative start: height 40 with content 60 starts at -20 for
    // Bottom and -10 for Center. blendOver drops the rows outside.
    int y = style.vAlign == VAlign::Top      ? 0
            : style.vAlign == VAlign::Bottom ? h - contentH
                                             : (h - contentH) / 2;
    for (const auto& line : lines) {
        const int lw = textWidth(fill, line) + 2 * outline;
        const int x = style.hAlign == HAlign::Left    ? 0
                      : style.hAlign == HAlign::Right ? w - lw
                                                      : (w - lw) / 2;
        if (!line.empty()) {
            // The outline goes down first so that the fill covers its inner part.
            if (edge) {
                SurfacePtr ring(TTF_RenderUTF8_Blended(edge, line.c_str(), toSdl(style.outlineColour)));
                if (ring) blendOver(ring.get(), out.surface.get(), x, y);
            }
            SurfacePtr body(TTF_RenderUTF8_Blended(fill, line.c_str(), toSdl(style.colour)));
            // The outlined glyphs reach `outline` pixels further on each side, so the fill is
            // shifted by that much to sit in the middle.
            if (body) blendOver(body.get(), out.surface.get(), x + outline, y + outline);
        }
        y += lineSkip;
    }
    return out;
}

}  // namespace velmora::engine::sdl
