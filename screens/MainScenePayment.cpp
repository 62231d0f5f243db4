// The main menu's money popups: top-up (scratch card, SMS, store), the shop with its order
// history, and the gift code. The server decides every credit and exchange; these send the
// player's input and show the answers.

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "frame/FrameArt.h"
#include "net/SFSRequest.h"
#include "platform/engine/Scale9Sprite.h"
#include "screens/MainScene.h"
#include "screens/ScreenWidgets.h"
#include "services/Tracker.h"
#include "services/Utils.h"

using namespace velmora::engine;

namespace {

using screens::child;

Utils& utils() { return Utils::getSingleton(); }
SFSRequest& requests() { return SFSRequest::getSingleton(); }
std::string text(const std::string& key) { return utils().getStringForKey(key); }

// Both popups keep their page buttons down the left and their pages on the right.
constexpr float kPageX = -310;
constexpr float kPageTopY = 160;
constexpr float kPageStep = 70;
// Page buttons are centred at -310 and 215 wide, so they end at -202.5; the page area starts just
// to the right of that.
constexpr float kAreaLeft = -190;
constexpr float kAreaWidth = 600;
// Tags carry the page number in the top-up popup: page nodes are 100 to 102, their buttons 10 to
// 12, and the popup's own tag is the open page. The shop does the same with its lists at 10 to 12
// and its buttons at 20 to 22.
constexpr int kPageNodeTag = 100;
// Three store cards fill the page's width.
constexpr float kStoreStep = kAreaWidth / 3;
constexpr int kPageButtonTag = 10;
constexpr int kShopTabTag = 20;
constexpr Color3B kCyan{0, 255, 255};
constexpr Color3B kProviderIdle{120, 120, 120};
// Shop cards: four columns, one per card type.
constexpr float kShopColumnStep = 154;
constexpr float kShopRowStep = 150;
constexpr float kShopItemScale = 0.74f;
// The position in this array is the column on the card tab, so type 4 goes into column 2. Type 2
// is missing because those items fill the goods tab.
constexpr int16_t kCardTypes[] = {1, 3, 4, 5};
// Order history: each column's centre and width in the list; the cancel mark follows the status.
struct Column {
    float centre, width;
};
constexpr float kOrderListWidth = kAreaWidth + 30;
// The columns end at 505 + 45 = 550 of the list's 630. The rest is for the cancel button, centred
// at 588 and 70 wide, which ends at 623.
constexpr Column kOrderColumns[] = {{28, 56}, {140, 164}, {282, 116}, {400, 116}, {505, 90}};

Label* label(const std::string& s, const std::string& font, float size) {
    return Label::createWithTTF(s, font, size);
}

// "%s" placeholders filled in order; the values are shown as they are, never read as formats.
std::string fill(std::string format, const std::vector<std::string>& values) {
    // The search goes on after the inserted value, so a "%s" inside a value is left as text: "%s:
    // %s" with "a%s" and "5" gives "a%s: 5". Values beyond the last placeholder are dropped, and
    // placeholders beyond the last value stay in the text.
    std::size_t at = 0;
    for (const std::string& v : values) {
        at = format.find("%s", at);
        if (at == std::string::npos) break;
        format.replace(at, 2, v);
        at += v.size();
    }
    return format;
}

// A "body number" SMS syntax split at its last space.
std::pair<std::string, std::string> splitSms(const std::string& syntax) {
    // "NAP uid 1234" becomes the body "NAP uid" and the number "1234". Without a space the whole
    // string is the body and the number stays empty.
    const auto space = syntax.rfind(' ');
    if (space == std::string::npos) return {syntax, ""};
    return {syntax.substr(0, space), syntax.substr(space + 1)};
}

// Status 0 counts as 1 and anything above 5 as 5.
int clampStatus(int status) { return std::clamp(status, 1, 5); }
// Indexed by status - 1, so a status must pass through clampStatus first. A raw 0 becomes 1 and
// reads the first key; a 9 becomes 5 and reads the last.
const char* const kStatusKeys[] = {"dat_hang", "xac_nhan", "hoan_tat", "huy", "hoan_tra"};

}  // namespace

// ---- Shared page buttons -------------------------------------------------------------------------------

Button* MainScene::addPageButton(Node* parent, const std::string& key, float y, bool selected) {
    // Used by the top-up popup and the shop, which set tag, name and listener on the button they
    // get back. The light frame is for the page a popup opens on; a page chosen later is marked by
    // a yellow title.
    Button* b = screens::button(selected ? "btn_light.png" : "empty.png");
    b->setScale9Enabled(true);
    b->setContentSize(Size(215, 50));
    b->setTitleFontName("fonts/aristote.ttf");
    b->setTitleFontSize(30);
    b->setTitleText(text(key));
    b->setTitleColor(selected ? Color3B::BLACK : Color3B::WHITE);
    b->setPosition(Vec2(kPageX, y));
    parent->addChild(b, 3);
    return b;
}

// Null is accepted because the callers pass the result of a lookup by tag. With no top-up page
// open the tag sought is 10 - 1 = 9, which no page button has.
void MainScene::unselectPageButton(Button* b) {
    if (!b) return;
    screens::setButtonFrames(b, "empty.png", "");
    b->setTitleColor(Color3B::WHITE);
}

// ---- Top-up popup ------------------------------------------------------------------------------------------

