#pragma once

#include "platform/engine/Scene.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velmora::engine {
class Node;
class LayerColor;
}  // namespace velmora::engine

// A scene for looking at the pictures: every card face and the back, the player's fan of 20,
// the table and popup buttons, and the notice, confirmation and toast of the screen frame.
class Gallery : public velmora::engine::Scene {
public:
    enum class Page { Overview, Notice, Confirm, Toast };

    static Gallery* create(Page page = Page::Overview);
    static std::optional<Page> pageFromName(std::string_view name);

    bool initWithPage(Page page);

    void showNotice(const std::string& text);
    void showConfirm(const std::string& text, const std::string& okTitle, const std::string& cancelTitle);
    void showToast(const std::string& text, const velmora::engine::Vec2& position);

    Gallery() = default;

private:
    void addCardFaces();
    void addFan();
    void addButtons();
    void showPopup(velmora::engine::Node* popup);
    void hidePopup(velmora::engine::Node* popup);
    velmora::engine::Node* buildMessagePopup(const std::string& text, bool withClose);

    velmora::engine::Node* root_ = nullptr;
    velmora::engine::LayerColor* cover_ = nullptr;
    int openPopups_ = 0;
};
