/*
 * Measures labels made from strings and compares their sizes, line breaks and font paths. Widths
 * are mostly judged against another label's width instead of fixed pixel counts, because they
 * depend on the font file that gets loaded. Text, wrapping and outline are checked through the
 * size the label reports straight after the change, with no frame run in between.
 */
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
