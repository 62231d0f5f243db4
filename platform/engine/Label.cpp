/*
 * Lays out text into lines and picks the size it is drawn at, with SDL_ttf as the measure. The
 * font part keeps opened fonts in one cache and reports -1 when a font cannot be used, which the
 * label part replaces by estimates. Setters that affect the layout end in relayout(), which tries
 * sizes through layoutAt() and checks each enlarged one against the neighbours with
 * keepsItsPlace(). All labels share one text scale, and visit() fits a label again when its
 * surroundings or position have changed since the last fit. The designed size is the floor: it is
 * accepted even if it does not fit.
 */
#include "platform/engine/Label.h"

#include "platform/engine/Director.h"
#include "platform/engine/FileUtils.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/Utf8.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <tuple>

namespace velmora::engine {

// ---- fonts ------------------------------------------------------------------------------------

namespace font {
namespace {
// Owns the fonts it opened. They are keyed by path, pixel size and outline, because the outline is
// a setting of the opened font and two labels with different outlines must not share one.
struct Cache {
    std::string systemPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    std::map<std::tuple<std::string, int, int>, TTF_Font*> fonts;
    bool ready = false;
    bool failed = false;

    // Fonts have to be closed while SDL_ttf is still running, so TTF_Quit comes last.
    ~Cache() {
        closeFonts();
        if (ready) TTF_Quit();
    }
    // Pointers handed out by open() are dead after this. Remembered failures are forgotten too, so
    // such files are tried again.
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

// Fonts are opened at whole pixels: 17.4 shares the font of 17, 17.5 rounds to 18, and anything
// smaller than 1 becomes 1.
int pixelSize(float size) { return std::max(1, static_cast<int>(std::lround(size))); }

// The result is borrowed from the cache and must not be closed by the caller. Null when SDL_ttf
// does not start or the file does not open.
TTF_Font* open(const std::string& path, float size, int outline) {
    Cache& c = cache();
    // Starting SDL_ttf is tried once; after a failure later calls return null at once.
    if (!c.ready && !c.failed) {
        c.ready = TTF_Init() == 0;
        c.failed = !c.ready;
    }
    if (!c.ready) return nullptr;
    auto key = std::make_tuple(path, pixelSize(size), std::max(0, outline));
    if (auto it = c.fonts.find(key); it != c.fonts.end()) return it->second;
    TTF_Font* f = TTF_OpenFont(path.c_str(), pixelSize(size));
    if (f && outline > 0) TTF_SetFontOutline(f, outline);
    c.fonts[key] = f;  // a failure is remembered too
    return f;
}
}  // namespace

const std::string& systemFontPath() { return cache().systemPath; }
// Labels copy the path when their font is set, so existing ones keep the old one until then.
void setSystemFontPath(const std::string& path) { cache().systemPath = path; }

// -1 means the text could not be measured, which callers must tell from the true width 0 of an
// empty text.
float textWidth(const std::string& path, float size, int outline, const std::string& text) {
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

void closeAll() { cache().closeFonts(); }
}  // namespace font

// ---- label ------------------------------------------------------------------------------------

namespace {
// At 1 the labels keep their designed sizes and visit() skips the fitting checks.
float textScale = 1;
// Every live label, so a new text size reaches them at once (main thread only). Never torn down:
// labels of the engine's own singletons may go after the other statics at exit.
std::set<Label*>& liveLabels() {
    static auto* labels = new std::set<Label*>;
    return *labels;
}
}  // namespace

Label::Label() { liveLabels().insert(this); }

Label::~Label() { liveLabels().erase(this); }

void Label::setTextScale(float scale) {
    // A request for 5 becomes 3. Values under 1 are stored, but relayout() does not go below the
    // designed size.
    scale = std::clamp(scale, 0.5f, 3.0f);
    if (scale == textScale) return;
    textScale = scale;
    // relayout() must not create or destroy a label, as that would change the set during this
    // loop.
    for (Label* label : liveLabels()) label->relayout();
}

float Label::getTextScale() { return textScale; }

// Limits how wide a label without a set width may grow; 0 means no limit. It is a test in
// layoutAt(), not a wrapping width.
void Label::setRoomWidth(float width) {
    roomWidth_ = std::max(0.0f, width);
    relayout();
}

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
        // This call does the layout, so the text, box and alignments have to be in place before
        // it.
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
        // The name is stored, but the font file is the system font whatever the name says.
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

// Counts characters, not bytes.
int Label::getStringLength() const { return static_cast<int>(utf8::length(text_)); }

void Label::setTTFFont(const std::string& fontFile, float fontSize) {
    std::string path = FileUtils::getInstance()->fullPathForFilename(fontFile);
    // Asking for the line height opens the font, which shows whether the file is usable. The cache
    // keeps the outcome, so the layout does not open it again.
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

// This is the designed size; the size really drawn may be larger under the text scale.
void Label::setFontSize(float size) {
    fontSize_ = size;
    relayout();
}

void Label::setDimensions(float width, float height) {
    // Zero means unset: no wrapping for the width, and a height that follows the text. Negative
    // values are treated as unset.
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

// Colour does not change any measurement, so no layout is needed, unlike the outline below.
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
    float w = font::textWidth(path, size, outline, text);
    if (w >= 0) return w;
    // Ten characters at size 20 with an outline of 2 give 10 * 20 * 0.6 + 4 = 124.
    return static_cast<float>(utf8::length(text)) * size * 0.6f + (text.empty() ? 0 : 2.0f * outline);
}
}  // namespace

namespace {

Rect worldBox(const Node* node) {
    const Size s = node->getContentSize();
    const Vec2 a = node->convertToWorldSpace(Vec2(0, 0)), b = node->convertToWorldSpace(Vec2(s.width, s.height));
    const Vec2 c = node->convertToWorldSpace(Vec2(s.width, 0)), d = node->convertToWorldSpace(Vec2(0, s.height));
    // All four corners are needed, since under rotation any of them may be the outermost.
    const float x0 = std::min({a.x, b.x, c.x, d.x}), x1 = std::max({a.x, b.x, c.x, d.x});
    const float y0 = std::min({a.y, b.y, c.y, d.y}), y1 = std::max({a.y, b.y, c.y, d.y});
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

// Two texts nearer than this on a line read as one.
constexpr float kTextGap = 6;
constexpr float kSlack = 1;

// Touching within `slack` counts as apart.
bool apart(const Rect& a, const Rect& b, float gap, float slack = kSlack) {
    // The gap applies sideways only; lines of text may sit directly above each other. With a gap
    // of 6 and a slack of 1, a box ending at 100 is apart from one starting at 105, but not from
    // one starting at 104 unless they are clear vertically.
    return a.getMaxX() + gap <= b.getMinX() + slack || b.getMaxX() + gap <= a.getMinX() + slack ||
           a.getMaxY() <= b.getMinY() + slack || b.getMaxY() <= a.getMinY() + slack;
}

bool inside(const Rect& in, const Rect& out) {
    return in.getMinX() >= out.getMinX() - kSlack && in.getMaxX() <= out.getMaxX() + kSlack &&
           in.getMinY() >= out.getMinY() - kSlack && in.getMaxY() <= out.getMaxY() + kSlack;
}

}  // namespace

// The box this label would have at its designed size in its present position, built from baseSize_
// of the last relayout(). A width of 100 with a middle anchor at x = 200 spans 150 to 250 in the
// parent.
Rect Label::baseWorldBox() const {
    if (!getParent()) return worldBox(this);
    const Vec2 p = getPosition();
    const float w = baseSize_.width * getScaleX(), h = baseSize_.height * getScaleY();
    const Vec2 a = getAnchorPoint();
    const Vec2 lo = getParent()->convertToWorldSpace(Vec2(p.x - a.x * w, p.y - a.y * h));
    const Vec2 hi = getParent()->convertToWorldSpace(Vec2(p.x + (1 - a.x) * w, p.y + (1 - a.y) * h));
    return Rect(std::min(lo.x, hi.x), std::min(lo.y, hi.y), std::fabs(hi.x - lo.x), std::fabs(hi.y - lo.y));
}

// Judges the size the label is laid out at now against base, its box at the designed size.
// Overlaps that were already there in the design are not held against it. crowding may be null;
// otherwise it receives labels that have grown into the designed place.
bool Label::keepsItsPlace(const Rect& base, std::vector<Label*>* crowding) const {
    const Rect now = worldBox(this);
    bool fits = true;
    // A neighbour the text was clear of stays clear; one it lay on (a list under a caption, a
    // panel) is looked into for the parts it holds.
    std::function<void(Node*, int)> against = [&](Node* other, int deeper) {
        // What is hidden (another popup, say) is met again when it shows: its texts fit themselves then.
        if (!other->isVisible()) return;
        const Size s = other->getContentSize();
        auto* label = dynamic_cast<Label*>(other);
        if (s.width > 0 && s.height > 0) {
            const Rect box = worldBox(other);
            const float gap = label ? kTextGap : 0;
            // Two texts apart as designed stay apart however either has grown.
            const Rect designed = label ? label->baseWorldBox() : box;
            // Apart as designed, within a pixel; grown, strictly (a grown text never touches more).
            if (apart(base, designed, gap)) {
                // No slack for the grown text: if it ended at 100 by design and a label starts at
                // 110, it may grow to 104, as 104 + 6 = 110, but not to 105.
                if (!apart(now, box, gap, 0)) {
                    fits = false;
                    // The neighbour was clear as designed, so if its present box reaches into
                    // base, it is the neighbour that has grown.
                    if (label && crowding && !apart(base, box, gap)) crowding->push_back(label);
                }
                return;
            }
            // A panel or button that held the text by design must still hold it.
            if (!label && inside(base, box) && !inside(now, box)) fits = false;
        }
        // Nodes without a size end up here as well, so plain grouping nodes are searched for their
        // children.
        if (label || deeper == 0) return;
        for (Node* child : other->getChildren()) against(child, deeper - 1);
    };
    // Only a few levels up: beyond that the neighbours are whole panels, not texts and buttons.
    int depth = 0;
    for (const Node* level = this; level->getParent() && depth < 4 && fits; level = level->getParent(), ++depth)
        for (Node* other : level->getParent()->getChildren())
            if (other != level) against(other, 3);
    if (getParent()) {
        const Director* d = Director::getInstance();
        const Rect window(d->getVisibleOrigin(), d->getVisibleSize());
        // A text that already ran off the screen by design is not kept from growing by this test.
        // A window without width is skipped.
        if (window.size.width > 0 && inside(base, window) && !inside(now, window)) fits = false;
    }
    return fits;
}

void Label::relayout() {
    const float wanted = fontSize_ * textScale;
    // The child count, the scale and the position stored further down are what visit() compares to
    // decide on a new fit.
    fittedAmong_ = getParent() ? getParent()->getChildrenCount() : 0;
    fittedScale_ = textScale;
    if (wanted <= fontSize_ || text_.empty()) {
        layoutAt(fontSize_);
        baseSize_ = getContentSize();
        fittedAt_ = convertToWorldSpace(Vec2::ZERO);
        return;
    }
    // A larger text steps back towards the designed size until it fits its box and keeps its
    // place among its neighbours: the largest size that does, to a few per cent.
    layoutAt(fontSize_);
    // Has to be read straight after the layout at the designed size, before the trials change the
    // content size. Neighbours use it through baseWorldBox().
    baseSize_ = getContentSize();
    const Rect base = worldBox(this);
    // layoutAt() must run first, because keepsItsPlace() looks at the content size it sets. The
    // label is left at whatever size was tried last.
    auto fits = [&](float size) { return layoutAt(size) && keepsItsPlace(base, nullptr); };
    float best = fontSize_;
    if (fits(wanted)) {
        best = wanted;
    } else {
        float lo = fontSize_, hi = wanted;
        // lo is the largest size known to fit, or the designed one, and hi one that failed. For
        // size 20 at scale 1.5 the range 20 to 30 is halved until it is at most 0.6 wide, which
        // takes five trials.
        while (hi - lo > std::max(0.5f, fontSize_ * 0.03f)) {
            const float mid = (lo + hi) / 2;
            (fits(mid) ? lo : hi) = mid;
        }
        best = lo;
    }
    std::vector<Label*> crowding;
    if (best != wanted) {
        // The last trial may have been a size that failed, so the chosen one is laid out again.
        layoutAt(best);
        // Only a label that could not grow at all looks for neighbours to blame.
        if (best == fontSize_) keepsItsPlace(base, &crowding);
    }
    fittedAt_ = convertToWorldSpace(Vec2::ZERO);
    // A neighbour that grew into this one's place before it was put there makes room again.
    static int depth = 0;
    // Two labels could otherwise send each other back and forth without end. Requests reach the
    // neighbours and their neighbours, then stop.
    if (depth < 2) {
        ++depth;
        for (Label* other : crowding) other->relayout();
        --depth;
    }
}

void Label::visit(Renderer& renderer, const DrawContext& parent) {
    // Moved, or among new neighbours, since it was last fitted: fitted again where it stands.
    // The first draw fits it too: what it stands among is all there by then.
    if (isVisible() && textScale != 1 &&
        (!fittedDrawn_ || fittedScale_ != textScale || convertToWorldSpace(Vec2::ZERO) != fittedAt_ ||
         (getParent() ? getParent()->getChildrenCount() : 0) != fittedAmong_)) {
        // relayout() stores the new position, count and scale, so a label that stays put is not
        // fitted again on the next frame.
        relayout();
        fittedDrawn_ = true;
    }
    Node::visit(renderer, parent);
}


// Breaks the text into lines, places them and sets the content size. False means the text is too
// tall for its box or too wide for its room, but the layout is applied all the same; relayout()
// relies on that for the designed size.
bool Label::layoutAt(float fontSize) {
    drawnSize_ = fontSize;
    lineHeight_ = font::lineHeight(fontPath_, fontSize, outlineSize_);
    // Estimate without a usable font: size 16 with an outline of 1 gives 20 + 2 = 22.
    if (lineHeight_ < 0) lineHeight_ = std::ceil(fontSize * 1.2f) + 2.0f * outlineSize_;
    const float maxWidth = dimensions_.width;

    // Paragraphs split at newlines; each wraps at spaces when a width is set.
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Runs once more after a newline at the end, so blank lines are kept and take up height.
    for (;;) {
        std::size_t nl = text_.find('\n', start);
        std::string para = text_.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        if (maxWidth <= 0 || measure(fontPath_, fontSize, outlineSize_, para) <= maxWidth) {
            lines.push_back(para);
        } else {
            std::string line;
            std::size_t i = 0;
            while (i < para.size()) {
                // Next word with the spaces before it.
                std::size_t wordEnd = para.find(' ', para.find_first_not_of(' ', i));
                // Reached for the last word, and also when nothing but spaces is left.
                if (wordEnd == std::string::npos) wordEnd = para.size();
                std::string word = para.substr(i, wordEnd - i);
                // The spaces travel with the word after them: "one two" is tried as "one", then as
                // "one" plus " two".
                std::string candidate = line + word;
                if (measure(fontPath_, fontSize, outlineSize_, candidate) <= maxWidth) {
                    line = candidate;
                    i = wordEnd;
                    continue;
                }
                // The full line is stored and the same word tried again on an empty one, now
                // without its leading spaces.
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
                    // The first character is taken even if it is wider than the box; otherwise j
                    // would not advance and the loop would not end.
                    if (!piece.empty() && measure(fontPath_, fontSize, outlineSize_, next) > maxWidth) break;
                    piece = next;
                    j += n;
                }
                lines.push_back(piece);
                // What is left of the word goes round the outer loop again, so its tail can share
                // a line with the words that follow.
                i = j;
            }
            if (!line.empty()) lines.push_back(line);
        }
        if (nl == std::string::npos) break;
        start = nl + 1;
    }

