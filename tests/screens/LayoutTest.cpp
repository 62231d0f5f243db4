// The picture programs' states on the headless engine with the generated assets: no text larger
// than its box, no two parts of one popup on each other.

#include <fstream>
#include <sstream>

#include "ScreensFixture.h"
#include "platform/engine/Button.h"
#include "platform/engine/Label.h"
#include "tests/LayoutCheck.h"
#include "screens/LoginScene.h"
#include "tests/screens/MenuScenes.h"

using namespace velmora::engine;
using velmora::testing::checkLayout;

namespace {

// Takes a path relative to the source tree and returns the file's bytes unchanged, as binary mode
// translates no line ends. A file that cannot be opened gives an empty string, not an error.
std::string readSource(const std::string& relative) {
    std::ifstream in(std::string(VELMORA_SOURCE_DIR) + "/" + relative, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Puts each fault on an indented line of its own for the failure message; an empty list gives an
// empty string.
std::string lines(const std::vector<std::string>& faults) {
    std::string out;
    for (const auto& f : faults) out += "  " + f + "\n";
    return out;
}

class LayoutTest : public ScreensFixture {
protected:
    // The search paths must be set before the sheets load, because the sheets are named relative
    // to them. The checks then measure the real frames and the real Vietnamese texts.
    void SetUp() override {
        ScreensFixture::SetUp();
        FileUtils::getInstance()->setSearchPaths({std::string(VELMORA_BINARY_DIR) + "/assets",
                                                  std::string(VELMORA_SOURCE_DIR) + "/resources"});
        for (const char* sheet :
             {"imgs/login.plist", "imgs/game.plist", "imgs/buttons.plist", "menu1.plist", "menu2.plist"})
            SpriteFrameCache::getInstance()->addSpriteFramesWithFile(sheet);
        utils->addViLangFromData(readSource("resources/lang/vi.xml"));
    }
};

}  // namespace

TEST(LayoutCheck, FindsTextsRunTogetherAndTextsUnderButtons) {
    auto* root = Node::create();
    // Adds a label of size 20 to the root and leaves it there, so each call's text is checked
    // against those placed before it.
    auto place = [root](const std::string& text, float x, float y) {
        Label* l = Label::createWithSystemFont(text, "Arial", 20);
        l->setPosition(x, y);
        root->addChild(l);
        return l;
    };
    place("Thời gian nhận", 100, 100);
    // One text alone has no faults, so the fault found next comes from the second label, centred
    // only 50 units to the right.
    EXPECT_TRUE(checkLayout(root).empty());
    place("Trạng thái", 150, 100);
    EXPECT_EQ(checkLayout(root), std::vector<std::string>{"\"Thời gian nhận\" overlaps \"Trạng thái\""});

    // Two texts that only touch read as one, as the shop history's headers did.
    auto* touching = Node::create();
    // With the anchor at the left middle, x is the text's left edge. The second label can then
    // start exactly where the first one's width ends.
    Label* first = Label::createWithSystemFont("Thời gian nhận", "Arial", 20);
    first->setAnchorPoint(Vec2::ANCHOR_MIDDLE_LEFT);
    first->setPosition(10, 100);
    touching->addChild(first);
    Label* next = Label::createWithSystemFont("Trạng thái", "Arial", 20);
    next->setAnchorPoint(Vec2::ANCHOR_MIDDLE_LEFT);
    next->setPosition(10 + first->getContentSize().width, 100);
    touching->addChild(next);
    EXPECT_EQ(checkLayout(touching).size(), 1u);
    // A gap of 12 units is enough for the two to read as separate texts.
    next->setPositionX(next->getPositionX() + 12);
    EXPECT_TRUE(checkLayout(touching).empty()) << lines(checkLayout(touching));
    // A text ending in two dots counts as shortened, even where it overlaps nothing.
    next->setString("Thẻ Vinaphone 10..");
    EXPECT_EQ(checkLayout(touching), std::vector<std::string>{"\"Thẻ Vinaphone 10..\" is cut"});

    auto* clean = Node::create();
    Label* last = Label::createWithSystemFont("Thắng lớn nhất: 1.000.000", "Arial", 22);
    last->setPosition(100, 40);
    clean->addChild(last);
    // The words wrap within a width of 90 and so need more than the 30 units of height. The label
    // above has no box and raises no fault.
    Label* boxed = Label::createWithSystemFont("một hai ba bốn năm sáu bảy", "Arial", 22, Size(90, 30));
    boxed->setPosition(400, 300);
    clean->addChild(boxed);
    auto faults = checkLayout(clean);
    ASSERT_EQ(faults.size(), 1u) << lines(faults);
    EXPECT_NE(faults[0].find("tall in a box of 30"), std::string::npos) << faults[0];
    // The button is centred on the same point as the first label and covers it. Its fault adds to
    // the one of the boxed text, hence two.
    auto* button = Button::create("", "", "", TextureResType::LOCAL);
    button->setName("btnhistory");
    button->setContentSize(Size(120, 50));
    button->setPosition(100, 40);
    clean->addChild(button);
    EXPECT_EQ(checkLayout(clean).size(), 2u) << "the line under the button is found";
}

// Each text size the settings offer.
const float kTextScales[] = {1.0f, 1.15f, 1.3f};

// Adding a half before the cast rounds to the nearest percent, so a product just under 115 still
// prints as 115.
std::string textSizeName(float k, bool live = false) {
    std::string name = "text at ";
    name += std::to_string(static_cast<int>(k * 100 + 0.5f));
    name += " %";
    if (live) name += ", chosen live";
    return name;
}

TEST_F(LayoutTest, MenuAndItsPopupsReadCleanAtEveryTextSize) {
    // Each size from the start, then the largest chosen while each popup shows.
    for (int pass = 0; pass <= 3; ++pass) {
        // Passes 0 to 2 build the menu at 1, 1.15 and 1.3. Pass 3 builds it at 1 and switches to
        // 1.3 with each popup already open.
        const bool live = pass == 3;
        const float k = live ? kTextScales[2] : kTextScales[pass];
        SCOPED_TRACE(textSizeName(k, live));
        // Each pass starts from a fresh fixture, so no scene or label of the previous size is left
        // to be measured.
        TearDown();
        SetUp();
        // Set before the scene is built, so that its labels are made at this size from the start.
        Label::setTextScale(live ? 1 : k);
        menu_scenes::sampleState(*utils);
        setZones();
        utils->setCurrentMoneyGroup(0);
        connectClient();
        auto* menu = enterReal<MainScene>();
        menu->onDownloadedPlistTexture(2);
        menu_scenes::play(menu, [&](const std::string& name, Node* part) {
            advance(0.5);
            // The popup has been laid out at size 1 by now; the short advance lets it take up the
            // new size before it is measured.
            if (live) {
                Label::setTextScale(k);
                advance(0.1);
            }
            // A failed assertion leaves only this callback, not the whole test.
            ASSERT_NE(part, nullptr) << name;
            auto faults = checkLayout(part);
            // The cover is checked against the whole root layer and the popup stack, since it lies
            // outside the popup's own nodes.
            for (auto& f : velmora::testing::checkCover(menu->getRootLayer(), menu->getCoverLayer(), menu->getPopupStack()))
                faults.push_back(f);
            EXPECT_TRUE(faults.empty()) << name << ":\n" << lines(faults);
            // The next popup must open at size 1 too, or it would not go through the live change.
            if (live) Label::setTextScale(1);
        });
    }
}

TEST_F(LayoutTest, LoginAndRegistrationFormsReadCleanAtEveryTextSize) {
    for (float k : kTextScales) {
        SCOPED_TRACE(textSizeName(k));
        TearDown();
        SetUp();
        Label::setTextScale(k);
        auto* login = enterReal<LoginScene>();
        login->onDownloadedPlistTexture(2);
        advance(0.5);
        // Both forms belong to one scene, so the panel is switched to the form under test before
        // its layout is checked.
        for (Node* form : {login->getLoginNode(), login->getRegisterNode()}) {
            login->showRegisterPanel(form == login->getRegisterNode());
            advance(0.2);
            // The node sptab hangs from the root layer and not from the form, so it is handed over
            // separately.
            const auto faults = checkLayout(form, 1, login->getRootLayer()->getChildByName("sptab"));
            EXPECT_TRUE(faults.empty()) << form->getName() << ":\n" << lines(faults);
        }
    }
}
