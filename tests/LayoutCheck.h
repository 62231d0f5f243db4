#pragma once
// A look at a popup as a player would take it in, without pixels: text that does not fit its box,
// and parts of one popup that lie on each other (texts run together, a line under a button).

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "platform/engine/Button.h"
#include "platform/engine/CheckBox.h"
#include "platform/engine/EditBox.h"
#include "platform/engine/Label.h"
#include "platform/engine/ScrollView.h"

namespace velmora::testing {

namespace layout_detail {

using namespace velmora::engine;

inline Rect worldBox(const Node* node) {
    const Size size = node->getContentSize();
    const Vec2 corners[] = {node->convertToWorldSpace(Vec2(0, 0)), node->convertToWorldSpace(Vec2(size.width, 0)),
                            node->convertToWorldSpace(Vec2(0, size.height)),
                            node->convertToWorldSpace(Vec2(size.width, size.height))};
    float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const Vec2& c : corners) {
        minX = std::min(minX, c.x);
        maxX = std::max(maxX, c.x);
        minY = std::min(minY, c.y);
        maxY = std::max(maxY, c.y);
    }
    return Rect(minX, minY, maxX - minX, maxY - minY);
}

inline Rect intersection(const Rect& a, const Rect& b) {
    const float x0 = std::max(a.getMinX(), b.getMinX()), x1 = std::min(a.getMaxX(), b.getMaxX());
    const float y0 = std::max(a.getMinY(), b.getMinY()), y1 = std::min(a.getMaxY(), b.getMaxY());
    if (x1 <= x0 || y1 <= y0) return Rect(0, 0, 0, 0);
    return Rect(x0, y0, x1 - x0, y1 - y0);
}

// What the player sees of the node: its box cut by every scroll view above it.
inline Rect shownBox(const Node* node, const Node* root) {
    Rect box = worldBox(node);
    for (const Node* up = node->getParent(); up && up != root->getParent(); up = up->getParent())
        if (auto* scroll = dynamic_cast<const ScrollView*>(up)) box = intersection(box, scroll->getWorldClipRect());
    return box;
}

inline bool isControl(const Node* node) {
    return dynamic_cast<const Button*>(node) || dynamic_cast<const EditBox*>(node) ||
           dynamic_cast<const CheckBox*>(node);
}

inline bool isAncestor(const Node* up, const Node* node) {
    for (const Node* n = node->getParent(); n; n = n->getParent())
        if (n == up) return true;
    return false;
}

struct Part {
    const Node* node;
    Rect box;
    bool label;
};

// Two texts closer than this on one line read as one ("Thời gian nhậnTrạng thái").
constexpr float kTextGap = 6;

inline Rect widened(const Rect& box, float by) {
    return Rect(box.getMinX() - by / 2, box.getMinY(), box.size.width + by, box.size.height);
}

inline std::string describe(const Node* node) {
    if (auto* label = dynamic_cast<const Label*>(node)) return "\"" + label->getString() + "\"";
    return node->getName().empty() ? std::string("<unnamed>") : node->getName();
}

inline void collect(const Node* node, const Node* root, std::vector<Part>& parts, std::vector<std::string>& faults) {
    if (!node->isVisible()) return;
    if (auto* label = dynamic_cast<const Label*>(node)) {
        if (label->getString().empty() || label->getDisplayedOpacity() == 0) return;
        const Size dims = label->getDimensions();
        float widest = 0;
        for (const auto& line : label->getLines()) widest = std::max(widest, line.width);
        const float tall = label->getLineHeight() * static_cast<float>(label->getLines().size());
        if (dims.width > 0 && widest > dims.width + 0.5f)
            faults.push_back(describe(label) + " is " + std::to_string(int(widest)) + " wide in a box of " +
                             std::to_string(int(dims.width)));
        // Cut by cropLabel: the player reads half a name.
        const std::string& text = label->getString();
        if (text.size() > 2 && text.compare(text.size() - 2, 2, "..") == 0)
            faults.push_back(describe(label) + " is cut");
        if (dims.height > 0 && tall > dims.height + 0.5f)
            faults.push_back(describe(label) + " is " + std::to_string(int(tall)) + " tall in a box of " +
                             std::to_string(int(dims.height)));
        // A button's own title must stay on the button.
        if (auto* button = dynamic_cast<const Button*>(label->getParent()); button && button->getTitleLabel() == label)
            if (worldBox(label).size.width > worldBox(button).size.width + 0.5f)
                faults.push_back(describe(label) + " is wider than its button " + describe(button));
        const Rect box = shownBox(label, root);
        if (box.size.width > 0 && box.size.height > 0) parts.push_back({label, box, true});
        return;
    }
    // Named controls the player can touch (a transparent one is a touch area, not a part), and
    // the popup's title banner.
    if (((isControl(node) && !node->getName().empty()) || node->getName() == "sptitle") &&
        node->getDisplayedOpacity() > 10) {
        const Rect box = shownBox(node, root);
        if (box.size.width > 0 && box.size.height > 0) parts.push_back({node, box, false});
    }
    for (const Node* child : node->getChildren()) collect(child, root, parts, faults);
}

}  // namespace layout_detail