void MainScene::initPopupCharge() {
    // Built once from the configuration of that moment; providers_ is a copy, and its index i
    // belongs to the button named "btn" plus i + 1. The pages share the provider strip and the
    // money choice, which showChargePage adjusts. If createPopup gives nothing, the next opening
    // tries again.
    const DynamicConfig& config = utils().dynamicConfig;
    providers_ = config.cashValues;
    Node* popup = createPopup("title_naptien.png", true, true);
    if (!popup) return;
    topUpPopup_ = popup;
    popup->setName("popupcharge");
    Sprite* frame = screens::sprite("white.png");
    frame->setName("spframe");
    frame->setColor(Color3B::BLACK);
    frame->setOpacity(120);
    const Size fs = frame->getContentSize();
    if (fs.width > 0 && fs.height > 0) frame->setScale(810 / fs.width, 466 / fs.height);
    frame->setPosition(0, -20);
    popup->addChild(frame, 1);
    // The title banner hangs over the frame's top edge and stays whole above it.
    if (Node* title = popup->getChildByName("sptitle")) title->setLocalZOrder(4);

    // Page buttons; a page without its configuration is left out and the rest close up.
    const bool offered[] = {!config.isCard.empty(), !config.isSms.empty(), !config.isInApp.empty()};
    const char* const keys[] = {"nap_the", "nap_sms", "nap_iap"};
    const char* const names[] = {"btnnapthe", "btnnapsms", "btnnapiap"};
    int first = -1;
    float y = kPageTopY;
    // Say card and store are offered but not SMS: the card button stands at 160, the SMS button is
    // made at 90 but hidden and leaves y alone, and the store button takes 90. first becomes 0, so
    // the popup opens on the card page.
    for (int page = 0; page < 3; ++page) {
        if (offered[page] && first < 0) first = page;
        Button* b = addPageButton(popup, keys[page], y, offered[page] && first == page);
        b->setTag(kPageButtonTag + page);
        b->setName(names[page]);
        b->setVisible(offered[page]);
        if (offered[page]) y -= kPageStep;
        addTouchEventListener(b, [this, page] { selectChargePage(page); });
    }

    // Providers.
    auto* strip = ScrollView::create();
    strip->setName("scrollprovider");
    strip->setDirection(ScrollView::Direction::HORIZONTAL);
    strip->setContentSize(Size(kAreaWidth, 120));
    strip->setPosition(Vec2(kAreaLeft, 90));
    strip->setInnerContainerSize(
        Size(std::max(kAreaWidth, 80 + 170.f * static_cast<float>(providers_.size())), 120));
    popup->addChild(strip, 2);
    for (std::size_t i = 0; i < providers_.size(); ++i) {
        Button* b = screens::button(providers_[i] + ".png");
        b->setName("btn" + std::to_string(i + 1));
        // Tag 1 marks the chosen provider and 0 the rest; selectedProviderIndex has no other
        // record to read.
        b->setTag(i == 0 ? 1 : 0);
        b->setColor(i == 0 ? Color3B::WHITE : kProviderIdle);
        b->setTitleColor(i == 0 ? Color3B::WHITE : kProviderIdle);
        b->setPosition(Vec2(80 + 170.f * static_cast<float>(i), 60));
        strip->addChild(b);
        const auto index = static_cast<int32_t>(i);
        addTouchEventListener(b, [this, index] { selectProvider(index); });
    }

    // Money type.
    // Money type: a captioned row of the page, well clear of the page buttons on the left.
    Node* money = Node::create();
    money->setName("nodemoneytype");
    money->setPosition(kAreaLeft, 45);
    popup->addChild(money, 2);
    Label* creditCaption = label(text("nhan_bang"), "fonts/aurora.ttf", 24);
    creditCaption->setName("lbmoneytype");
    creditCaption->setAnchorPoint(Vec2::ANCHOR_MIDDLE_LEFT);
    creditCaption->setPosition(10, 0);
    money->addChild(creditCaption);
    // Caption and choice together as wide as the rate table under them.
    moneyChoice_ = makeChoiceBar({text("quan"), text("xu")}, {"btnquan", "btnxu"}, Size(80, 44), 24, 0,
                                 [this](int index) { setTopUpToGold(index == 0); });
    moneyChoice_->setName("choicemoney");
    moneyChoice_->setPosition(Vec2(creditCaption->getContentSize().width + 108, 0));
    money->addChild(moneyChoice_);

    const char* const pageNames[] = {"nodecard", "nodesms", "nodestore"};
    for (int page = 0; page < 3; ++page) {
        Node* node = Node::create();
        node->setName(pageNames[page]);
        node->setTag(kPageNodeTag + page);
        node->setVisible(false);
        popup->addChild(node, 2);
    }
    buildCardPage(popup->getChildByTag(kPageNodeTag));
    buildSmsPage(popup->getChildByTag(kPageNodeTag + 1));
    buildStorePage(popup->getChildByTag(kPageNodeTag + 2));

    // The popup opens on the first page it offers; with none it shows only its frame.
    popup->setTag(-1);
    // The tag of -1 means no open page and stays when nothing is offered; the strip and the money
    // row are then hidden as well.
    if (first >= 0) {
        popup->setTag(first);
        popup->getChildByTag(kPageNodeTag + first)->setVisible(true);
        showChargePage(first);
    } else {
        strip->setVisible(false);
        money->setVisible(false);
    }
    updateChargeRateCard(true);
    autoScaleNode(popup);
}

