/*
 * Follows resources from bytes on disk to something that can be drawn: property lists become value
 * maps, sprite sheets become frames with texture coordinates, and pictures become textures held
 * under a key. The tests write their inputs into the scratch folder and mostly ask for them by
 * relative path, so file lookup is exercised along with parsing. SpriteFrameCache sits on top of
 * the other two steps, since a sheet's plist names the picture that its frames map into. Bad input
 * has to come back as a false or null result, with a message where the call offers one. Background
 * loads need a fixed order: wait for the loads, then run a frame, because callbacks are delivered
 * in the frame.
 */
#include "engine/EngineFixture.h"

#include <SDL.h>
#include <SDL_image.h>

#include <thread>

namespace velmora::engine::test {
namespace {

using ResourceTest = EngineTest;

// One entry of each kind the reader must handle, including an escaped ampersand, a negative
// integer and a dictionary inside a dictionary. A key added at the top level changes the count of
// six checked at the end of the test below.
const char* kPlist = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0">
<dict>
  <key>name</key><string>Chắn &amp; bạn</string>
  <key>count</key><integer>-42</integer>
  <key>ratio</key><real>0.25</real>
  <key>on</key><true/>
  <key>list</key><array><string>a</string><integer>2</integer></array>
  <key>nested</key><dict><key>off</key><false/></dict>
</dict>
</plist>)";

TEST_F(ResourceTest, PropertyListReadsEveryValueKind) {
    PlistResult r = readPlist(kPlist);
    ASSERT_TRUE(r.ok()) << r.error;
    const ValueMap& d = r.dictionary;
    EXPECT_EQ(d.at("name").asString(), "Chắn & bạn");
    EXPECT_EQ(d.at("count").asInt(), -42);
    EXPECT_DOUBLE_EQ(d.at("ratio").asDouble(), 0.25);
    EXPECT_TRUE(d.at("on").asBool());
    ASSERT_EQ(d.at("list").asValueVector().size(), 2u);
    EXPECT_EQ(d.at("list").asValueVector()[1].asInt(), 2);
    EXPECT_FALSE(d.at("nested").asValueMap().at("off").asBool());

    // The same text read through a file lookup. Six counts the top-level keys name, count, ratio,
    // on, list and nested; the key off belongs to the inner dictionary.
    writeFile("lang/vi.xml", kPlist);
    EXPECT_EQ(FileUtils::getInstance()->getValueMapFromFile("lang/vi.xml").size(), 6u);
}

TEST_F(ResourceTest, MalformedPropertyListsSayWhatAndWhere) {
    struct Case {
        const char* text;
        const char* mentions;
    } cases[] = {
        {"<plist><dict>\n<key>a</key><string>x</string>\n<key>b</key><string>y</dict></plist>", "line 3"},
        {"<plist><dict><key>a</key></dict></plist>", "no value"},
        {"<plist><dict>\n<key>n</key><integer>12abc</integer></dict></plist>", "line 2"},
        {"<plist><dict><string>loose</string></dict></plist>", "expected <key>"},
        {"<plist><array/></plist>", "root <dict>"},
        {"", "line"},
    };
    for (const Case& c : cases) {
        PlistResult r = readPlist(c.text);
        EXPECT_FALSE(r.ok()) << c.text;
        EXPECT_NE(r.error.find(c.mentions), std::string::npos) << "error: " << r.error;
        EXPECT_TRUE(r.dictionary.empty());
    }
    // Hostile sheets from the content server: nested 200 000 deep, or too large.
    std::string deep = "<plist><dict><key>k</key>";
    for (int i = 0; i < 200000; ++i) deep += "<array>";
    for (int i = 0; i < 200000; ++i) deep += "</array>";
    // The nesting has to end in an ordinary error. A parser that recursed once per level without a
    // limit could run out of stack here.
    PlistResult tooDeep = readPlist(deep + "</dict></plist>");
    EXPECT_NE(tooDeep.error.find("nested deeper"), std::string::npos) << tooDeep.error.substr(0, 200);
    std::string nested32 = "<plist><dict><key>k</key>";
    // Counting starts at 1 because the root dictionary takes the first level: a limit of 32 leaves
    // room for 31 arrays inside it. This pins the boundary as inclusive.
    for (int i = 1; i < kMaxPlistDepth; ++i) nested32 += "<array>";
    for (int i = 1; i < kMaxPlistDepth; ++i) nested32 += "</array>";
    EXPECT_TRUE(readPlist(nested32 + "</dict></plist>").ok()) << "as deep as the limit is fine";
    std::string huge = "<plist><dict><key>k</key><string>" + std::string(kMaxPlistBytes, 'x') + "</string></dict></plist>";
    // The string value alone fills the whole byte limit, so the tags around it push the text over.
    EXPECT_NE(readPlist(huge).error.find("larger than"), std::string::npos);

    writeFile("bad.plist", "<plist><dict><key>a</key>");
    // A parse error knows a line but not a file; the file variant must add the name so that the
    // message can be traced to its source.
    PlistResult fromFile = readPlistFile("bad.plist");
    EXPECT_NE(fromFile.error.find("bad.plist"), std::string::npos) << fromFile.error;
}

// Wraps frame entries in a complete sheet. The picture is named without a folder, so a plist in
// imgs/ relies on the loader looking for sheet.png next to it.
std::string sheet(const std::string& frames) {
    return "<plist><dict><key>frames</key><dict>" + frames +
           "</dict><key>metadata</key><dict><key>format</key><integer>2</integer>"
           "<key>textureFileName</key><string>sheet.png</string></dict></dict></plist>";
}

// Frame a is trimmed and upright, frame b is untrimmed but stored rotated, so each covers one half
// of the corner arithmetic.
TEST_F(ResourceTest, SpriteSheetFramesCarryTrimRotationAndSourceSize) {
    writePng("imgs/sheet.png", 64, 32);
    writeFile("imgs/sheet.plist", sheet(
        "<key>a.png</key><dict><key>frame</key><string>{{0,0},{16,8}}</string>"
        "<key>offset</key><string>{1,-1}</string><key>rotated</key><false/>"
        "<key>sourceSize</key><string>{20,12}</string></dict>"
        "<key>b.png</key><dict><key>frame</key><string>{{16,0},{10,20}}</string>"
        "<key>offset</key><string>{0,0}</string><key>rotated</key><true/>"
        "<key>sourceSize</key><string>{10,20}</string></dict>"));
    auto* cache = SpriteFrameCache::getInstance();
    ASSERT_TRUE(cache->addSpriteFramesWithFile("imgs/sheet.plist")) << cache->lastError();
    EXPECT_TRUE(cache->isSpriteFramesWithFileLoaded("imgs/sheet.plist"));

    Sprite* a = Sprite::createWithSpriteFrameName("a.png");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->getContentSize(), Size(20, 12));
    Vertex v[4];
    // Vertex 0 is the bottom-left corner and vertex 3 the top-right. Centring leaves margins of
    // (20-16)/2 = 2 and (12-8)/2 = 2, and the offset turns them into 2+1 = 3 and 2-1 = 1.
    a->quadVertices(DrawContext{}, v);
    // Trimmed 16x8 centred in 20x12, then moved by the offset (1,-1).
    EXPECT_EQ(Vec2(v[0].x, v[0].y), Vec2(3, 1));
    // The opposite corner is the first plus the trimmed size: 3+16 = 19 and 1+8 = 9.
    EXPECT_EQ(Vec2(v[3].x, v[3].y), Vec2(19, 9));
    EXPECT_FLOAT_EQ(v[3].u, 16.0f / 64);  // top-right of the region
    // v counts down from the top of the picture, so the upper edge of a region at y = 0 is 0.
    EXPECT_FLOAT_EQ(v[3].v, 0);

