#pragma once

#include "platform/engine/Sprite.h"
#include "platform/engine/Widget.h"

#include <functional>
#include <string>

namespace velmora::engine {

// A box with a cross picture shown when selected; a click toggles it.
class CheckBox : public Widget {
public:
    enum class EventType { SELECTED, UNSELECTED };
    using Callback = std::function<void(Ref* sender, EventType type)>;

    static CheckBox* create();
    static CheckBox* create(const std::string& background, const std::string& cross,
                            TextureResType type = TextureResType::LOCAL);
    using Widget::init;
    bool init(const std::string& background, const std::string& cross, TextureResType type);

    void loadTextureBackGround(const std::string& name, TextureResType type = TextureResType::LOCAL);
    void loadTextureFrontCross(const std::string& name, TextureResType type = TextureResType::LOCAL);

    // Setting it by code does not call the listener.
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    void addEventListener(Callback callback) { callback_ = std::move(callback); }

    CheckBox() = default;

protected:
    void releaseUpEvent() override;

private:
    Sprite* background_ = nullptr;
    Sprite* cross_ = nullptr;
    bool selected_ = false;
    Callback callback_;
};

}  // namespace velmora::engine