// On the left a table of rates, filled later by updateChargeRateCard; on the right value, serial,
// code and submit. The value menu is made last, hidden, with the page's highest order so that it
// covers both.
void MainScene::buildCardPage(Node* page) {
    const DynamicConfig& config = utils().dynamicConfig;
    // Rate table.
    auto* info = Node::create();
    info->setName("nodecardinfo");
    info->setPosition(kAreaLeft + 150, -115);
    page->addChild(info);
    auto* box = Scale9Sprite::createWithSpriteFrameName("box.png");
    if (!box) box = Scale9Sprite::create();
    box->setContentSize(Size(300, 175));
    info->addChild(box);
    auto* rates = ScrollView::create();
    rates->setName("scrollinfo");
    rates->setDirection(ScrollView::Direction::VERTICAL);
    rates->setContentSize(Size(290, 160));
    rates->setPosition(Vec2(-145, -80));
    rates->setInnerContainerSize(Size(290, std::max(160.f, 25.f * kCardValues.size())));
    info->addChild(rates, 1);
    const float top = rates->getInnerContainerSize().height - 20;
    for (std::size_t i = 0; i < kCardValues.size(); ++i) {
        const int32_t v = kCardValues[i];
        const float y = top - 25.f * static_cast<float>(i);
        Label* left = label(text("the") + " " + std::to_string(v) + "k = ", "fonts/aurora.ttf", 22);
        left->setName("lbcard" + std::to_string(v));
        left->setAnchorPoint(Vec2::ANCHOR_MIDDLE_RIGHT);
        left->setPosition(150, y);
        rates->addChild(left);
        Label* right = label("", "fonts/aurora.ttf", 22);
        // The card value is part of the name, by which updateChargeRateCard finds the label. The
        // left label ends at 150 and this one starts at 155, so the equals signs line up.
        right->setName("lbrate" + std::to_string(v));
        right->setAnchorPoint(Vec2::ANCHOR_MIDDLE_LEFT);
        right->setPosition(155, y);
        rates->addChild(right);
    }

    // Value, serial, code and submit down the right.
    const float x = 250;
    valueButton_ = screens::button("money_bg.png");
    valueButton_->setName("btnmenhgia");
    valueButton_->setScale9Enabled(true);
    valueButton_->setContentSize(Size(255, 55));
    valueButton_->setTitleFontName("fonts/arialbd.ttf");
    valueButton_->setTitleFontSize(20);
    valueButton_->setTitleColor(Color3B::YELLOW);
    // The title is also the store of the chosen value: submitCard reads it back through
    // cardValueOfTitle. The leading space matters, as the placeholder is recognised by its "M" at
    // position 1.
    valueButton_->setTitleText(" " + text("menh_gia"));
    valueButton_->setPosition(Vec2(x, -5));
    page->addChild(valueButton_, 1);
    addTouchEventListener(valueButton_, [this] { showMenuMenhGia(); });

    // Serial and code boxes differ in caption, name and height alone; the caption is set 37 above
    // its box. Numeric input matches the provider chosen at the start, and selectProvider switches
    // it for others.
    auto addBox = [&](const std::string& key, const std::string& name, float y) {
        Label* caption = label(text(key), "fonts/aurora.ttf", 26);
        caption->setPosition(x, y + 37);
        page->addChild(caption, 1);
        EditBox* b = screens::editBox(255, 45, "box.png");
        b->setName(name);
        b->setPosition(Vec2(x, y));
        b->setFont("Arial", 30);
        b->setFontColor(Color3B::WHITE);
        b->setMaxLength(24);
        b->setInputMode(EditBox::InputMode::NUMERIC);
        b->setInputFlag(EditBox::InputFlag::SENSITIVE);
        b->setReturnType(EditBox::KeyboardReturnType::DONE);
        b->setDelegate(this);
        page->addChild(b, 1);
        return b;
    };
    serialBox_ = addBox("so_seri", "tfserial", -88);
    codeBox_ = addBox("ma_the", "tfcode", -163);
    Button* submit = screens::button("btn_nap.png", "btn_nap_clicked.png");
    submit->setName("btnnap");
    // Inside the frame, whose lower edge is at -253.
    submit->setPosition(Vec2(x, -220));
    submit->setScale(0.8f);
    page->addChild(submit, 1);
    addTouchEventListener(submit, [this] { submitCard(); });

    // The value menu drops over the page in two columns.
    valueMenu_ = Node::create();
    valueMenu_->setName("nodeCardInfoMenhGia");
    valueMenu_->setVisible(false);
    page->addChild(valueMenu_, 5);
    const std::size_t rows = (config.isCard.size() + 1) / 2;
    // Opaque, so that the rates and boxes under it never show through the choices.
    const Size menuSize(540, 20 + 55.f * static_cast<float>(rows));
    Sprite* solid = screens::sprite("white.png");
    solid->setName("spmenubg");
    solid->setColor(Color3B(28, 16, 12));
    const Size ws = solid->getContentSize();
    if (ws.width > 0 && ws.height > 0) solid->setScale(menuSize.width / ws.width, menuSize.height / ws.height);
    solid->setAnchorPoint(Vec2::ANCHOR_MIDDLE_TOP);
    solid->setPosition(110, -40);
    valueMenu_->addChild(solid);
    auto* shade = Scale9Sprite::createWithSpriteFrameName("box.png");
    if (!shade) shade = Scale9Sprite::create();
    shade->setContentSize(menuSize);
    shade->setAnchorPoint(Vec2::ANCHOR_MIDDLE_TOP);
    shade->setPosition(110, -40);
    valueMenu_->addChild(shade);
    for (std::size_t i = 0; i < config.isCard.size(); ++i) {
        Button* choice = screens::button("money_bg.png");
        choice->setName("btnvalue" + std::to_string(i));
        choice->setScale9Enabled(true);
        choice->setContentSize(Size(255, 50));
        choice->setTitleFontName("fonts/arialbd.ttf");
        choice->setTitleFontSize(20);
        choice->setTitleColor(Color3B::YELLOW);
        choice->setTitleText(std::string(" ").append(text(config.isCard[i])));
        // Even choices go left and odd ones right, two to a row: choice 3 has i / 2 = 1 and lies
        // at 240, -130.
        choice->setPosition(Vec2(i % 2 == 0 ? -20 : 240, -75 - 55.f * static_cast<float>(i / 2)));
        valueMenu_->addChild(choice, 1);
        // Copying the title is the whole selection; the leading space comes along, and strtol
        // later skips it.
        addTouchEventListener(choice, [this, choice] {
            valueButton_->setTitleText(choice->getTitleText());
            hideMenuMenhGia();
        });
    }
}

