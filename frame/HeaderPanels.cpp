// The panels the header opens: player information, settings and the store.

#include "frame/HeaderScene.h"

#include <algorithm>

#include "frame/FrameArt.h"
#include "net/EventHandler.h"
#include "net/SFSRequest.h"

#include "platform/engine/ScrollView.h"
#include "platform/engine/SpriteFrameCache.h"
#include "platform/engine/UserDefault.h"
#include "services/Utils.h"

using namespace velmora::engine;

namespace {

Utils& utils() { return Utils::getSingleton(); }
std::string text(const std::string& key) { return utils().getStringForKey(key); }

Label* addLabel(Node* parent, const std::string& name, const std::string& font, float size, Vec2 at) {
    Label* label = Label::createWithTTF("", font, size);
    label->setName(name);
    label->setAnchorPoint(Vec2::ANCHOR_MIDDLE_LEFT);
    label->setPosition(at);
    parent->addChild(label, 2);
    return label;
}

}  // namespace

void HeaderScene::initPopupUserInfo() {
    userInfoPanel_ = createPopup("title_thongtin.png", false, false);
    userInfoPanel_->setName("popupuserinfo");
    Sprite* avatar = makeFrameSprite("avatar_default.png");
    avatar->setPosition(-220, 40);
    userInfoPanel_->addChild(avatar, 1);

    Node* block = Node::create();
    block->setName("nodeinfo");
    userInfoPanel_->addChild(block, 2);
    Label* appellation = addLabel(block, "lbappellation", "fonts/aristote.ttf", 26, Vec2(-280, -40));
    (void)appellation;
    addLabel(block, "lbuname", "fonts/arial.ttf", 24, Vec2(-100, 130));
    addLabel(block, "lbuname1", "fonts/arialbd.ttf", 24, Vec2(-100, 95));
    addLabel(block, "lbid", "fonts/arial.ttf", 22, Vec2(-100, 60));
    addLabel(block, "lbgold", "fonts/arial.ttf", 22, Vec2(-100, 25));
    addLabel(block, "lbsilver", "fonts/arial.ttf", 22, Vec2(-100, -10));
    addLabel(block, "lbwin", "fonts/arial.ttf", 22, Vec2(-100, -45));
    addLabel(block, "lbtotal", "fonts/arial.ttf", 22, Vec2(100, -45));
    addLabel(block, "lbbigwin", "fonts/arial.ttf", 22, Vec2(-100, -80));
    addLabel(block, "lbbigcrest", "fonts/arial.ttf", 22, Vec2(-100, -115));

    auto addButton = [this](const std::string& picture, const std::string& name, Vec2 at) {
        Button* b = Button::create(picture, "", "", frameResType(picture));
        b->setName(name);
        b->setPosition(at);
        userInfoPanel_->addChild(b, 3);
        return b;
    };
    addTouchEventListener(addButton("btn_lichsu.png", "btnhistory", Vec2(-200, -180)), [this] { showPopupHistory(); });
    addTouchEventListener(addButton("btn_kichhoat.png", "btnactive", Vec2(0, -180)),
                          [] { utils().activeAccountKit(); });
    addTouchEventListener(addButton("btn_logout_fb.png", "btnlogoutfb", Vec2(200, -180)), [this] {
        setGiveUp(true);
        if (auto* r = SFSRequest::getSingletonPtr()) r->Disconnect();
        utils().logoutFacebook();
    });
}

void HeaderScene::showPopupUserInfo(const UserData& user, bool allowHistory) {
    if (!userInfoPanel_) initPopupUserInfo();
    Utils& u = utils();
    const UserData& me = u.getUserDataMe();
    const bool own = user.userId == me.userId && user.userName == me.userName;
    Node* block = userInfoPanel_->getChildByName("nodeinfo");
    auto set = [block](const std::string& name, const std::string& value, bool visible = true) {
        auto* label = block->getChildByName<Label*>(name);
        label->setString(value);
        label->setVisible(visible);
    };
    const AppellationData appellation = u.getAppellationByLevel(user.level);
    set("lbappellation", appellation.name);
    block->getChildByName<Label*>("lbappellation")
        ->setTextColor(Color4B(appellation.color.r, appellation.color.g, appellation.color.b, 255));
    set("lbuname", text("login") + ": " + user.userName);
    set("lbuname1", user.displayName);
    set("lbid", "ID: " + std::to_string(user.userId), own);
    set("lbgold", text("quan") + ": " + Utils::formatMoneyWithComma(user.gold), own);
    set("lbsilver", text("xu") + ": " + Utils::formatMoneyWithComma(user.silver), own);
    set("lbwin", text("thang") + ": " + std::to_string(user.wins));
    set("lbtotal", text("tong") + ": " + std::to_string(user.totalMatches));
    set("lbbigwin", text("thang_lon_nhat") + ": " + Utils::formatMoneyWithComma(user.extraInt));
    set("lbbigcrest", text("u_to_nhat") + ": " + user.extraText);
    // Another player's block has fewer lines: it sits higher.
    block->setPositionY(own ? -45 : 20);

    userInfoPanel_->getChildByName("btnhistory")->setVisible(own && allowHistory);
    userInfoPanel_->getChildByName("btnactive")
        ->setVisible(own && !me.activated && u.ispmE());
    userInfoPanel_->getChildByName("btnlogoutfb")->setVisible(own && u.loginKind == 1);
    showPopup(userInfoPanel_, true);
}

