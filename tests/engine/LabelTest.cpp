#include "engine/EngineFixture.h"

namespace velmora::engine::test {
namespace {

using LabelTest = EngineTest;

TEST_F(LabelTest, WidthGrowsWithTextAndCountsMultiByteCharactersAsOne) {
    Label* label = Label::createWithSystemFont("", "Arial", 25);
    // Starts below zero so that the first string passes with any width from zero up.
    float previous = -1;
    // Each step adds one character, some of them several bytes long in UTF-8.
    for (const char* text : {"T", "Ti", "Tiế", "Tiến", "Tiếng", "Tiếng Việt", "Tiếng Việt ₫"}) {
        label->setString(text);
        EXPECT_GT(label->getContentSize().width, previous) << text;
        previous = label->getContentSize().width;
    }
    // Five letters, a space, four letters, a space and the currency sign make 12, although the
    // UTF-8 text is longer in bytes.
    EXPECT_EQ(label->getStringLength(), 12);
    EXPECT_GT(label->getContentSize().height, 20);

    // Same text, bigger font, wider label; an outline adds to both sides.
    Label* big = Label::createWithSystemFont("Tiếng Việt ₫", "Arial", 50);
    EXPECT_GT(big->getContentSize().width, previous * 1.8f);
    Label* outlined = Label::createWithSystemFont("Tiếng Việt ₫", "Arial", 25);
    outlined->enableOutline(Color4B::BLACK, 2);
    EXPECT_NEAR(outlined->getContentSize().width, previous + 4, 1.01);
}

// The text size grows every label at once where it has room, and steps back where it has not:
// a box's height, a button's edges, a neighbour it was clear of, the window's edge.
TEST_F(LabelTest, ALargerTextSizeGrowsLabelsOnlyAsFarAsTheirPlaceAllows) {
    auto* root = Node::create();
    Label* free = Label::createWithSystemFont("Sân Đình", "Arial", 20);
    free->setPosition(300, 300);
    root->addChild(free);
    Label* boxed = Label::createWithSystemFont("một hai ba", "Arial", 20, Size(400, 40));
    boxed->setPosition(300, 200);
    root->addChild(boxed);
    Label* left = Label::createWithSystemFont("Thời gian", "Arial", 20);
    left->setAnchorPoint(Vec2::ANCHOR_MIDDLE_LEFT);
    left->setPosition(20, 100);
    root->addChild(left);
    Label* right = Label::createWithSystemFont("Trạng thái", "Arial", 20);
    right->setAnchorPoint(Vec2::ANCHOR_MIDDLE_LEFT);
    right->setPosition(20 + left->getContentSize().width + 8, 100);
    root->addChild(right);
    auto* button = Button::create("", "", "", TextureResType::LOCAL);
    button->setContentSize(Size(120, 40));
    button->setTitleText("Đồng ý");
    root->addChild(button);
    const float freeWidth = free->getContentSize().width;

    Label::setTextScale(1.3f);
    EXPECT_FLOAT_EQ(free->getDrawnFontSize(), 26);
    EXPECT_GT(free->getContentSize().width, freeWidth * 1.2f);
    EXPECT_FLOAT_EQ(boxed->getDrawnFontSize(), 26) << "room in its box";
    EXPECT_LE(boxed->getLineHeight() * static_cast<float>(boxed->getLines().size()), 40.5f);
    EXPECT_LE(button->getTitleLabel()->getContentSize().width, 120.0f);
    // Two texts 8 apart as designed: the first cannot grow into the second.
    EXPECT_LE(left->getBoundingBox().getMaxX() + 6, right->getBoundingBox().getMinX() + 1);
    EXPECT_LT(left->getDrawnFontSize(), 26);

    // A box too short for two lines keeps its text at the designed size, never smaller.
    Label* tight = Label::createWithSystemFont("một hai ba bốn năm sáu", "Arial", 20, Size(150, 24));
    EXPECT_FLOAT_EQ(tight->getDrawnFontSize(), 20);

    Label::setTextScale(1);
    EXPECT_FLOAT_EQ(free->getDrawnFontSize(), 20);
    EXPECT_FLOAT_EQ(free->getContentSize().width, freeWidth) << "back to the designed size exactly";
}

TEST_F(LabelTest, DimensionsWrapAtSpacesAndAlignLines) {
    Label* one = Label::createWithSystemFont("chắn chắn chắn chắn", "Arial", 20);
    const float lineWidth = one->getContentSize().width;
    // Two of the four words need a little under half of the full width and three need about three
    // quarters, so a box of 0.6 holds exactly two per line. The height of 0 leaves the label free
    // to grow downwards.
    Label* wrapped = Label::createWithSystemFont("chắn chắn chắn chắn", "Arial", 20, Size(lineWidth * 0.6f, 0),
                                                 TextHAlignment::RIGHT);
    ASSERT_EQ(wrapped->getLines().size(), 2u);
    EXPECT_EQ(wrapped->getLines()[0].text, "chắn chắn");
    EXPECT_EQ(wrapped->getContentSize().width, lineWidth * 0.6f);
    EXPECT_NEAR(wrapped->getContentSize().height, 2 * one->getContentSize().height, 0.01);
    const auto& l = wrapped->getLines()[1];
    EXPECT_NEAR(l.x + l.width, wrapped->getContentSize().width, 0.01);  // right-aligned
    // Line positions count up from the bottom edge, so the last line sits at 0.
    EXPECT_EQ(l.y, 0);

    // A word wider than the box breaks between characters, never inside one.
    Label* narrow = Label::createWithSystemFont("ĐĐĐĐĐĐ", "Arial", 20, Size(30, 0));
    ASSERT_GT(narrow->getLines().size(), 1u);
    for (const auto& line : narrow->getLines()) EXPECT_EQ(line.text.find_first_not_of("Đ"), std::string::npos);
}

TEST_F(LabelTest, TrueTypeFontsComeThroughTheSearchPathsAndMissingOnesFallBack) {
    std::filesystem::create_directories(dir / "fonts");
    // The copy has the same glyphs as the fallback font, which is why the label with the missing
    // file must end up exactly as large as this one.
    std::filesystem::copy_file(font::systemFontPath(), dir / "fonts" / "arial.ttf");
    Label* ttf = Label::createWithTTF("Velmora", "fonts/arial.ttf", 30);
    EXPECT_EQ(ttf->getFontFilePath(), (dir / "fonts" / "arial.ttf").string());
    Label* missing = Label::createWithTTF("Velmora", "fonts/none.ttf", 30);
    EXPECT_EQ(missing->getFontFilePath(), font::systemFontPath());
    EXPECT_EQ(missing->getContentSize(), ttf->getContentSize());
}

}  // namespace
}  // namespace velmora::engine::test
