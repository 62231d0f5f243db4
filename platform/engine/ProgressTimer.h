#pragma once

#include "platform/engine/Node.h"
#include "platform/engine/Sprite.h"

namespace velmora::engine {

// Shows part of a sprite: a pie swept clockwise from 12 o'clock (radial) or a bar.
class ProgressTimer : public Node {
public:
    enum class Type { RADIAL, BAR };

    static ProgressTimer* create(Sprite* sprite);
    bool initWithSprite(Sprite* sprite);

    void setType(Type type) { type_ = type; }
    Type getType() const { return type_; }
    // 0..100; clamped.
    void setPercentage(float percentage);
    float getPercentage() const { return percentage_; }
    // Reverse sweeps counter-clockwise.
    void setReverseDirection(bool reverse) { reverse_ = reverse; }
    bool isReverseDirection() const { return reverse_; }
    void setMidpoint(const Vec2& midpoint) { midpoint_ = midpoint; }
    const Vec2& getMidpoint() const { return midpoint_; }
    // Bar only: which axes grow (1,0) horizontal, (0,1) vertical.
    void setBarChangeRate(const Vec2& rate) { barChangeRate_ = rate; }
    void setSprite(Sprite* sprite);
    Sprite* getSprite() const { return sprite_.get(); }

    void setColor(const Color3B& color) override;
    void draw(Renderer& renderer, const DrawContext& context) override;

    ProgressTimer() = default;

private:
    RefPtr<Sprite> sprite_;
    Type type_ = Type::RADIAL;
    float percentage_ = 0;
    bool reverse_ = false;
    Vec2 midpoint_{0.5f, 0.5f};
    Vec2 barChangeRate_{1, 1};
};

}  // namespace velmora::engine