void HeaderScene::initPopupSettings() {
    settingsPanel_ = createPopup("title_caidat.png", false, false);
    settingsPanel_->setName("popupsettings");
    UserDefault* store = UserDefault::getInstance();
    auto addBox = [this](const std::string& key, float y, bool on) {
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
    soundBox_ = addBox("sound", 60, store->getBoolForKey("KEY_SOUND", true));
    soundBox_->setName("cbsound");
    inviteBox_ = addBox("reject_all_invitation", -20, store->getBoolForKey("KEY_INVITATION", false));
    inviteBox_->setName("cbinvitation");
    Button* ok = Button::create("btn_submit.png", "btn_submit_clicked.png", "", frameResType("btn_submit.png"));
    ok->setName("btnsubmit");
    ok->setPosition(Vec2(0, -150));
    settingsPanel_->addChild(ok, 2);
    addTouchEventListener(ok, [this] {
        hidePopup(settingsPanel_, true);
        Utils& u = utils();
        u.soundOn = soundBox_->isSelected();
        u.rejectInvitations = inviteBox_->isSelected();
        UserDefault::getInstance()->setBoolForKey("KEY_SOUND", u.soundOn);
        UserDefault::getInstance()->setBoolForKey("KEY_INVITATION", u.rejectInvitations);
    });
}

void HeaderScene::initPopupIAP() {
    storePanel_ = createPopup("title_naptien.png", true, false);
    storePanel_->setName("popupiap");
    Node* store = Node::create();
    store->setName("nodestore");
    store->setContentSize(Size(810, 466));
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

void HeaderScene::fillStoreCards(ScrollView* list, float step) {
    if (!list) return;
    list->removeAllChildren();
    const auto& products = utils().getProducts();
    const float height = list->getContentSize().height;
    list->setInnerContainerSize(
        Size(std::max(list->getContentSize().width, 10 + step * static_cast<float>(products.size())), height));
    float x = 110;
    for (const ProductData& product : products) {
        Button* card = Button::create("box_shop.png", "", "", frameResType("box_shop.png"));
        card->setName(product.productId);
        card->setPosition(Vec2(x, height / 2));
        x += step;
        list->addChild(card);
        const Size size = card->getContentSize();
        Sprite* picture = makeFrameSprite("icon_money.png");
        picture->setName("itemimage");
        picture->setPosition(size.width / 2, size.height * 0.6f);
        card->addChild(picture, 1);
        Label* price = Label::createWithTTF(Utils::formatMoneyWithComma(product.price) + " " + text("vnd"),
                                            "fonts/arialbd.ttf", 20);
        price->setName("lbprice");
        price->setTextColor(Color4B(140, 20, 10, 255));
        price->setPosition(size.width / 2, 24);
        card->addChild(price, 1);
        Label* title = Label::createWithTTF(product.title, "fonts/guanine.ttf", 20);
        title->setName("lbtitle");
        title->setTextColor(Color4B(60, 30, 10, 255));
        title->setPosition(size.width / 2, size.height - 24);
        card->addChild(title, 1);
        const std::string id = product.productId;
        addTouchEventListener(card, [this, id] {
            showWaiting(300);
            utils().purchaseItem(id);
        });
    }
}

void HeaderScene::onProductsChanged() {
    if (storePanel_)
        fillStoreCards(dynamic_cast<ScrollView*>(storePanel_->getChildByName("nodestore")->getChildByName("scrollstore")),
                       220);
}

void HeaderScene::registerEventListenner() {
    BaseScene::registerEventListenner();
    if (EventHandler* hub = EventHandler::getSingletonPtr()) hub->onProductsChanged = [this] { onProductsChanged(); };
}

void HeaderScene::unregisterEventListenner() {
    BaseScene::unregisterEventListenner();
    if (EventHandler* hub = EventHandler::getSingletonPtr()) hub->onProductsChanged = nullptr;
}
