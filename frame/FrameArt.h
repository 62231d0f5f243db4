#pragma once
// Pictures of the frame: from the menu sheets once loaded, else from a file of that name, else
// an empty sprite so that layout still works.

#include <functional>
#include <string>
#include <vector>

#include "platform/engine/Button.h"
#include "platform/engine/Label.h"
#include "platform/engine/Sprite.h"

// Where a picture of that name comes from: the loaded sheets, else a file.
velmora::engine::TextureResType frameResType(const std::string& name);
velmora::engine::Sprite* makeFrameSprite(const std::string& name);
velmora::engine::Button* makeFrameButton(const std::string& normal, const std::string& pressed);

// The panels' tab buttons: 255 by 50, the selected one lit with a black title.
velmora::engine::Button* makeFrameTab(const std::string& caption, int tag, float fontSize);
void setFrameTabLook(velmora::engine::Button* tab, bool selected);

// One choice among several as one control: a framed strip of segments (tags 0, 1, ...) named
// `names`, the chosen one lit; the strip's tag is the chosen index. Touching another segment
// lights it and calls `onChoose`; touching the lit one does nothing.
velmora::engine::Node* makeChoiceBar(const std::vector<std::string>& captions, const std::vector<std::string>& names,
                                     velmora::engine::Size segment, float fontSize, int chosen,
                                     std::function<void(int)> onChoose);
// Lights segment `index` without calling back.
void setChoiceBarChosen(velmora::engine::Node* bar, int index);

// A popup's 780 by 466 content node named `name` with two tabs (tags 10 and 11) over it, the first
// lit. Touching the other tab lights it and calls `onTab` with its tag; touching the lit one does
// nothing.
velmora::engine::Node* makeTwoTabContent(velmora::engine::Node* popup, const std::string& name,
                                         const std::string& first, const std::string& second,
                                         std::function<void(int)> onTab);

// A left-aligned label; with a width it wraps inside it.
velmora::engine::Label* makeFrameLabel(const std::string& text, const std::string& font, float size,
                                       float width = 0);
