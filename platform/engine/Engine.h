#pragma once

// Everything the screens use, and the one reset entry point for tests.

#include "platform/engine/Action.h"
#include "platform/engine/ActionInstant.h"
#include "platform/engine/ActionInterval.h"
#include "platform/engine/ActionManager.h"
#include "platform/engine/Application.h"
#include "platform/engine/AudioEngine.h"
#include "platform/engine/Button.h"
#include "platform/engine/CheckBox.h"
#include "platform/engine/Director.h"
#include "platform/engine/EditBox.h"
#include "platform/engine/EventDispatcher.h"
#include "platform/engine/EventListener.h"
#include "platform/engine/FileUtils.h"
#include "platform/engine/HttpClient.h"
#include "platform/engine/Image.h"
#include "platform/engine/Label.h"
#include "platform/engine/Layer.h"
#include "platform/engine/Node.h"
#include "platform/engine/Plist.h"
#include "platform/engine/ProgressTimer.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Renderer.h"
#include "platform/engine/Scale9Sprite.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Scheduler.h"
#include "platform/engine/ScrollView.h"
#include "platform/engine/Sprite.h"
#include "platform/engine/SpriteFrame.h"
#include "platform/engine/SpriteFrameCache.h"
#include "platform/engine/Texture2D.h"
#include "platform/engine/TextureCache.h"
#include "platform/engine/Types.h"
#include "platform/engine/UserDefault.h"
#include "platform/engine/Utf8.h"
#include "platform/engine/Value.h"
#include "platform/engine/View.h"
#include "platform/engine/WebView.h"
#include "platform/engine/Widget.h"

namespace velmora::engine {

// Back to a fresh engine: scene torn down, schedules/actions/listeners gone, caches emptied,
// HTTP aborted, main-thread queue dropped, search paths, clock and settings location reset.
void resetEngine();

}  // namespace velmora::engine
