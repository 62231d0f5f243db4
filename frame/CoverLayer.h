#pragma once
// The dark shade behind open popups: while visible it takes every touch, so
// nothing behind it reacts; while hidden it takes none.

#include "platform/engine/EventListener.h"
#include "platform/engine/Layer.h"

class CoverLayer : public velmora::engine::LayerColor {
public:
    static CoverLayer* create();
    bool init() override;

    bool onTouch(velmora::engine::Touch* touch, velmora::engine::Event* event);
    void onEnter() override;
    void onExit() override;

    CoverLayer() = default;

private:
    velmora::engine::RefPtr<velmora::engine::EventListenerTouchOneByOne> listener_;
};