// One panel per card value, named after the value so that updateSmsInfo can find it. The money,
// content and target lines start empty, because they depend on the provider and the money choice,
// and updateSmsInfo rewrites them when those change on this page.
void MainScene::buildSmsPage(Node* page) {
    auto* frame = Scale9Sprite::createWithSpriteFrameName("box.png");
    if (!frame) frame = Scale9Sprite::create();
    frame->setContentSize(Size(kAreaWidth, 200));
    frame->setPosition(kAreaLeft + kAreaWidth / 2, -130);
    page->addChild(frame);
    auto* list = ScrollView::create();
    list->setName("scrollsms");
    list->setDirection(ScrollView::Direction::HORIZONTAL);
    list->setContentSize(Size(kAreaWidth - 10, 190));
    list->setPosition(Vec2(kAreaLeft + 5, -225));
    list->setInnerContainerSize(Size(std::max(kAreaWidth - 10, 10 + 250.f * kCardValues.size()), 190));
    page->addChild(list, 1);
    for (std::size_t i = 0; i < kCardValues.size(); ++i) {
        const int32_t v = kCardValues[i];
        Node* panel = Node::create();
        panel->setName(std::to_string(v));
        panel->setPosition(130 + 250.f * static_cast<float>(i), 95);
        list->addChild(panel);
        auto* bg = Scale9Sprite::createWithSpriteFrameName("box3.png");
        if (!bg) bg = Scale9Sprite::create();
        bg->setContentSize(Size(240, 170));
        panel->addChild(bg);
        auto addLine = [&](const std::string& name, float y, float size) {
            Label* l = label("", "fonts/aurora.ttf", size);
            l->setName(name);
            l->setPosition(0, y);
            panel->addChild(l, 1);
            return l;
        };
        // Five lines and the send button, each clear of the next.
        addLine("lbsmsmoney", 64, 25);
        Label* body = label(text("soan_tin"), "fonts/aurora.ttf", 17);
        body->setPosition(0, 40);
        panel->addChild(body, 1);
        addLine("lbsmscontent", 18, 20);
        Label* to = label(text("gui_den"), "fonts/aurora.ttf", 17);
        to->setPosition(0, -4);
        panel->addChild(to, 1);
        addLine("lbsmstarget", -27, 21);
        Button* send = screens::button("btn_nap.png", "btn_nap_clicked.png");
        send->setName("btnsms");
        send->setScale(0.5f);
        send->setPosition(Vec2(0, -66));
        panel->addChild(send, 1);
        // The message is taken from the labels, so what is handed to openSMS is what the panel
        // shows at that moment, whichever provider and money are chosen.
        addTouchEventListener(send, [this, panel, v] {
            const std::string target = child<Label>(panel, "lbsmstarget")->getString();
            const std::string content = child<Label>(panel, "lbsmscontent")->getString();
            // Nothing is tracked unless openSMS reports success. The provider name is empty when
            // none is chosen, and the value is multiplied by 1000 because the captions count in
            // thousands.
            if (!openSMS(target, content)) return;
            const int32_t selected = selectedProviderIndex();
            const std::string provider = selected >= 0 ? providers_[selected] : std::string();
            if (auto* t = Tracker::getSingletonPtr()) t->trackPurchaseSuccess("ClickSMS", provider, "VND", v * 1000.0);
        });
    }
}

void MainScene::buildStorePage(Node* page) {
    auto* list = ScrollView::create();
    list->setName("scrollstore");
    list->setDirection(ScrollView::Direction::HORIZONTAL);
    list->setContentSize(Size(kAreaWidth, 260));
    list->setPosition(Vec2(kAreaLeft, -240));
    page->addChild(list);
    fillStoreCards(list, kStoreStep);
}

// Besides reacting to changed products, this is called by setTopUpToGold to have the store cards
// filled again. Before the popup exists just the base class does its part.
void MainScene::onProductsChanged() {
    HeaderScene::onProductsChanged();
    if (topUpPopup_)
        fillStoreCards(child<ScrollView>(topUpPopup_->getChildByTag(kPageNodeTag + 2), "scrollstore"), kStoreStep);
}

void MainScene::showPopupCharge() {
    if (!topUpPopup_) initPopupCharge();
    if (topUpPopup_) showPopup(topUpPopup_, true);
}

// The popup's tag says which page to leave and must hold the new page before showChargePage runs,
// because selectProvider tests it for the SMS page. A tap on the open page does nothing.
void MainScene::selectChargePage(int32_t page) {
    if (!topUpPopup_ || page == topUpPopup_->getTag()) return;
    const int32_t current = topUpPopup_->getTag();
    if (Node* old = topUpPopup_->getChildByTag(kPageNodeTag + current)) old->setVisible(false);
    topUpPopup_->getChildByTag(kPageNodeTag + page)->setVisible(true);
    unselectPageButton(child<Button>(topUpPopup_, kPageButtonTag + current));
    child<Button>(topUpPopup_, kPageButtonTag + page)->setTitleColor(Color3B::YELLOW);
    topUpPopup_->setTag(page);
    showChargePage(page);
}

// Adjusts what the pages share: the strip is hidden on the store page, the card page offers the
// whole strip, and the SMS page narrows it. The page nodes themselves are switched by the caller.
void MainScene::showChargePage(int32_t page) {
    Node* strip = topUpPopup_->getChildByName("scrollprovider");
    Node* money = topUpPopup_->getChildByName("nodemoneytype");
    strip->setVisible(page != 2);
    // Over the store's cards, which stand lower than the card page's rates.
    money->setPositionY(page == 2 ? 55 : 45);
    if (page == 0) {
        for (Node* b : strip->getChildren()) b->setVisible(true);
    } else if (page == 1) {
        // The provider is settled first, as updateSmsInfo picks the SMS syntax by it.
        checkProviderToCharge();
        updateSmsInfo(moneyChoice_->getTag() == 0);
    }
}

// Looks for the button with tag 1 and returns its index, or -1 before the popup is built or when
// none is marked, for example with an empty provider list.
int32_t MainScene::selectedProviderIndex() const {
    if (!topUpPopup_) return -1;
    Node* strip = topUpPopup_->getChildByName("scrollprovider");
    for (std::size_t i = 0; i < providers_.size(); ++i) {
        Node* b = strip->getChildByName("btn" + std::to_string(i + 1));
        if (b && b->getTag() == 1) return static_cast<int32_t>(i);
    }
    return -1;
}