// The faults of one popup (or any subtree): empty when it reads clean. Texts are checked against
// their boxes and may not be cut; two texts, or a text and a control, or two controls may not lie
// on each other (a control's own title and anything inside it are its own), and nothing leaves
// the popup's background.
// `frame` is the background to stay on when it is not the popup's own "spbg".
inline std::vector<std::string> checkLayout(const velmora::engine::Node* popup, float slack = 1,
                                            const velmora::engine::Node* frame = nullptr) {
    using namespace layout_detail;
    std::vector<Part> parts;
    std::vector<std::string> faults;
    if (!popup) return faults;
    collect(popup, popup, parts, faults);
    // Everything of a framed popup stays on its background.
    if (const Node* bg = frame ? frame : popup->getChildByName("spbg"); bg && bg->isVisible()) {
        const Rect frame = worldBox(bg);
        for (const Part& p : parts) {
            const Rect in = intersection(p.box, frame);
            if (in.size.width + slack < p.box.size.width || in.size.height + slack < p.box.size.height)
                faults.push_back(describe(p.node) + " leaves the popup's frame");
        }
    }
    for (std::size_t i = 0; i < parts.size(); ++i)
        for (std::size_t j = i + 1; j < parts.size(); ++j) {
            const Part& a = parts[i];
            const Part& b = parts[j];
            if (isAncestor(a.node, b.node) || isAncestor(b.node, a.node)) continue;
            const float gap = a.label && b.label ? kTextGap : 0;
            const Rect both = intersection(widened(a.box, gap), widened(b.box, gap));
            if (both.size.width <= slack || both.size.height <= slack) continue;
            // A text wholly on a control is its caption.
            if (a.label != b.label) {
                const Rect& text = a.label ? a.box : b.box;
                const Rect& control = a.label ? b.box : a.box;
                if (intersection(text, control).size.width >= text.size.width - slack &&
                    intersection(text, control).size.height >= text.size.height - slack)
                    continue;
            }
            faults.push_back(describe(a.node) + " overlaps " + describe(b.node));
        }
    return faults;
}

// Cards laid over each other in a row: each card's naming corner (its top-left, where the rank
// is written) must stay uncovered by every card drawn above it, or the row cannot be read.
struct RowCard {
    std::string name;
    velmora::engine::Rect box;
    int z;  // drawing order within the row: higher is drawn later
};

inline std::vector<std::string> checkRowCorners(const std::vector<RowCard>& row, const std::string& rowName,
                                                float cornerWidth, float cornerHeight) {
    using namespace layout_detail;
    std::vector<std::string> faults;
    for (const RowCard& card : row) {
        const Rect corner(card.box.getMinX(), card.box.getMaxY() - cornerHeight, cornerWidth, cornerHeight);
        for (const RowCard& above : row) {
            if (above.z <= card.z) continue;
            // The same card again in one column (the four of a chíu) names itself on top.
            if (above.name == card.name && std::abs(above.box.getMinX() - card.box.getMinX()) < 1) continue;
            const Rect both = intersection(corner, above.box);
            if (both.size.width > 0.5f && both.size.height > 0.5f) {
                faults.push_back(rowName + ": card " + card.name + " has its corner under card " + above.name);
                break;
            }
        }
    }
    return faults;
}

// The shade of open popups: only the top popup is drawn above it; everything else on the root
// (the screen, the popups beneath) is drawn before it.
inline std::vector<std::string> checkCover(const velmora::engine::Node* root, const velmora::engine::Node* cover,
                                           const std::vector<velmora::engine::Node*>& stack) {
    std::vector<std::string> faults;
    if (!root || !cover || !cover->isVisible()) return faults;
    const velmora::engine::Node* top = stack.empty() ? nullptr : stack.back();
    bool above = false;
    for (const velmora::engine::Node* child : root->getChildren()) {
        if (child == cover) {
            above = true;
            continue;
        }
        if (!child->isVisible()) continue;
        if (above && child != top)
            faults.push_back(layout_detail::describe(child) + " is drawn above the cover");
        if (!above && child == top) faults.push_back("the top popup is beneath the cover");
    }
    return faults;
}

}  // namespace velmora::testing