    Sprite* b = Sprite::createWithSpriteFrameName("b.png");
    ASSERT_NE(b, nullptr);
    // The plist gives the size of the upright picture, 10x20, even though it occupies 20x10 in the
    // sheet. Its u range therefore runs from 16 to 16+20 = 36.
    EXPECT_EQ(b->getContentSize(), Size(10, 20));
    b->quadVertices(DrawContext{}, v);
    // Stored turned clockwise in a 20x10 region at (16,0): the picture's top-left is the region's top-right.
    EXPECT_FLOAT_EQ(v[2].u, 36.0f / 64);
    EXPECT_FLOAT_EQ(v[2].v, 0);
    EXPECT_FLOAT_EQ(v[0].u, 16.0f / 64);  // bottom-left -> region's top-left
    EXPECT_FLOAT_EQ(v[0].v, 0);
    // The picture's top-right corner is the region's bottom-right, ten pixels down a sheet 32
    // high.
    EXPECT_FLOAT_EQ(v[3].v, 10.0f / 32);

    EXPECT_EQ(Sprite::createWithSpriteFrameName("missing.png"), nullptr);

    // The entry lacks its frame rectangle. The load must fail as a whole, name the entry at fault
    // and leave no half-made frame behind to be found by name.
    writeFile("imgs/broken.plist", sheet("<key>c.png</key><dict><key>offset</key><string>{0,0}</string></dict>"));
    EXPECT_FALSE(cache->addSpriteFramesWithFile("imgs/broken.plist", "imgs/sheet.png"));
    EXPECT_NE(cache->lastError().find("c.png"), std::string::npos) << cache->lastError();
    EXPECT_EQ(cache->getSpriteFrameByName("c.png"), nullptr);
}