    float widest = 0;
    lines_.clear();
    for (auto& text : lines) {
        Line l;
        l.width = measure(fontPath_, fontSize, outlineSize_, text);
        l.text = std::move(text);
        widest = std::max(widest, l.width);
        lines_.push_back(std::move(l));
    }
    // The loop above makes one empty line even of an empty text; without this the label would be
    // one line high.
    if (text_.empty()) {
        lines_.clear();
        widest = 0;
    }
    float textHeight = lineHeight_ * static_cast<float>(lines_.size());
    Size size(maxWidth > 0 ? maxWidth : widest, dimensions_.height > 0 ? dimensions_.height : textHeight);
    // y runs upwards and top is the upper edge of the first line. For a box of 100 and a text of
    // 60 it is 100 at the top, 80 centred and 60 at the bottom.
    float top = size.height;
    if (vAlign_ == TextVAlignment::CENTER) top = (size.height + textHeight) / 2;
    if (vAlign_ == TextVAlignment::BOTTOM) top = textHeight;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        Line& l = lines_[i];
        // The lower edge of the line: with top at 80 and lines of 20, the first sits at 60 and the
        // second at 40.
        l.y = top - lineHeight_ * static_cast<float>(i + 1);
        // A line of 60 in a width of 100 starts at 0, 20 or 40 for left, centre and right.
        l.x = hAlign_ == TextHAlignment::LEFT ? 0
              : hAlign_ == TextHAlignment::CENTER ? (size.width - l.width) / 2
                                                  : size.width - l.width;
    }
    setContentSize(size);
    // Half a unit over is forgiven, so rounding in the measurements does not reject a size.
    if (dimensions_.height > 0 && textHeight > dimensions_.height + 0.5f) return false;
    if (dimensions_.width <= 0 && roomWidth_ > 0 && widest > roomWidth_ + 0.5f) return false;
    return true;
}

void Label::draw(Renderer& renderer, const DrawContext& ctx) {
    if (!lines_.empty()) renderer.drawLabel(*this, ctx);
}

}  // namespace velmora::engine
