#pragma once

#include "platform/engine/Node.h"

#include <string>
#include <vector>

namespace velmora::engine {

enum class TextHAlignment { LEFT, CENTER, RIGHT };
enum class TextVAlignment { TOP, CENTER, BOTTOM };

// Text with real metrics from the font file (SDL_ttf). Without dimensions the content size is
// the text's size; with a width the text wraps at spaces (or anywhere in a word too long).
class Label : public Node {
public:
    // One laid-out line, in the label's local space (y up): x of its left edge, y of its bottom.
    struct Line {
        std::string text;
        float x = 0;
        float y = 0;
        float width = 0;
    };

    static Label* create();
    // fontFile is looked up through the search paths; a missing font falls back to the system font.
    static Label* createWithTTF(const std::string& text, const std::string& fontFile, float fontSize,
                                const Size& dimensions = Size::ZERO,
                                TextHAlignment hAlignment = TextHAlignment::LEFT,
                                TextVAlignment vAlignment = TextVAlignment::TOP);
    // Any system font name ("Arial") is drawn with the system font file.
    static Label* createWithSystemFont(const std::string& text, const std::string& font, float fontSize,
                                       const Size& dimensions = Size::ZERO,
                                       TextHAlignment hAlignment = TextHAlignment::LEFT,
                                       TextVAlignment vAlignment = TextVAlignment::TOP);

    void setString(const std::string& text);
    const std::string& getString() const { return text_; }
    // Characters (UTF-8 code points), not bytes.
    int getStringLength() const;

    void setTTFFont(const std::string& fontFile, float fontSize);
    void setSystemFontName(const std::string& font);
    const std::string& getSystemFontName() const { return systemFontName_; }
    void setSystemFontSize(float size);
    float getSystemFontSize() const { return fontSize_; }
    float getFontSize() const { return fontSize_; }
    void setFontSize(float size);
    // The size the text is laid out and drawn at: the font size times the text scale, less
    // where that would not fit the label's box or room.
    float getDrawnFontSize() const { return drawnSize_; }

    // The player's text size for every label, 1 = as designed; labels follow at once.
    static void setTextScale(float scale);
    static float getTextScale();
    // A label without a box grows with the text scale only up to this width (0: no limit); it
    // is never drawn smaller than its font size.
    void setRoomWidth(float width);
    float getRoomWidth() const { return roomWidth_; }
    bool isSystemFont() const { return systemFont_; }
    // The font file actually used (after fallback).
    const std::string& getFontFilePath() const { return fontPath_; }

    void setDimensions(float width, float height);
    void setDimensions(const Size& size) { setDimensions(size.width, size.height); }
    Size getDimensions() const { return dimensions_; }
    void setWidth(float width) { setDimensions(width, dimensions_.height); }
    // Wraps at this width while the height follows the text.
    void setMaxLineWidth(float width) { setDimensions(width, 0); }
    void setHorizontalAlignment(TextHAlignment a);
    void setVerticalAlignment(TextVAlignment a);
    void setAlignment(TextHAlignment h) { setHorizontalAlignment(h); }
    void setAlignment(TextHAlignment h, TextVAlignment v);
    TextHAlignment getHorizontalAlignment() const { return hAlign_; }
    TextVAlignment getVerticalAlignment() const { return vAlign_; }

    void setTextColor(const Color4B& color);
    const Color4B& getTextColor() const { return textColor_; }
    // The outline widens every glyph by size on each side.
    void enableOutline(const Color4B& color, int size = -1);
    void disableEffect();
    bool hasOutline() const { return outlineSize_ > 0; }
    const Color4B& getOutlineColor() const { return outlineColor_; }
    int getOutlineSize() const { return outlineSize_; }

    float getLineHeight() const { return lineHeight_; }
    const std::vector<Line>& getLines() const { return lines_; }

    void draw(Renderer& renderer, const DrawContext& context) override;
    void visit(Renderer& renderer, const DrawContext& parent) override;

    Label();
    ~Label() override;

private:
    void relayout();
    // The lines at one size; true when they fit the box (or the room).
    bool layoutAt(float size);
    // Grown, the label still keeps clear of what it was clear of at its font size (`base`, in
    // world space) and inside what held it, among its own and its parents' neighbours.
    bool keepsItsPlace(const Rect& base, std::vector<Label*>* crowding) const;
    // Its box at its font size, in world space.
    Rect baseWorldBox() const;

    std::string text_;
    std::string fontPath_;
    std::string systemFontName_;
    float fontSize_ = 12;
    float drawnSize_ = 12;
    float roomWidth_ = 0;
    Size baseSize_;  // the content size at the font size
    // Where it was last fitted, so a label moved or given new neighbours is fitted again.
    Vec2 fittedAt_;
    std::size_t fittedAmong_ = 0;
    float fittedScale_ = 1;
    bool fittedDrawn_ = false;
    bool systemFont_ = false;
    Size dimensions_;
    TextHAlignment hAlign_ = TextHAlignment::LEFT;
    TextVAlignment vAlign_ = TextVAlignment::TOP;
    Color4B textColor_ = Color4B::WHITE;
    Color4B outlineColor_ = Color4B::BLACK;
    int outlineSize_ = 0;
    float lineHeight_ = 0;
    std::vector<Line> lines_;
};

// Metrics of a font file at a pixel size; shared by labels and the drawing backend.
namespace font {
// The file system fonts map to.
const std::string& systemFontPath();
void setSystemFontPath(const std::string& path);
// Width in pixels of UTF-8 text, outline included; -1 when the font cannot be opened.
float textWidth(const std::string& fontPath, float size, int outline, const std::string& text);
float lineHeight(const std::string& fontPath, float size, int outline);
// Closes every open font.
void closeAll();
}  // namespace font

}  // namespace velmora::engine