// A screen showing pictures at twice the pixels reads a sheet's "@2x" picture where there is one:
// the frames keep their units and map into the denser pixels; without one, the plain picture.
TEST_F(ResourceTest, ADenseScreenReadsTheDenserPictureUnderThePlainName) {
    writePng("imgs/sheet.png", 64, 32);
    writePng("imgs/sheet@2x.png", 128, 64);
    writePng("imgs/alone.png", 10, 10);
    writeFile("imgs/sheet.plist", sheet(
        "<key>a.png</key><dict><key>frame</key><string>{{16,8},{16,8}}</string>"
        "<key>offset</key><string>{0,0}</string><key>rotated</key><false/>"
        "<key>sourceSize</key><string>{16,8}</string></dict>"));
    auto* cache = TextureCache::getInstance();
    // The density is in force before the sheet is read, so the lookup of sheet.png ends at the
    // 128x64 picture, which still measures 64x32 units at two pixels per unit.
    cache->setArtDensity(2);
    ASSERT_TRUE(SpriteFrameCache::getInstance()->addSpriteFramesWithFile("imgs/sheet.plist"));
    Sprite* a = Sprite::createWithSpriteFrameName("a.png");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->getTexture()->getPixelsWide(), 128);
    EXPECT_EQ(a->getTexture()->getContentSize(), Size(64, 32)) << "in units, as the plain picture";
    EXPECT_EQ(a->getContentSize(), Size(16, 8));
    Vertex v[4];
    a->quadVertices(DrawContext{}, v);
    // The frame spans x = 16 to 32 of 64 units, which is pixels 32 to 64 of 128: the same 0.25 and
    // 0.5 either way.
    EXPECT_FLOAT_EQ(v[0].u, 16.0f / 64);  // the same share of the denser picture
    EXPECT_FLOAT_EQ(v[3].u, 32.0f / 64);
    EXPECT_EQ(cache->getTextureForKey("imgs/sheet.png"), a->getTexture()) << "filed under the plain name";

    Texture2D* alone = nullptr;
    cache->addImageAsync("imgs/alone.png", [&](Texture2D* t) { alone = t; });
    cache->waitForAsyncLoads();
    frame();
    ASSERT_NE(alone, nullptr);
    EXPECT_EQ(alone->getDensity(), 1.0f) << "no denser one: the plain picture";
    EXPECT_EQ(alone->getContentSize(), Size(10, 10));
    // Two sample points only: a slight enlargement stays with the plain pictures and a full
    // doubling takes the denser ones. Where the switch falls between them is not pinned here.
    EXPECT_EQ(TextureCache::artDensityFor(1.14f), 1);  // 1280x720
    EXPECT_EQ(TextureCache::artDensityFor(2.0f), 2);   // a 2x screen
}

// The PNG with other dimensions written in its header.
std::vector<std::uint8_t> withSize(std::vector<std::uint8_t> png, std::uint32_t w, std::uint32_t h) {
    // A PNG stores width at bytes 16 to 19 and height at 20 to 23, highest byte first, so 60000
    // becomes 00 00 EA 60. The input must hold at least 24 bytes; it is taken by value, so the
    // caller's copy stays intact.
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = static_cast<std::uint8_t>(w >> (24 - 8 * i));
        png[20 + i] = static_cast<std::uint8_t>(h >> (24 - 8 * i));
    }
    return png;
}

