/*
 * Lays text out into positioned lines with SDL_ttf metrics. The font functions open each font once
 * into a shared cache and answer width and height queries, with -1 meaning that no font could be
 * used. Label's setters store a property and call relayout(), which measures, wraps and aligns the
 * whole text again and sets the content size. Text colour skips that step because it moves
 * nothing. draw() passes the finished label to the renderer.
 */
#include "platform/engine/Label.h"

#include "platform/engine/FileUtils.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/Utf8.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <tuple>

namespace velmora::engine {

// ---- fonts ------------------------------------------------------------------------------------

namespace font {
namespace {
struct Cache {
    std::string systemPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    // Keyed by path, pixel size and outline. A null value records a font that failed to open.
    std::map<std::tuple<std::string, int, int>, TTF_Font*> fonts;
    bool ready = false;
    bool failed = false;

    // Fonts have to be closed while SDL_ttf is still initialised, so TTF_Quit() comes last.
    ~Cache() {
        closeFonts();
        if (ready) TTF_Quit();
    }
    void closeFonts() {
        for (auto& [k, f] : fonts)
            if (f) TTF_CloseFont(f);
        fonts.clear();
    }
};
Cache& cache() {
    static Cache c;
    return c;
}

int pixelSize(float size) { return std::max(1, static_cast<int>(std::lround(size))); }

TTF_Font* open(const std::string& path, float size, int outline) {
    Cache& c = cache();
    // TTF_Init() is tried once. After a failure every later call returns null without trying
    // again.
    if (!c.ready && !c.failed) {
        c.ready = TTF_Init() == 0;
        c.failed = !c.ready;
    }
    if (!c.ready) return nullptr;
    auto key = std::make_tuple(path, pixelSize(size), std::max(0, outline));
    if (auto it = c.fonts.find(key); it != c.fonts.end()) return it->second;
    TTF_Font* f = TTF_OpenFont(path.c_str(), pixelSize(size));
    // The outline is state inside the TTF_Font, which is why it belongs to the key: changing it on
    // a shared font would alter the metrics of other labels.
    if (f && outline > 0) TTF_SetFontOutline(f, outline);
    c.fonts[key] = f;  // a failure is remembered too
    return f;
}
}  // namespace

const std::string& systemFontPath() { return cache().systemPath; }
// Labels copy the path when their font is set, so existing ones keep the old file until a font
// setter runs again.
void setSystemFontPath(const std::string& path) { cache().systemPath = path; }

float textWidth(const std::string& path, float size, int outline, const std::string& text) {
    // Answered before the font is opened, so empty text is 0 wide even when the font is unusable.
    if (text.empty()) return 0;
    TTF_Font* f = open(path, size, outline);
    if (!f) return -1;
    int w = 0, h = 0;
    if (TTF_SizeUTF8(f, text.c_str(), &w, &h) != 0) return -1;
    return static_cast<float>(w);
}

float lineHeight(const std::string& path, float size, int outline) {
    TTF_Font* f = open(path, size, outline);
    if (!f) return -1;
    return static_cast<float>(TTF_FontHeight(f));
}

// SDL_ttf stays initialised, so the next measurement simply reopens its font. Remembered failures
// are forgotten too and get another try.
void closeAll() { cache().closeFonts(); }
}  // namespace font

// ---- label ------------------------------------------------------------------------------------

Label* Label::create() {
    return detail::createObject<Label>([](Label* l) {
        l->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
        l->systemFont_ = true;
        l->systemFontName_ = "Arial";
        l->fontPath_ = font::systemFontPath();
        l->relayout();
        return l->init();
    });
}

Label* Label::createWithTTF(const std::string& text, const std::string& fontFile, float fontSize,
                            const Size& dimensions, TextHAlignment h, TextVAlignment v) {
    return detail::createObject<Label>([&](Label* l) {
        l->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
        l->text_ = text;
        l->dimensions_ = dimensions;
        l->hAlign_ = h;
        l->vAlign_ = v;
        // Comes last because it lays the label out from the text, dimensions and alignment stored
        // above.
        l->setTTFFont(fontFile, fontSize);
        return l->init();
    });
}

Label* Label::createWithSystemFont(const std::string& text, const std::string& fontName, float fontSize,
                                   const Size& dimensions, TextHAlignment h, TextVAlignment v) {
    return detail::createObject<Label>([&](Label* l) {
        l->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
        l->text_ = text;
        l->dimensions_ = dimensions;
        l->hAlign_ = h;
        l->vAlign_ = v;
        l->systemFont_ = true;
        // The name is only kept for getSystemFontName(); the glyphs come from the system font
        // file.
        l->systemFontName_ = fontName;
        l->fontSize_ = fontSize;
        l->fontPath_ = font::systemFontPath();
        l->relayout();
        return l->init();
    });
}

void Label::setString(const std::string& text) {
    if (text == text_) return;
    text_ = text;
    relayout();
}

int Label::getStringLength() const { return static_cast<int>(utf8::length(text_)); }

void Label::setTTFFont(const std::string& fontFile, float fontSize) {
    std::string path = FileUtils::getInstance()->fullPathForFilename(fontFile);
    // Asking for the line height is a test that the file really opens as a font at this size.
    if (path.empty() || font::lineHeight(path, fontSize, 0) < 0) {
        std::fprintf(stderr, "engine: font %s not usable; using the system font\n", fontFile.c_str());
        path = font::systemFontPath();
    }
    systemFont_ = false;
    fontPath_ = path;
    fontSize_ = fontSize;
    relayout();
}

void Label::setSystemFontName(const std::string& name) {
    systemFont_ = true;
    systemFontName_ = name;
    fontPath_ = font::systemFontPath();
    relayout();
}

void Label::setSystemFontSize(float size) { setFontSize(size); }

void Label::setFontSize(float size) {
    fontSize_ = size;
    relayout();
}

void Label::setDimensions(float width, float height) {
    // Negative sizes become 0, which relayout() takes as no limit on that axis.
    dimensions_ = Size(std::max(0.0f, width), std::max(0.0f, height));
    relayout();
}

void Label::setHorizontalAlignment(TextHAlignment a) {
    hAlign_ = a;
    relayout();
}

void Label::setVerticalAlignment(TextVAlignment a) {
    vAlign_ = a;
    relayout();
}

void Label::setAlignment(TextHAlignment h, TextVAlignment v) {
    hAlign_ = h;
    vAlign_ = v;
    relayout();
}

void Label::setTextColor(const Color4B& color) { textColor_ = color; }

void Label::enableOutline(const Color4B& color, int size) {
    outlineColor_ = color;
    outlineSize_ = std::max(0, size);
    relayout();
}

void Label::disableEffect() {
    outlineSize_ = 0;
    relayout();
}

namespace {
// Width without a font file: a rough monospace guess so layout still works.
float measure(const std::string& path, float size, int outline, const std::string& text) {
    // On -1 the guess is 0.6 of the size per character plus the outline on both sides: 5
    // characters at size 20 with outline 1 give 62.
    float w = font::textWidth(path, size, outline, text);
    if (w >= 0) return w;
    return static_cast<float>(utf8::length(text)) * size * 0.6f + (text.empty() ? 0 : 2.0f * outline);
}
}  // namespace

void Label::relayout() {
    lineHeight_ = font::lineHeight(fontPath_, fontSize_, outlineSize_);
    // Fallback height without a font: size 12 with outline 2 gives 15 + 4 = 19.
    if (lineHeight_ < 0) lineHeight_ = std::ceil(fontSize_ * 1.2f) + 2.0f * outlineSize_;
    const float maxWidth = dimensions_.width;

    // Paragraphs split at newlines; each wraps at spaces when a width is set.
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        std::size_t nl = text_.find('\n', start);
        // Two newlines in a row give an empty paragraph, which stays as a blank line: "a\n\nb"
        // makes three lines.
        std::string para = text_.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        if (maxWidth <= 0 || measure(fontPath_, fontSize_, outlineSize_, para) <= maxWidth) {
            lines.push_back(para);
        } else {
            // Greedy wrapping. With room for six equal characters, "aaa bb cc" becomes "aaa bb"
            // and "cc".
            std::string line;
            std::size_t i = 0;
            while (i < para.size()) {
                // Next word with the spaces before it.
                std::size_t wordEnd = para.find(' ', para.find_first_not_of(' ', i));
                // Covers the last word, and also a tail made only of spaces.
                if (wordEnd == std::string::npos) wordEnd = para.size();
                std::string word = para.substr(i, wordEnd - i);
                // The joined text is measured as a whole, since adding up word widths would count
                // the outline once per word.
                std::string candidate = line + word;
                if (measure(fontPath_, fontSize_, outlineSize_, candidate) <= maxWidth) {
                    line = candidate;
                    i = wordEnd;
                    continue;
                }
                // The word is not consumed here. It is tried again on an empty line, and only if
                // it fails there too does it reach the character split below.
                if (!line.empty()) {
                    lines.push_back(line);
                    line.clear();
                    // Spaces at a break are dropped.
                    i = para.find_first_not_of(' ', i);
                    if (i == std::string::npos) i = para.size();
                    continue;
                }
                // A word longer than the width breaks between characters.
                std::string piece;
                std::size_t j = i;
                while (j < wordEnd) {
                    std::size_t n = utf8::charBytes(std::string_view(para).substr(j));
                    std::string next = piece + para.substr(j, n);
                    // The first character is taken even when it alone is too wide; otherwise a
                    // very narrow width would loop forever.
                    if (!piece.empty() && measure(fontPath_, fontSize_, outlineSize_, next) > maxWidth) break;
                    piece = next;
                    j += n;
                }
                lines.push_back(piece);
                i = j;
            }
            if (!line.empty()) lines.push_back(line);
        }
        if (nl == std::string::npos) break;
        // After a final newline start equals the text length, for which substr() returns an empty
        // last line instead of throwing.
        start = nl + 1;
    }