// Moves the mark to one button, switches the keyboard for the card boxes and, on the SMS page,
// rewrites the messages. A tap on the chosen provider changes nothing, so typed digits stay.
void MainScene::selectProvider(int32_t index) {
    if (!topUpPopup_ || index < 0 || index >= static_cast<int32_t>(providers_.size())) return;
    Node* strip = topUpPopup_->getChildByName("scrollprovider");
    auto* touched = child<Button>(strip, "btn" + std::to_string(index + 1));
    if (touched->getTag() == 1) return;
    // Read before the loop rewrites the tags, since the old provider decides below whether the
    // boxes are cleared.
    const int32_t previous = selectedProviderIndex();
    for (Node* child : strip->getChildren()) {
        auto* b = dynamic_cast<Button*>(child);
        if (!b) continue;
        const bool on = b == touched;
        b->setTag(on ? 1 : 0);
        b->setColor(on ? Color3B::WHITE : kProviderIdle);
        b->setTitleColor(on ? Color3B::WHITE : kProviderIdle);
    }
    // The three carriers' cards are digits only; the others take any text.
    const bool carrier = index < 3;
    for (EditBox* box : {serialBox_, codeBox_}) {
        box->setInputMode(carrier ? EditBox::InputMode::NUMERIC : EditBox::InputMode::SINGLE_LINE);
        // Going from provider 4 to 1 clears both boxes, as they may hold letters that a
        // digits-only card can't have. Going from 0 to 2, or to a provider that takes any text,
        // keeps what was typed.
        if (carrier && previous >= 3) box->setText("");
    }
    if (topUpPopup_->getTag() == 1) updateSmsInfo(moneyChoice_->getTag() == 0);
}

// The SMS page works with the first three providers. The others are hidden, and if one of them was
// chosen the choice falls back to the first, through selectProvider so that the card boxes follow.
void MainScene::checkProviderToCharge() {
    if (!topUpPopup_) return;
    Node* strip = topUpPopup_->getChildByName("scrollprovider");
    for (std::size_t i = 3; i < providers_.size(); ++i)
        if (Node* b = strip->getChildByName("btn" + std::to_string(i + 1))) b->setVisible(false);
    if (selectedProviderIndex() >= 3) selectProvider(0);
}

// One switch for the three pages: the choice bar, the card rates, the SMS panels and, through
// onProductsChanged, the store cards are brought up to date, whichever page is open. topUpToGold_
// is set before them.
void MainScene::setTopUpToGold(bool gold) {
    topUpToGold_ = gold;
    setChoiceBarChosen(moneyChoice_, gold ? 0 : 1);
    updateChargeRateCard(gold);
    updateSmsInfo(gold);
    onProductsChanged();
}

void MainScene::updateChargeRateCard(bool gold) {
    if (!topUpPopup_) return;
    Node* rates = topUpPopup_->getChildByTag(kPageNodeTag)->getChildByName("nodecardinfo")->getChildByName("scrollinfo");
    // The deduction applies to whichever money is credited, so the table never promises more.
    const int32_t deduction = utils().dynamicConfig.moneyq;
    for (std::size_t i = 0; i < kCardValues.size(); ++i) {
        const int32_t base = gold ? kCardValues[i] : kSilverAmounts[i];
        // Whole numbers: the percentage is rounded down before it is taken off. With a base of 50
        // and a deduction of 15, 750 / 100 gives 7 and the table shows 43.
        const int32_t amount = base - base * deduction / 100;
        auto* right = child<Label>(rates, "lbrate" + std::to_string(kCardValues[i]));
        right->setString(std::to_string(amount) + "k " + text(gold ? "quan" : "xu"));
        right->setTextColor(gold ? Color4B::YELLOW : Color4B(kCyan));
    }
}

// Rewrites the SMS panels. The syntax is split into body and number; the body gets the player's id
// once, and then in each panel both parts get the card value in place of "vnd".
void MainScene::updateSmsInfo(bool gold) {
    if (!topUpPopup_) return;
    const GameConfig& config = utils().gameConfig;
    const int32_t selected = selectedProviderIndex();
    auto [body, target] = splitSms(selected == 0 ? config.smsVT : config.smsVNPVMS);
    const std::string uid = std::to_string(utils().getUserDataMe().userId);
    // The message itself tells which money is wanted: for user 123, "uid" becomes "123" for gold
    // and "x123" for silver.
    body = Utils::replaceString(body, "uid", gold ? uid : "x" + uid);
    Node* list = topUpPopup_->getChildByTag(kPageNodeTag + 1)->getChildByName("scrollsms");
    for (std::size_t i = 0; i < kCardValues.size(); ++i) {
        const int32_t v = kCardValues[i];
        Node* panel = list->getChildByName(std::to_string(v));
        auto* money = child<Label>(panel, "lbsmsmoney");
        // The panel shows half of the card amount, in whole numbers: a value of 50 reads "25k".
        money->setString(std::to_string((gold ? v : kSilverAmounts[i]) / 2) + "k " + (gold ? "Quan" : "Xu"));
        money->setTextColor(gold ? Color4B::YELLOW : Color4B(kCyan));
        // The number may carry the value too: a premium number's price is the number's own.
        child<Label>(panel, "lbsmscontent")->setString(Utils::replaceString(body, "vnd", std::to_string(v)));
        child<Label>(panel, "lbsmstarget")->setString(Utils::replaceString(target, "vnd", std::to_string(v)));
    }
}

void MainScene::showMenuMenhGia() {
    if (valueMenu_) valueMenu_->setVisible(true);
}

void MainScene::hideMenuMenhGia() {
    if (valueMenu_) valueMenu_->setVisible(false);
}

// Turns a button title back into a number: " 100.000" loses its dot and becomes 100000. A title
// without digits at the start gives 0, as do the placeholder, a negative number and one too large
// for 32 bits.
int32_t MainScene::cardValueOfTitle(const std::string& title) {
    const std::string digits = Utils::replaceString(title, ".", "");
    // The placeholder is a space and the "M" of the value caption.
    if (digits.rfind('M') == 1) return 0;
    // strtol sets errno on overflow but doesn't reset it on success, so an old ERANGE would look
    // like an overflow here. The comparison with INT32_MAX is needed as well where long has 64
    // bits.
    errno = 0;
    const long value = std::strtol(digits.c_str(), nullptr, 10);
    if (errno == ERANGE || value > INT32_MAX || value < 0) return 0;
    return static_cast<int32_t>(value);
}