// Width and height differ in both samples, so a reader that swapped them would fail.
TEST_F(ResourceTest, ImagesKnowTheirSizeFromTheHeaderAndRejectOtherBytes) {
    writePng("p.png", 37, 21);
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 45, 13, 32, SDL_PIXELFORMAT_RGBA32);
    IMG_SaveJPG(s, (dir / "j.jpg").string().c_str(), 90);
    SDL_FreeSurface(s);

    struct Case {
        const char* file;
        int w, h;
        Image::Format format;
    } cases[] = {{"p.png", 37, 21, Image::Format::PNG}, {"j.jpg", 45, 13, Image::Format::JPEG}};
    for (const Case& c : cases) {
        Image img;
        ASSERT_TRUE(img.initWithImageFile(c.file)) << img.error();
        EXPECT_EQ(img.getWidth(), c.w);
        EXPECT_EQ(img.getHeight(), c.h);
        EXPECT_EQ(img.getFormat(), c.format);
        // Decoding yields four bytes per pixel whatever the file format: 37 x 21 x 4 = 3108 for
        // the PNG.
        EXPECT_EQ(img.decodeRGBA().size(), static_cast<std::size_t>(c.w * c.h * 4));
    }
    auto png = FileUtils::getInstance()->getDataFromFile("p.png");
    // The 20-byte cut ends after the width and before the height. The 60000-square header would
    // ask for 14.4 billion bytes of pixels, so the refusal is expected at initialisation, before
    // any decoding.
    std::vector<std::vector<std::uint8_t>> bad = {
        {}, {'G', 'I', 'F', '8', '9', 'a'}, std::vector<std::uint8_t>(png.begin(), png.begin() + 20),
        {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x40},  // JPEG segment running past the end
        withSize(png, Image::kMaxSide + 1, 16), withSize(png, 60000, 60000)};  // headers claiming huge pictures
    for (const auto& bytes : bad) {
        Image img;
        EXPECT_FALSE(img.initWithImageData(bytes));
        EXPECT_FALSE(img.error().empty());
    }
}

TEST_F(ResourceTest, TextureCacheLoadsInTheBackgroundAndCompletesInAFrame) {
    writePng("imgs/game.png", 8, 4);
    auto* cache = TextureCache::getInstance();
    const auto mainThread = std::this_thread::get_id();
    // Set before the load is requested, because the finished texture is expected to carry this
    // format.
    Texture2D::setDefaultAlphaPixelFormat(PixelFormat::RGBA4444);
    std::vector<Texture2D*> got;
    bool onMain = true;
    // The callbacks write to locals by reference and without a lock. That holds because they run
    // on the test's own thread, inside frame(), while those locals are alive.
    cache->addImageAsync("imgs/game.png", [&](Texture2D* t) {
        got.push_back(t);
        onMain = onMain && std::this_thread::get_id() == mainThread;
    });
    // A load that fails still calls back, with null, so a caller waiting for an answer gets one.
    cache->addImageAsync("imgs/missing.png", [&](Texture2D* t) { got.push_back(t); });
    cache->waitForAsyncLoads();
    EXPECT_TRUE(got.empty());  // nothing before a frame runs
    frame();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(onMain);
    // The two loads may finish in either order, so the test takes whichever result is not null and
    // then checks that the other one is.
    Texture2D* loaded = got[0] ? got[0] : got[1];
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(got[0] == nullptr || got[1] == nullptr);
    EXPECT_EQ(loaded->getPixelsWide(), 8);
    EXPECT_EQ(loaded->getPixelFormat(), PixelFormat::RGBA4444);
    // A later synchronous request returns the very same texture, which shows that the background
    // load filed it in the cache.
    EXPECT_EQ(cache->addImage("imgs/game.png"), loaded);

    // Downloaded bytes filed under a key.
    Image img;
    ASSERT_TRUE(img.initWithImageData(FileUtils::getInstance()->getDataFromFile("imgs/game.png")));
    // No file has this name; the later Sprite::create can succeed only by finding the key in the
    // cache.
    Texture2D* keyed = cache->addImage(img, "avatar_7.png");
    EXPECT_EQ(cache->getTextureForKey("avatar_7.png"), keyed);
    Sprite* s = Sprite::create("avatar_7.png");  // by its key, as if it were a file
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->getTexture(), keyed);
    EXPECT_EQ(s->getContentSize(), Size(8, 4));

    // A reset while a load is queued drops its callback.
    bool late = false;
    cache->addImageAsync("imgs/game.png", [&](Texture2D*) { late = true; });
    resetEngine();
    Director::getInstance()->runWithScene(Scene::create());
    // Callbacks arrive in frames, so running two under a new scene gives one that survived the
    // reset its chance to show.
    frames(2);
    EXPECT_FALSE(late);
}

}  // namespace
}  // namespace velmora::engine::test
