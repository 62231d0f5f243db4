#pragma once

#include "platform/engine/Engine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace velmora::engine::test {

// A fresh engine per test, a scene already running, and a scratch folder.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    Director* director() const { return Director::getInstance(); }
    EventDispatcher* input() const { return director()->getEventDispatcher(); }
    // Steps one frame of 1/60 s.
    void frame() { director()->stepFrame(1.0f / 60); }
    void frames(int n) { director()->stepFrames(n); }

    // Writes a w x h PNG of one colour and returns its path.
    std::string writePng(const std::string& name, int w, int h);
    std::string writeFile(const std::string& name, const std::string& content);

    Scene* scene = nullptr;
    std::filesystem::path dir;
};

}  // namespace velmora::engine::test