// Sends one card and clears the form. Without providers there is nothing to name in the request,
// so it stops at once.
void MainScene::submitCard() {
    if (!topUpPopup_ || providers_.empty()) return;
    const std::string serial = serialBox_->getText();
    const std::string code = codeBox_->getText();
    // Nothing is sent without both, and the player is told which one is missing.
    if (serial.empty() || code.empty()) {
        showPopupNotice(text(serial.empty() ? "hay_nhap_so_seri" : "hay_nhap_ma_the"), nullptr, true, -1);
        return;
    }
    const int32_t value = cardValueOfTitle(valueButton_->getTitleText());
    // No marked provider counts as the first one, which exists because an empty list was turned
    // away above.
    const int32_t selected = std::max(0, selectedProviderIndex());
    const std::string provider = providers_[selected];
    // The choice bar's first entry, "quan", is sent as 2 and the second, "xu", as 1. The value is
    // 0 if the placeholder is still on the button.
    requests().RequestChargeCard(code, serial, provider, moneyChoice_->getTag() == 0 ? 2 : 1, value);
    // Emptied right after sending, so a second tap ends in the notice about the missing serial
    // instead of sending the same card twice.
    serialBox_->setText("");
    codeBox_->setText("");
    valueButton_->setTitleText(" " + text("menh_gia"));
    showWaiting(10);
    // The frame reports the purchase once the balance shows the credit.
    scratchCardProvider = provider;
}

// ---- Shop --------------------------------------------------------------------------------------------------

void MainScene::initPopupShop() {
    // The popup's tag is the open tab, and the three areas carry the tags 10, 11 and 12 so that
    // selectShopTab can switch them by adding the tab to 10. The lists are filled by
    // onShopItemsDataResponse and onShopHistoryDataResponse.
    Node* popup = createPopup("title_cuahang.png", true, true);
    if (!popup) return;
    shopPopup_ = popup;
    popup->setName("popupshop");
    popup->setTag(0);
    const char* const keys[] = {"the_cao", "vat_pham", "lich_su"};
    const char* const names[] = {"btnthecao", "btnvatpham", "btnlichsu"};
    for (int tab = 0; tab < 3; ++tab) {
        Button* b = addPageButton(popup, keys[tab], kPageTopY - kPageStep * static_cast<float>(tab), tab == 0);
        b->setName(names[tab]);
        b->setTag(kShopTabTag + tab);
        addTouchEventListener(b, [this, tab] { selectShopTab(tab); });
    }
    for (auto [name, tag] : {std::pair{"scrollcard", 10}, std::pair{"scrollitem", 11}}) {
        auto* list = ScrollView::create();
        list->setName(name);
        list->setTag(tag);
        list->setDirection(ScrollView::Direction::VERTICAL);
        list->setContentSize(Size(kAreaWidth + 30, 440));
        list->setPosition(Vec2(kAreaLeft - 10, -235));
        list->setVisible(tag == 10);
        popup->addChild(list, 2);
    }

    Node* history = Node::create();
    history->setName("nodehistory");
    history->setTag(12);
    history->setVisible(false);
    popup->addChild(history, 2);
    const char* const columns[] = {"ma_dt", "san_pham_doi", "thoi_gian_doi", "thoi_gian_nhan", "trang_thai"};
    for (int c = 0; c < 5; ++c) {
        // Two-word captions wrap inside their column rather than run into the next one.
        Label* title = Label::createWithTTF(text(columns[c]), "fonts/aurora.ttf", 17,
                                            Size(kOrderColumns[c].width - 8, 0), TextHAlignment::CENTER);
        title->setTextColor(Color4B::YELLOW);
        title->setPosition(kAreaLeft - 10 + kOrderColumns[c].centre, 165);
        history->addChild(title);
    }
    auto* rows = ScrollView::create();
    rows->setName("scrollhistory");
    rows->setDirection(ScrollView::Direction::VERTICAL);
    // Under the captions, which sit under the title banner.
    rows->setContentSize(Size(kOrderListWidth, 340));
    rows->setPosition(Vec2(kAreaLeft - 10, -200));
    history->addChild(rows);
    addBtnChoosePage(110, -235, history, [this](int32_t page) {
        showWaiting(10);
        requests().RequestShopHistory(page);
    });
    autoScaleNode(popup);
}

void MainScene::showPopupShop() {
    if (!shopPopup_) initPopupShop();
    if (!shopPopup_) return;
    // No cards yet (at most the empty-list line): ask again.
    const auto& cards = shopPopup_->getChildByTag(10)->getChildren();
    if (cards.empty() || (cards.size() == 1 && cards.front()->getName() == "lbempty")) requests().RequestShopItems();
    showPopup(shopPopup_, true);
}

void MainScene::selectShopTab(int32_t tab) {
    if (!shopPopup_ || tab == shopPopup_->getTag()) return;
    const int32_t current = shopPopup_->getTag();
    shopPopup_->getChildByTag(10 + current)->setVisible(false);
    shopPopup_->getChildByTag(10 + tab)->setVisible(true);
    unselectPageButton(child<Button>(shopPopup_, kShopTabTag + current));
    child<Button>(shopPopup_, kShopTabTag + tab)->setTitleColor(Color3B::YELLOW);
    shopPopup_->setTag(tab);
    // The history is requested on each change to its tab, from page 1, as orders made since or a
    // new status would otherwise not appear. The waiting sign is taken down by
    // onShopHistoryDataResponse.
    if (tab == 2) {
        showWaiting(10);
        requests().RequestShopHistory(1);
    }
}

