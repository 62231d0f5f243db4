// The panels the header opens: settings and the store (player information is the base screen's).

#include "frame/HeaderScene.h"

#include <algorithm>

#include "frame/FrameArt.h"
#include "net/Constants.h"
#include "net/EventHandler.h"
#include "net/SFSRequest.h"

#include "platform/engine/ScrollView.h"
#include "platform/engine/SpriteFrameCache.h"
#include "platform/engine/UserDefault.h"
#include "services/CardSheet.h"
#include "services/InterfaceScale.h"
#include "services/Utils.h"

using namespace velmora::engine;

namespace {

Utils& utils() { return Utils::getSingleton(); }
std::string text(const std::string& key) { return utils().getStringForKey(key); }

}  // namespace

// Nothing is stored or applied until OK: the boxes and choice buttons change only themselves and
// the members behind them. The settings button calls this only while settingsPanel_ is null, so
// the stored values are read when the panel is built.
void HeaderScene::initPopupSettings() {
    settingsPanel_ = createPopup("title_caidat.png", false, false);
    settingsPanel_->setName("popupsettings");
    UserDefault* store = UserDefault::getInstance();
    // Adds one row and returns its box, so that the OK handler can read the tick later. Captions
    // are anchored at their left edge, so they start at the same x whatever their length.
    auto addBox = [this](const std::string& key, float y, bool on) {
        // Where box0.png is found decides for both pictures, so check.png has to come from the
        // same place, sheet or file.
        CheckBox* box = CheckBox::create("box0.png", "check.png", frameResType("box0.png"));
        box->setPosition(Vec2(-180, y));
        box->setSelected(on);
        settingsPanel_->addChild(box, 2);
        Label* caption = Label::createWithSystemFont(text(key), "Arial", 28);
        caption->setAnchorPoint(Vec2::ANCHOR_MIDDLE_LEFT);
        caption->setPosition(-140, y);
        settingsPanel_->addChild(caption, 2);
        return box;
    };
    // The second argument counts when nothing has been stored yet: sound on, invitations accepted,
    // card names shown.
    soundBox_ = addBox("sound", 135, store->getBoolForKey(constants::kKeySound, true));
    soundBox_->setName("cbsound");
    // A tick here means refuse, so the stored flag is true when invitations are rejected.
    inviteBox_ = addBox("reject_all_invitation", 80, store->getBoolForKey(constants::kKeyInvitation, false));
    inviteBox_->setName("cbinvitation");
    cardNamesBox_ = addBox("show_card_names", 25, store->getBoolForKey(constants::kKeyCardNames, true));
    cardNamesBox_->setName("cbcardnames");
    // The window's size and the text size: one of three each, the chosen one in gold.
    auto addChoice = [this](const std::string& caption, float y, const std::string& prefix, std::vector<int> percents,
                            int* choice, std::vector<Button*>* buttons) {
        Label* label = Label::createWithSystemFont(text(caption), "Arial", 28);
        label->setAnchorPoint(Vec2::ANCHOR_MIDDLE_LEFT);
        label->setPosition(-200, y);
        settingsPanel_->addChild(label, 2);
        // The list is a member and outlives this call; pointers left from an earlier build must
        // not reach showChoice.
        buttons->clear();
        // Captures the two pointers by value. They point at members of the scene, not at locals,
        // so the copies kept in the button listeners still work after this method has returned.
        auto showChoice = [choice, buttons] {
            for (Button* b : *buttons)
                b->setTitleColor(b->getTag() == *choice ? Color3B(255, 226, 74) : Color3B::WHITE);
        };
        // Centres are 106 apart and buttons 96 wide, which leaves a gap of 10: x is 60, 166 and
        // 272 for three choices.
        for (std::size_t i = 0; i < percents.size(); ++i) {
            const int percent = percents[i];
            Button* b = Button::create("btn.png", "btn_clicked.png", "", frameResType("btn.png"));
            b->setScale9Enabled(true);
            b->setContentSize(Size(96, 46));
            // The tag holds the percentage itself, not the index, because showChoice compares it
            // with the chosen value.
            b->setTag(percent);
            b->setName(prefix + std::to_string(percent));
            b->setTitleFontName("fonts/arialbd.ttf");
            b->setTitleFontSize(22);
            b->setTitleText(std::to_string(percent) + "%");
            b->setPosition(Vec2(60 + 106.0f * static_cast<float>(i), y));
            settingsPanel_->addChild(b, 2);
            buttons->push_back(b);
            addTouchEventListener(b, [percent, choice, showChoice] {
                *choice = percent;
                showChoice();
            });
        }
        // Lights the kept choice before any touch. A kept value that is not among the percentages
        // leaves all the buttons white.
        showChoice();
    };
    // Has to be set before addChoice, which reads it through the pointer to colour the buttons.
    interfaceScaleChoice_ = keptInterfaceScale();
    addChoice("interface_size", -35, "btnscale", {100, 125, 150}, &interfaceScaleChoice_, &scaleButtons_);
    textSizeChoice_ = keptTextSize();
    addChoice("text_size", -95, "btntext", {100, 115, 130}, &textSizeChoice_, &textSizeButtons_);
    Button* ok = Button::create("btn_submit.png", "btn_submit_clicked.png", "", frameResType("btn_submit.png"));
    ok->setName("btnsubmit");
    ok->setPosition(Vec2(0, -172));
    settingsPanel_->addChild(ok, 2);
    // Copies the controls into the running state and the store. Sound and invitations go to both
    // Utils and UserDefault, card names to UserDefault alone.
    addTouchEventListener(ok, [this] {
        hidePopup(settingsPanel_, true);
        Utils& u = utils();
        u.soundOn = soundBox_->isSelected();
        u.rejectInvitations = inviteBox_->isSelected();
        UserDefault::getInstance()->setBoolForKey(constants::kKeySound, u.soundOn);
        UserDefault::getInstance()->setBoolForKey(constants::kKeyInvitation, u.rejectInvitations);
        UserDefault::getInstance()->setBoolForKey(constants::kKeyCardNames, cardNamesBox_->isSelected());
        // Called after the card-names flag is stored; it takes no argument that would carry the
        // new value.
        loadTableSheet();
        // The sizes are set only when they differ from the kept ones, so pressing OK without a new
        // choice does not apply them again.
        if (interfaceScaleChoice_ != keptInterfaceScale()) setInterfaceScale(interfaceScaleChoice_);
        if (textSizeChoice_ != keptTextSize()) setTextSize(textSizeChoice_);
    });
}

