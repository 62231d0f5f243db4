/*
 * Builds a half-transparent black layer the size of the window whose listener claims touches and
 * scrolling only while the layer is visible. init() makes the listener once and listener_ keeps it
 * between uses; onEnter() registers it with the dispatcher and onExit() takes it out again, so the
 * pair must stay balanced.
 */
#include "frame/CoverLayer.h"

#include "platform/engine/Director.h"
#include "platform/engine/EventDispatcher.h"

using namespace velmora::engine;

CoverLayer* CoverLayer::create() {
    return detail::createObject<CoverLayer>([](CoverLayer* layer) { return layer->init(); });
}

bool CoverLayer::init() {
    const Size win = Director::getInstance()->getWinSize();
    if (!initWithColor(Color4B(0, 0, 0, 160), win.width, win.height)) return false;
    listener_ = EventListenerTouchOneByOne::create();
    listener_->setSwallowTouches(true);
    listener_->onTouchBegan = [this](Touch* touch, Event* event) { return onTouch(touch, event); };
    // The wheel does not reach the lists behind the shade either.
    listener_->onScroll = [this](Vec2, float) { return isVisible(); };
    return true;
}

void CoverLayer::onEnter() {
    LayerColor::onEnter();
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener_.get(), this);
}

void CoverLayer::onExit() {
    Director::getInstance()->getEventDispatcher()->removeEventListener(listener_.get());
    LayerColor::onExit();
}

bool CoverLayer::onTouch(Touch*, Event*) { return isVisible(); }