// Builds one card and starts the download of its picture. The children are laid out in the card's
// unscaled size; the card's scale of 0.74 then shrinks them with it.
Button* MainScene::addShopItem(ScrollView* list, const ShopItemData& item, Vec2 position) {
    Button* card = screens::button("box_shop.png");
    card->setName("item" + std::to_string(item.itemId));
    card->setScale(kShopItemScale);
    card->setPosition(position);
    list->addChild(card);
    const Size size = card->getContentSize();
    // The whole name on up to two lines: "Thẻ Vinaphone 100.000" must not end in "10..".
    Label* name = Label::createWithTTF(item.name, "fonts/guanine.ttf", 20, Size(size.width - 14, 0),
                                       TextHAlignment::CENTER);
    name->setName("lbname");
    name->setTextColor(Color4B(60, 30, 10, 255));
    name->setAnchorPoint(Vec2::ANCHOR_MIDDLE_TOP);
    name->setPosition(size.width / 2, size.height - 6);
    card->addChild(name, 1);
    // The picture fits between the name, however many lines it takes, and the price row.
    const float pictureTop = size.height - 10 - name->getContentSize().height, pictureBottom = 40;
    // For a card 200 high with a name of 48, the picture area runs from 40 to 142 and is 102 high.
    // The lower limit of 20 keeps the height positive under a very long name.
    const float pictureHeight = std::max(20.f, pictureTop - pictureBottom), pictureWidth = size.width - 30;
    Sprite* picture = Sprite::create();
    picture->setName("itemimage");
    picture->setPosition(size.width / 2, pictureBottom + pictureHeight / 2);
    card->addChild(picture, 1);
    // Held by the download so that a list rebuilt meanwhile cannot leave it dangling.
    // A bare picture name lives in the content server's resource folder.
    const std::string url =
        item.imageUrl.find("://") == std::string::npos ? utils().contentBaseUrl + item.imageUrl : item.imageUrl;
    if (!item.imageUrl.empty())
        utils().LoadTextureFromURL(url, [picture = RefPtr<Sprite>(picture), pictureWidth, pictureHeight](Texture2D* texture) {
            if (!texture) return;
            picture->setTexture(texture);
            const Size s = picture->getContentSize();
            // Fits the picture into its area with its proportions kept and without enlarging it:
            // 200 by 100 in an area of 100 by 80 gets min(1, 0.5, 0.8) = 0.5.
            if (s.width > 0 && s.height > 0)
                picture->setScale(std::min({1.f, pictureWidth / s.width, pictureHeight / s.height}));
        });
    Sprite* coin = screens::sprite("icon_gold.png");
    coin->setScale(0.6f);
    coin->setPosition(size.width / 2 - 50, 22);
    card->addChild(coin, 1);
    Label* price = label(Utils::formatMoneyWithComma(item.price), "fonts/guanine.ttf", 20);
    price->setName("lbprice");
    price->setTextColor(Color4B(140, 20, 10, 255));
    price->setAnchorPoint(Vec2::ANCHOR_MIDDLE_LEFT);
    price->setPosition(size.width / 2 - 32, 22);
    card->addChild(price, 1);
    // The listener holds its own copy of the item, since shopItems_ is replaced with the next
    // list.
    addTouchEventListener(card, [this, item] { touchShopItem(item); });
    return card;
}

// Rebuilds both item lists. The items are stored even without a popup. Types 1, 3, 4 and 5 go to
// the card columns and 2 to the goods; an item of another type is not shown.
void MainScene::onShopItemsDataResponse(const std::vector<ShopItemData>& items) {
    shopItems_ = items;
    for (ShopItemData& item : shopItems_) item.name = Utils::trim(item.name);
    if (!shopPopup_) return;
    auto* cards = child<ScrollView>(shopPopup_, 10);
    auto* goods = child<ScrollView>(shopPopup_, 11);
    cards->removeAllChildren();
    goods->removeAllChildren();

    // Cards: one column per type; goods: four to a row.
    std::size_t cardRows = 0;
    // The tallest column sets the height: three cards of type 1 and one of type 3 need three rows,
    // 450, just over the view's 440.
    for (int16_t type : kCardTypes)
        cardRows = std::max<std::size_t>(cardRows, std::count_if(shopItems_.begin(), shopItems_.end(),
                                                                 [type](const auto& i) { return i.itemType == type; }));
    std::size_t goodsCount = 0;
    for (const auto& i : shopItems_) goodsCount += i.itemType == 2;
    const std::size_t goodsRows = (goodsCount + 3) / 4;
    const float cardsHeight = std::max(cards->getContentSize().height, kShopRowStep * static_cast<float>(cardRows));
    const float goodsHeight = std::max(goods->getContentSize().height, kShopRowStep * static_cast<float>(goodsRows));
    cards->setInnerContainerSize(Size(cards->getContentSize().width, cardsHeight));
    goods->setInnerContainerSize(Size(goods->getContentSize().width, goodsHeight));

    // Counts the cards already placed in each column; the count is the next card's row, so the
    // columns fill from the top independently and in the server's order.
    std::size_t filled[4] = {0, 0, 0, 0};
    std::size_t goodsPlaced = 0;
    for (const ShopItemData& item : shopItems_) {
        const auto column = std::find(std::begin(kCardTypes), std::end(kCardTypes), item.itemType);
        if (column != std::end(kCardTypes)) {
            const auto c = static_cast<std::size_t>(column - std::begin(kCardTypes));
            const float y = cardsHeight - kShopRowStep / 2 - kShopRowStep * static_cast<float>(filled[c]++);
            addShopItem(cards, item, Vec2(78 + kShopColumnStep * static_cast<float>(c), y));
        } else if (item.itemType == 2) {
            const std::size_t at = goodsPlaced++;
            const float y = goodsHeight - kShopRowStep / 2 - kShopRowStep * static_cast<float>(at / 4);
            addShopItem(goods, item, Vec2(78 + kShopColumnStep * static_cast<float>(at % 4), y));
        }
    }
    const float middle = cards->getContentSize().width / 2;
    // Set after the lists were cleared, or it would be removed with the old cards. It hangs in the
    // scroll itself, which is why showPopupShop has to tell it from a real card by name.
    showEmptyNotice(cards, cardRows == 0, text("cua_hang_trong"), Vec2(middle, cardsHeight - 60));
    showEmptyNotice(goods, goodsCount == 0, text("cua_hang_trong"), Vec2(middle, goodsHeight - 60));
}