// The names nodestore and scrollstore are the path by which onProductsChanged() finds the list
// again, so a renamed node must be changed there too. The same goes for the step of 220.
void HeaderScene::initPopupIAP() {
    storePanel_ = createPopup("title_naptien.png", true, false);
    storePanel_->setName("popupiap");
    Node* store = Node::create();
    store->setName("nodestore");
    store->setContentSize(Size(810, 466));
    // Minus half of 810 by 466, which centres the node on the panel's origin.
    store->setPosition(-405, -233);
    storePanel_->addChild(store, 2);
    ScrollView* list = ScrollView::create();
    list->setName("scrollstore");
    list->setDirection(ScrollView::Direction::HORIZONTAL);
    list->setContentSize(Size(780, 260));
    list->setPosition(Vec2(15, 100));
    store->addChild(list);
    fillStoreCards(list, 220);
}

// Rebuilds the whole list, so calling it again after a product change leaves no duplicates. With
// no products the list ends up empty and as wide as its view.
void HeaderScene::fillStoreCards(ScrollView* list, float step) {
    if (!list) return;
    list->removeAllChildren();
    const auto& products = utils().getProducts();
    const float height = list->getContentSize().height;
    // The inner width is never less than the view. At step 220 in a view 780 wide, three products
    // need 670 and get 780, while four need 890 and make the list scroll.
    list->setInnerContainerSize(
        Size(std::max(list->getContentSize().width, 10 + step * static_cast<float>(products.size())), height));
    // Each card reads what the purchase will credit, in the money it will be credited in.
    const bool gold = storeCreditsGold();
    const std::string money = text(gold ? "quan" : "xu");
    // The cards keep a small gap, shrunk to their step when the step is narrower than a card.
    float x = step / 2;
    for (const ProductData& product : products) {
        Button* card = Button::create("box_shop.png", "", "", frameResType("box_shop.png"));
        card->setName(product.productId);
        card->setPosition(Vec2(x, height / 2));
        // At step 220 a card may be 210 wide; one of 250 is scaled by 210 / 250 = 0.84. The step
        // must be greater than 10, or the scale would reach zero or below.
        if (const float w = card->getContentSize().width; w > step - 10) card->setScale((step - 10) / w);
        x += step;
        list->addChild(card);
        // The unscaled size is the right one here: children are placed in the card's own
        // coordinates and shrink along with it.
        const Size size = card->getContentSize();
        Sprite* picture = makeFrameSprite(gold ? "icon_money.png" : "icon_silver.png");
        picture->setName("itemimage");
        picture->setPosition(size.width / 2, size.height * 0.55f);
        card->addChild(picture, 1);
        const std::string price = Utils::formatMoneyWithComma(product.price) + " " + text("vnd");
        Label* priceLabel = Label::createWithTTF(price, "fonts/arialbd.ttf", 20);
        priceLabel->setName("lbprice");
        priceLabel->setTextColor(Color4B(140, 20, 10, 255));
        priceLabel->setPosition(size.width / 2, 24);
        card->addChild(priceLabel, 1);
        const std::string credit = Utils::formatMoneyWithComma(utils().storeCreditOf(product, gold)) + " " + money;
        Label* title = Label::createWithTTF(credit, "fonts/guanine.ttf", 20);
        title->setName("lbtitle");
        title->setTextColor(gold ? Color4B(120, 70, 0, 255) : Color4B(0, 90, 120, 255));
        title->setPosition(size.width / 2, size.height - 24);
        card->addChild(title, 1);
        // The listener runs long after this loop, so it keeps copies of the id and the two texts
        // instead of the reference into the product list.
        const std::string id = product.productId;
        // Money is charged only once the player has said yes to the pack and its price.
        addTouchEventListener(card, [this, id, credit, price] {
            const std::string question = Utils::replaceString(
                Utils::replaceString(text("xac_nhan_mua_goi"), "[p1]", credit), "[p2]", price);
            showPopupConfirm(question, text("dong_y"), text("bo_qua"), [this, id] {
                showWaiting(300);
                utils().purchaseItem(id, storeCreditsGold());
            });
        });
    }
}

// The card texts and the purchase call both ask this method, so a screen that overrides it changes
// them together.
bool HeaderScene::storeCreditsGold() const { return utils().ispmE(); }

// Before the store panel is built there is nothing to refresh, since initPopupIAP() reads the
// products itself. A failed cast gives null, which fillStoreCards() ignores.
void HeaderScene::onProductsChanged() {
    if (storePanel_)
        fillStoreCards(dynamic_cast<ScrollView*>(storePanel_->getChildByName("nodestore")->getChildByName("scrollstore")),
                       220);
}

// The hub keeps a single handler, so this assignment replaces whichever one was set before.
void HeaderScene::registerEventListenner() {
    BaseScene::registerEventListenner();
    if (EventHandler* hub = EventHandler::getSingletonPtr()) hub->onProductsChanged = [this] { onProductsChanged(); };
}

// The handler holds a bare `this`, so it must be gone before the scene is destroyed. It is cleared
// whoever set it, so a following screen has to register after this call, not before.
void HeaderScene::unregisterEventListenner() {
    BaseScene::unregisterEventListenner();
    if (EventHandler* hub = EventHandler::getSingletonPtr()) hub->onProductsChanged = nullptr;
}
