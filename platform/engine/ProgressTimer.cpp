/*
 * Draws part of a sprite as textured triangles, either a rectangle (bar) or a fan around the
 * midpoint (radial). The sprite serves as a source of texture, corner vertices and colour; it is
 * not added as a child. Drawing works out the visible shape in local points, from (0,0) at the
 * bottom left to the content size, and maps each point onto the sprite's quad by interpolation, so
 * position and texture coordinates stay in step.
 */
#include "platform/engine/ProgressTimer.h"

#include "platform/engine/Renderer.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace velmora::engine {

ProgressTimer* ProgressTimer::create(Sprite* sprite) {
    return detail::createObject<ProgressTimer>([&](ProgressTimer* p) { return p->initWithSprite(sprite); });
}

// A null sprite is accepted: the node keeps its content size and draws nothing until setSprite
// supplies one.
bool ProgressTimer::initWithSprite(Sprite* sprite) {
    setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    setSprite(sprite);
    return init();
}

void ProgressTimer::setSprite(Sprite* sprite) {
    sprite_ = sprite;
    if (sprite) setContentSize(sprite->getContentSize());
}

void ProgressTimer::setPercentage(float p) { percentage_ = std::clamp(p, 0.0f, 100.0f); }

void ProgressTimer::setColor(const Color3B& color) {
    Node::setColor(color);
    if (sprite_) sprite_->setColor(color);
}

namespace {
// Where the ray from the centre at angle a (radians, clockwise from 12 o'clock) leaves the
// rectangle [0,w]x[0,h] whose centre is m.
Vec2 edgePoint(Vec2 m, float w, float h, float a) {
    // Sine goes to x and cosine to y because the angle starts at 12 o'clock: 0 points up, pi/2
    // points right.
    float dx = std::sin(a), dy = std::cos(a);
    float t = 1e30f;
    // Measures the distance to the walls the ray is heading for and keeps the shortest, the wall
    // it meets first. The thresholds avoid dividing by almost zero when the ray runs parallel to a
    // wall. In a 100x50 box with m at (50,25), pi/2 gives t = 50 and the point (100,25).
    if (dx > 1e-6f) t = std::min(t, (w - m.x) / dx);
    if (dx < -1e-6f) t = std::min(t, -m.x / dx);
    if (dy > 1e-6f) t = std::min(t, (h - m.y) / dy);
    if (dy < -1e-6f) t = std::min(t, -m.y / dy);
    return Vec2(m.x + dx * t, m.y + dy * t);
}
}  // namespace

void ProgressTimer::draw(Renderer& renderer, const DrawContext& ctx) {
    if (!sprite_ || !sprite_->getSpriteFrame() || percentage_ <= 0) return;
    DrawContext sc = ctx;
    // Channels multiply as fractions of 255: 200 with 100 gives 78.
    sc.color = Color3B(static_cast<std::uint8_t>(ctx.color.r * sprite_->getColor().r / 255),
                       static_cast<std::uint8_t>(ctx.color.g * sprite_->getColor().g / 255),
                       static_cast<std::uint8_t>(ctx.color.b * sprite_->getColor().b / 255));
    Vertex quad[4];
    sprite_->quadVertices(sc, quad);
    const Size s = getContentSize();
    const float w = s.width, h = s.height;
    // vertexAt divides by both sizes, so an empty node must stop here.
    if (w <= 0 || h <= 0) return;
    // Local point -> vertex, interpolating the sprite's quad (bl, br, tl, tr).
    auto vertexAt = [&](Vec2 p) {
        float fx = p.x / w, fy = p.y / h;
        auto lerp = [](float a, float b, float t) { return a + (b - a) * t; };
        Vertex v;
        // Interpolate along the bottom and top edges by fx, then between those two results by fy.
        float bx = lerp(quad[0].x, quad[1].x, fx), tx = lerp(quad[2].x, quad[3].x, fx);
        float by = lerp(quad[0].y, quad[1].y, fx), ty = lerp(quad[2].y, quad[3].y, fx);
        float bu = lerp(quad[0].u, quad[1].u, fx), tu = lerp(quad[2].u, quad[3].u, fx);
        float bv = lerp(quad[0].v, quad[1].v, fx), tv = lerp(quad[2].v, quad[3].v, fx);
        v.x = lerp(bx, tx, fy);
        v.y = lerp(by, ty, fy);
        v.u = lerp(bu, tu, fy);
        v.v = lerp(bv, tv, fy);
        v.color = quad[0].color;
        return v;
    };

    std::vector<Vertex> verts;
    std::vector<std::uint16_t> idx;
    if (type_ == Type::BAR) {
        float f = percentage_ / 100;
        // A rate component acts as a switch: above zero that axis grows with the percentage,
        // otherwise it keeps its full size.
        float bw = barChangeRate_.x > 0 ? w * f : w;
        float bh = barChangeRate_.y > 0 ? h * f : h;
        // Places the bar so that it grows out of the midpoint. With w = 200 at 25%, bw is 50:
        // midpoint 0.5 covers 75 to 125, midpoint 0 covers 0 to 50, and midpoint 1 covers 150 to
        // 200.
        float x0 = std::clamp(midpoint_.x * w - bw * midpoint_.x, 0.0f, w);
        float y0 = std::clamp(midpoint_.y * h - bh * midpoint_.y, 0.0f, h);
        Vec2 c[4] = {{x0, y0}, {x0 + bw, y0}, {x0, y0 + bh}, {x0 + bw, y0 + bh}};
        for (auto& p : c) verts.push_back(vertexAt(p));
        idx = {0, 1, 2, 2, 1, 3};
    } else {
        const Vec2 m(midpoint_.x * w, midpoint_.y * h);
        const float full = 2 * std::numbers::pi_v<float>;
        const float sweep = full * percentage_ / 100;
        const float dir = reverse_ ? -1.0f : 1.0f;
        verts.push_back(vertexAt(m));
        // Corner angles (clockwise from 12 o'clock) so the fan follows the rectangle's edges.
        std::vector<float> stops{0};
        Vec2 corners[4] = {{w, h}, {w, 0}, {0, 0}, {0, h}};
        for (Vec2 c : corners) {
            // atan2 takes x first here to measure clockwise from 12 o'clock. Reversing negates the
            // angle, so stops are measured along the sweep in both directions, and dir turns them
            // back below.
            float a = std::atan2(c.x - m.x, c.y - m.y);
            if (reverse_) a = -a;
            if (a < 0) a += full;
            // Corners beyond the sweep are left out. A centred square at 25% gets the stops 0,
            // pi/4 and pi/2, which make two triangles.
            if (a > 0 && a < sweep) stops.push_back(a);
        }
        stops.push_back(sweep);
        // Corners are gathered in a fixed order, but the fan needs its rim points in order of
        // angle or its triangles would overlap.
        std::sort(stops.begin(), stops.end());
        for (float a : stops) verts.push_back(vertexAt(edgePoint(m, w, h, dir * a)));
        // Vertex 0 is the midpoint, shared by each triangle with two neighbouring rim points.
        for (std::size_t i = 1; i + 1 < verts.size(); ++i) {
            idx.push_back(0);
            idx.push_back(static_cast<std::uint16_t>(i));
            idx.push_back(static_cast<std::uint16_t>(i + 1));
        }
    }
    renderer.drawTriangles(sprite_->getTexture(), verts, idx);
}

}  // namespace velmora::engine