// A price above the player's gold ends here with a notice and no request. Otherwise the player
// confirms first, and the server still decides.
void MainScene::touchShopItem(const ShopItemData& item) {
    if (utils().getUserDataMe().gold < item.price) {
        showPopupNotice(text("khong_du_tien_doi_thuong"), nullptr, true, -1);
        return;
    }
    // Copied because the dialog's callback runs after this call, when the item may have gone with
    // its button.
    const uint8_t id = item.itemId;
    showPopupConfirm(fill(text("xac_nhan_mua_vat_pham"), {item.name, Utils::formatMoneyWithComma(item.price)}),
                     text("dong_y"), text("bo_qua"), [this, id] {
                         showWaiting(10);
                         requests().RequestExchangeItem(id);
                     });
}

void MainScene::onExchangeItemResponse(const std::string& message) {
    hideWaiting();
    showPopupNotice(message, nullptr, true, -1);
}

// Unlike the mailbox rows, these are removed and rebuilt with each answer. The waiting sign goes
// first, also when no popup exists.
void MainScene::onShopHistoryDataResponse(const std::vector<ShopHistoryData>& orders) {
    hideWaiting();
    shopOrders_ = orders;
    if (!shopPopup_) return;
    auto* rows = child<ScrollView>(shopPopup_->getChildByTag(12), "scrollhistory");
    rows->removeAllChildren();
    showEmptyNotice(shopPopup_->getChildByTag(12), orders.empty(), text("chua_doi_vat_pham"), Vec2(110, 80));
    const Size view = rows->getContentSize();
    const float height = std::max(view.height, 40.f * static_cast<float>(orders.size()));
    rows->setInnerContainerSize(Size(view.width, height));
    for (std::size_t i = 0; i < orders.size(); ++i) {
        const ShopHistoryData& order = orders[i];
        const float y = height - 20 - 40.f * static_cast<float>(i);
        // An invisible button under the cells opens the order's detail. The cancel button lies
        // above it with a higher order and so takes its own taps.
        Button* row = screens::button("white.png");
        row->setName("order" + std::to_string(i));
        row->setScale9Enabled(true);
        row->setContentSize(Size(view.width, 35));
        row->setOpacity(0);
        row->setPosition(Vec2(view.width / 2, y));
        rows->addChild(row);
        const std::string detail = order.detail;
        addTouchEventListener(row, [this, detail] { showPopupNotice(detail, nullptr, false, -1); });
        const int status = clampStatus(order.status);
        const std::string cells[] = {std::to_string(order.orderId), order.product, order.exchangeTime,
                                     order.deliveryTime, text(kStatusKeys[status - 1])};
        for (int c = 0; c < 5; ++c) {
            Label* cell = label(cells[c], "fonts/aurora.ttf", 16);
            if (c == 4) cell->setName("lbstatus" + std::to_string(i));
            cell->setPosition(kOrderColumns[c].centre, y);
            rows->addChild(cell, 1);
            fitLabel(cell, kOrderColumns[c].width - 6, 0.75f);
        }
        // Just the first status can be cancelled; a status of 0 or less from the server counts as
        // 1 and gets the button too.
        if (status == 1) {
            Button* cancel = screens::button("empty.png");
            cancel->setName(std::to_string(order.historyInt1));
            cancel->setScale9Enabled(true);
            cancel->setContentSize(Size(70, 32));
            cancel->setTitleFontName("fonts/aurora.ttf");
            cancel->setTitleFontSize(16);
            cancel->setTitleColor(Color3B::RED);
            cancel->setTitleText("[" + text("huy") + "]");
            cancel->setPosition(Vec2(kOrderColumns[4].centre + kOrderColumns[4].width / 2 + 38, y));
            rows->addChild(cancel, 2);
            const int32_t orderId = order.orderId;
            addTouchEventListener(cancel, [this, orderId] {
                showPopupConfirm(text("ban_muon_huy_don_hang_nay"), text("dong_y"), text("bo_qua"), [this, orderId] {
                    showWaiting(10);
                    requests().RequestCancelItemShop(orderId);
                });
            });
        }
    }
}

// ---- Gift code -------------------------------------------------------------------------------------------------

void MainScene::initPopupGiftcode() {
    Node* popup = createPopup("title_giftcode.png", false, true);
    if (!popup) return;
    giftcodePopup_ = popup;
    popup->setName("popupgiftcode");
    Label* prompt = label(text("nhap_giftcode"), "fonts/arialbd.ttf", 28);
    prompt->setPosition(0, 80);
    popup->addChild(prompt, 1);
    giftcodeBox_ = screens::editBox(340, 55, "box.png");
    giftcodeBox_->setName("tfgiftcode");
    giftcodeBox_->setPosition(Vec2(0, 0));
    giftcodeBox_->setFont("Arial", 28);
    giftcodeBox_->setFontColor(Color3B::WHITE);
    giftcodeBox_->setPlaceHolder(text("nhap_giftcode"));
    giftcodeBox_->setMaxLength(20);
    giftcodeBox_->setInputMode(EditBox::InputMode::SINGLE_LINE);
    giftcodeBox_->setInputFlag(EditBox::InputFlag::SENSITIVE);
    giftcodeBox_->setReturnType(EditBox::KeyboardReturnType::DONE);
    giftcodeBox_->setDelegate(this);
    popup->addChild(giftcodeBox_, 1);
    Button* submit = screens::button("btn_submit.png", "btn_submit_clicked.png");
    submit->setName("btnsubmit");
    submit->setPosition(Vec2(0, -110));
    popup->addChild(submit, 1);
    addTouchEventListener(submit, [this] { submitGiftcode(); });
    autoScaleNode(popup);
}

void MainScene::showPopupGiftcode() {
    if (!giftcodePopup_) initPopupGiftcode();
    if (giftcodePopup_) showPopup(giftcodePopup_, true);
}

// Blanks around the code are removed before the check, so a code of spaces alone counts as empty
// and isn't sent.
void MainScene::submitGiftcode() {
    const std::string code = Utils::trim(giftcodeBox_->getText());
    if (code.empty()) {
        showPopupNotice(text("hay_nhap_giftcode"), nullptr, true, -1);
        return;
    }
    requests().RequestGiftcode(code);
    // Emptied after sending, so that a second tap asks for a code instead of sending this one
    // again.
    giftcodeBox_->setText("");
    showWaiting(10);
}