    float widest = 0;
    lines_.clear();
    for (auto& text : lines) {
        Line l;
        // Must be measured before the text is moved out on the next line.
        l.width = measure(fontPath_, fontSize_, outlineSize_, text);
        l.text = std::move(text);
        widest = std::max(widest, l.width);
        lines_.push_back(std::move(l));
    }
    // The loop above yields one blank line even for empty text; dropping it gives zero text height
    // and lets draw() skip the label.
    if (text_.empty()) {
        lines_.clear();
        widest = 0;
    }
    float textHeight = lineHeight_ * static_cast<float>(lines_.size());
    // A fixed dimension wins on its axis even if the text is larger, so lines may then reach
    // outside the content size.
    Size size(maxWidth > 0 ? maxWidth : widest, dimensions_.height > 0 ? dimensions_.height : textHeight);
    // top is the upper edge of the first line. With height 100 and two lines of 20 it is 100, 70
    // or 40 for top, centre and bottom, putting the first line's y at 80, 50 or 20.
    float top = size.height;
    if (vAlign_ == TextVAlignment::CENTER) top = (size.height + textHeight) / 2;
    if (vAlign_ == TextVAlignment::BOTTOM) top = textHeight;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        Line& l = lines_[i];
        l.y = top - lineHeight_ * static_cast<float>(i + 1);
        l.x = hAlign_ == TextHAlignment::LEFT ? 0
              : hAlign_ == TextHAlignment::CENTER ? (size.width - l.width) / 2
                                                  : size.width - l.width;
    }
    // Also marks the transform dirty, since the anchor offset depends on the size.
    setContentSize(size);
}

void Label::draw(Renderer& renderer, const DrawContext& ctx) {
    if (!lines_.empty()) renderer.drawLabel(*this, ctx);
}

}  // namespace velmora::engine
