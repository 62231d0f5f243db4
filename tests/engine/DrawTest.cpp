/*
 * Checks the triangles that plain, nine-slice and radial sprites send to the renderer. A recording
 * renderer takes the place of the director's for each test and copies what it is given, so a test
 * builds a node, steps a frame and reads back positions and texture coordinates. Anchors are set
 * to the lower left corner, which makes the recorded positions start at 0. Recordings pile up from
 * frame to frame, so they are cleared before a second picture is measured.
 */
#include "engine/EngineFixture.h"

#include <algorithm>
#include <vector>

namespace velmora::engine::test {
namespace {

// Keeps the geometry of every draw call.
struct GeometryRecorder : Renderer {
    // Entry n here and entry n of indices come from the same draw call, so both lists must be
    // filled together.
    std::vector<std::vector<Vertex>> meshes;
    std::vector<std::vector<std::uint16_t>> indices;
    void drawTriangles(Texture2D*, std::span<const Vertex> v, std::span<const std::uint16_t> i) override {
        // The spans merely borrow the caller's memory, so the contents are copied to be read after
        // the frame.
        meshes.emplace_back(v.begin(), v.end());
        indices.emplace_back(i.begin(), i.end());
    }
};

struct DrawTest : EngineTest {
    GeometryRecorder rec;
    RefPtr<Texture2D> tex = Texture2D::createWithRGBA(std::vector<std::uint8_t>(30 * 30 * 4, 255), 30, 30);
    void SetUp() override {
        EngineTest::SetUp();
        // Set after the base class has reset the engine and stepped its first frame, so that frame
        // is not recorded.
        director()->setRenderer(&rec);
    }
    void TearDown() override {
        // The recorder is a member of the test and dies with it, so the director must let go of it
        // before the engine is reset.
        director()->setRenderer(nullptr);
        EngineTest::TearDown();
    }
};

std::vector<float> distinct(std::vector<float> v) {
    // unique removes neighbouring equals alone, so the values have to be sorted first.
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
    return v;
}

TEST_F(DrawTest, NineSliceKeepsCornersAndStretchesTheMiddle) {
    // 30x30 picture, insets 5 left, 10 top, 5 right, 10 bottom, stretched to 100x60.
    Scale9Sprite* s = Scale9Sprite::createWithSpriteFrame(SpriteFrame::create(tex.get(), Rect(0, 0, 30, 30)),
                                                          Rect(5, 10, 20, 10));
    s->setContentSize(Size(100, 60));
    s->setAnchorPoint(Vec2::ZERO);
    scene->addChild(s);
    frame();
    ASSERT_EQ(rec.meshes.size(), 1u);
    std::vector<float> xs, ys, us, vs;
    for (const Vertex& v : rec.meshes[0]) {
        xs.push_back(v.x);
        ys.push_back(v.y);
        us.push_back(v.u);
        vs.push_back(v.v);
    }
    // The columns are 5 wide at both ends, so the inner lines fall at 5 and 100 - 5 = 95. The rows
    // give 10 and 60 - 10 = 50 in the same way.
    EXPECT_EQ(distinct(xs), (std::vector<float>{0, 5, 95, 100}));
    EXPECT_EQ(distinct(ys), (std::vector<float>{0, 10, 50, 60}));
    // Texture coordinates stay those of the 30-pixel picture whatever the sprite's size, so the
    // corners keep their scale and the middle takes up the stretch.
    EXPECT_EQ(distinct(us), (std::vector<float>{0, 5.0f / 30, 25.0f / 30, 1}));
    EXPECT_EQ(distinct(vs), (std::vector<float>{0, 10.0f / 30, 20.0f / 30, 1}));
    // Nine patches of two triangles with three indices each.
    EXPECT_EQ(rec.indices[0].size(), 54u);

    // Smaller than its corners: they shrink together rather than overlap.
    rec.meshes.clear();
    s->setContentSize(Size(5, 10));
    frame();
    xs.clear();
    for (const Vertex& v : rec.meshes[0]) xs.push_back(v.x);
    // The corners need 5 + 5 = 10 but have 5, so each shrinks to 2.5. The two inner lines then
    // meet and leave three distinct values instead of four.
    EXPECT_EQ(distinct(xs), (std::vector<float>{0, 2.5f, 5}));
}

TEST_F(DrawTest, RadialProgressCoversItsShareOfTheSprite) {
    ProgressTimer* p = ProgressTimer::create(Sprite::createWithTexture(tex.get()));
    p->setAnchorPoint(Vec2::ZERO);
    scene->addChild(p);
    auto area = [&] {
        rec.meshes.clear();
        rec.indices.clear();
        frame();
        // Nothing at all may be drawn at 0 percent, which counts as no area.
        if (rec.meshes.empty()) return 0.0f;
        float total = 0;
        const auto& v = rec.meshes[0];
        const auto& idx = rec.indices[0];
        for (std::size_t i = 0; i + 2 < idx.size(); i += 3) {
            const Vertex &a = v[idx[i]], &b = v[idx[i + 1]], &c = v[idx[i + 2]];
            // Half the cross product of two edges is a triangle's area. The absolute value makes
            // the winding irrelevant, so both directions can be measured.
            total += std::abs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) / 2;
        }
        return total;
    };
    struct Case {
        float percent;
        bool reverse;
        float share;
    } cases[] = {{0, false, 0}, {12.5f, false, 0.125f}, {50, false, 0.5f}, {75, true, 0.75f}, {100, false, 1}};
    for (const Case& c : cases) {
        p->setPercentage(c.percent);
        p->setReverseDirection(c.reverse);
        // The full sprite is 30 x 30 = 900, so 12.5 percent should cover 112.5.
        EXPECT_NEAR(area(), c.share * 900, 1) << c.percent;
    }
    // Clockwise from 12 o'clock: at 25% the covered quarter is the top-right one.
    p->setReverseDirection(false);
    p->setPercentage(25);
    // Called for its redraw, which leaves the new mesh in the recorder; the area is not used.
    area();
    for (const Vertex& v : rec.meshes[0]) {
        // The centre of the sprite is at 15, 15, so the top-right quarter has no vertex below or
        // left of it.
        EXPECT_GE(v.x, 15 - 1e-3);
        EXPECT_GE(v.y, 15 - 1e-3);
    }
}

TEST_F(DrawTest, FlippedSpritesMirrorTheirTextureNotTheirPlace) {
    Sprite* s = Sprite::createWithTexture(tex.get(), Rect(0, 0, 10, 30));
    s->setAnchorPoint(Vec2::ZERO);
    s->setFlippedX(true);
    scene->addChild(s);
    frame();
    ASSERT_EQ(rec.meshes.size(), 1u);
    const auto& v = rec.meshes[0];  // bl, br, tl, tr
    EXPECT_EQ(v[0].x, 0);
    // The sprite shows the left third of the picture, u from 0 to 10/30. Flipping gives the left
    // corner the right edge's u and the right corner 0, while x stays put.
    EXPECT_FLOAT_EQ(v[0].u, 10.0f / 30);
    EXPECT_FLOAT_EQ(v[1].u, 0);
}

}  // namespace
}  // namespace velmora::engine::test
