#pragma once
// Pictures of the frame: from the menu sheets once loaded, else from a file of that name, else
// an empty sprite so that layout still works.

#include <string>

#include "platform/engine/Button.h"
#include "platform/engine/Sprite.h"

velmora::engine::Sprite* makeFrameSprite(const std::string& name);
velmora::engine::Button* makeFrameButton(const std::string& normal, const std::string& pressed);
