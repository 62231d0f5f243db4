/*
 * Builds the bar along the top of the screen and keeps it in step with the player's record.
 * initHeaderWithInfos() creates the controls with placeholder texts, and onUserDataMeResponse()
 * fills them in, at once if the record is already known and again on each later call. The current
 * money type has no field of its own: it is the tag of silverButton_, which is also null until the
 * header exists, and the money and record methods test that first. A touch on a balance goes
 * through switchMoneyType(), which informs the screen, while setMoneyType() only updates the bar.
 */
#include "frame/HeaderScene.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "frame/FrameArt.h"
#include "net/Constants.h"
#include "net/SFSRequest.h"
#include "platform/engine/Scale9Sprite.h"
#include "platform/engine/SpriteFrameCache.h"
#include "services/Avatars.h"
#include "services/Tracker.h"
#include "services/Utils.h"

using namespace velmora::engine;

Sprite* makeFrameSprite(const std::string& name);

namespace {

Utils& utils() { return Utils::getSingleton(); }

// Looks up only the normal picture, so the pressed one must come from the same place, sheet or
// file.
Button* frameButton(const std::string& normal, const std::string& pressed = "") {
    const bool inSheet = SpriteFrameCache::getInstance()->getSpriteFrameByName(normal) != nullptr;
    return Button::create(normal, pressed, "", inSheet ? TextureResType::PLIST : TextureResType::LOCAL);
}

// Offsets inside moneyGroup_, shared by the boxes and the highlight so that the highlight lands
// exactly on a box.
constexpr float kGoldX = -100;
constexpr float kSilverX = 100;
constexpr float kMoneyScale = 0.75f;

std::string levelText(int level) {
    return utils().getStringForKey("level") + ": " + std::to_string(level);
}

}  // namespace

void HeaderScene::initHeaderWithInfos() {
    Utils& u = utils();
    // Any group other than 1 counts as 0, since the header knows just these two types.
    const int32_t group = u.getCurrentMoneyGroup() == 1 ? 1 : 0;
    const bool pme = u.ispmE();
    const bool tour = u.isTourGame();
    // The middle of the bar, which hangs from 700 and is 104 high: 700 - 52 = 648.
    constexpr float y = 648;

    auto* bar = Scale9Sprite::createWithSpriteFrameName("header.png");
    // Without the frame an empty sprite stands in, so the calls below still have an object to work
    // on.
    if (!bar) bar = Scale9Sprite::create();
    // A factor below 1 widens the bar: 0.8 gives 1.25 times the design width.
    bar->setContentSize(Size(constants::kDesignWidth / getYFactor(), 104));
    bar->setAnchorPoint(Vec2::ANCHOR_MIDDLE_TOP);
    bar->setPosition(560, 700);
    bar->setName("header");
    rootLayer_->addChild(bar, 97);  // under the coffer (99) and its glow

    backButton_ = frameButton("btn_back.png", "btn_back_clicked.png");
    backButton_->setName("btnback");
    backButton_->setPosition(Vec2(50, y));
    rootLayer_->addChild(backButton_, 101);
    // The button is the back key on the screen: the menu asks before it logs out either way.
    addTouchEventListener(backButton_, [this] { onKeyBack(); });

    auto* avatar = frameButton("avatar.png");
    // showOwnPortrait() finds the button by this name under rootLayer_.
    avatar->setName("btnavatar");
    avatar->setPosition(Vec2(135, y));
    rootLayer_->addChild(avatar, 101);
    // The record is fetched at the touch, not when the bar is built, so the popup gets the current
    // one.
    addTouchEventListener(avatar, [this] { showPopupUserInfo(utils().getUserDataMe(), true); });
    activationDot_ = makeFrameSprite("circle_red.png");
    activationDot_->setScale(0.45f);
    activationDot_->setPosition(Vec2(168, y + 30));
    activationDot_->setVisible(false);
    rootLayer_->addChild(activationDot_, 102);

    // One line over the money boxes' row, which sits a little lower to leave it room; a wrapped
    // name would run over the ID below it.
    nameLabel_ = Label::createWithTTF("", "fonts/arialbd.ttf", 23);
    nameLabel_->setName("lbdisplayname");
    nameLabel_->setAnchorPoint(Vec2::ANCHOR_MIDDLE_LEFT);
    nameLabel_->setPosition(185, y + 30);
    rootLayer_->addChild(nameLabel_, 101);
    idLabel_ = Label::createWithTTF("", "fonts/arial.ttf", 23);
    idLabel_->setName("lbid");
    idLabel_->setAnchorPoint(Vec2::ANCHOR_MIDDLE_LEFT);
    idLabel_->setPosition(185, y);
    rootLayer_->addChild(idLabel_, 101);
    levelLabel_ = Label::createWithTTF(levelText(0), "fonts/arialbd.ttf", 23);
    levelLabel_->setName("lblevel");
    levelLabel_->setAnchorPoint(Vec2::ANCHOR_MIDDLE_LEFT);
    levelLabel_->setPosition(185, y - 28);
    rootLayer_->addChild(levelLabel_, 101);

    moneyGroup_ = Node::create();
    moneyGroup_->setName("moneygroup");
    moneyGroup_->setPosition(540, y - 8);
    rootLayer_->addChild(moneyGroup_, 101);
    goldButton_ = frameButton("money_bg.png");
    goldButton_->setName("btngold");
    goldButton_->setScale(kMoneyScale);
    goldButton_->setPosition(Vec2(kGoldX, 0));
    moneyGroup_->addChild(goldButton_, 0);
    addTouchEventListener(goldButton_, [this] { switchMoneyType(1); });
    silverButton_ = frameButton("money_bg.png");
    silverButton_->setName("btnsilver");
    silverButton_->setScale(kMoneyScale);
    silverButton_->setPosition(Vec2(kSilverX, 0));
    moneyGroup_->addChild(silverButton_, 0);
    addTouchEventListener(silverButton_, [this] { switchMoneyType(0); });
    // Order 1 puts it over the boxes (0) and under the icons and amounts (2).
    highlight_ = makeFrameSprite("chosen_bg.png");
    highlight_->setName("spchosen");
    highlight_->setScale(kMoneyScale);
    highlight_->setOpacity(150);
    moneyGroup_->addChild(highlight_, 1);
    goldIcon_ = makeFrameSprite(pme ? "icon_gold.png" : "empty.png");
    goldIcon_->setPosition(-170, 0);
    moneyGroup_->addChild(goldIcon_, 2);
    Sprite* silverIcon = makeFrameSprite("icon_silver.png");
    silverIcon->setPosition(30, 0);
    moneyGroup_->addChild(silverIcon, 2);
    goldLabel_ = Label::createWithTTF("0", "fonts/arialbd.ttf", 25);
    goldLabel_->setName("lbgold");
    goldLabel_->setTextColor(Color4B(255, 220, 90, 255));
    goldLabel_->setPosition(-85, 0);
    moneyGroup_->addChild(goldLabel_, 2);
    silverLabel_ = Label::createWithTTF("0", "fonts/arialbd.ttf", 25);
    silverLabel_->setName("lbsilver");
    silverLabel_->setTextColor(Color4B(0, 255, 255, 255));
    silverLabel_->setPosition(115, 0);
    moneyGroup_->addChild(silverLabel_, 2);
    // Must follow the creation of both buttons and the highlight: setMoneyType() tests only
    // silverButton_ but writes to all three.
    setMoneyType(group);

    auto* rank = frameButton("btn_rank.png");
    rank->setName("btnrank");
    rank->setPosition(Vec2(880, y));
    rootLayer_->addChild(rank, 101);
    addTouchEventListener(rank, [this] { openRanking(); });
    auto* settings = frameButton("btn_settings.png");
    settings->setName("btnsettings");
    settings->setPosition(Vec2(1060, y));
    rootLayer_->addChild(settings, 101);
    // The panel is built at the first press and reused afterwards.
    addTouchEventListener(settings, [this] {
        if (!settingsPanel_) initPopupSettings();
        showPopup(settingsPanel_, true);
    });

    // The casts give the braced list a single element type, which the loop needs in order to
    // deduce it.
    for (Node* n : {static_cast<Node*>(moneyGroup_), static_cast<Node*>(backButton_), static_cast<Node*>(avatar),
                    static_cast<Node*>(rank), static_cast<Node*>(settings)})
        autoScaleNode(n);

    initCofferView(Vec2(970, y - 4), 99, 0.85f);

    // An id above 0 means the record has arrived; otherwise the placeholders stay until
    // onUserDataMeResponse() is called.
    if (u.getUserDataMe().userId > 0) onUserDataMeResponse();

    // Only silver is shown in this case. This block and the next come after setMoneyType(), which
    // would otherwise move the highlight again; they leave the tag alone.
    if (!pme) {
        highlight_->setPositionX(kSilverX);
        goldButton_->setVisible(false);
        goldLabel_->setVisible(false);
    }
    if (tour) {
        highlight_->setPositionX(kGoldX);
        silverButton_->setVisible(false);
        silverLabel_->setVisible(false);
    }
}

int32_t HeaderScene::getMoneyType() const { return silverButton_ ? silverButton_->getTag() : -1; }

// Touching the type already chosen does nothing. The tag changes before onChangeMoneyType() runs,
// so a screen that calls getMoneyType() from there gets the new type.
void HeaderScene::switchMoneyType(int32_t type) {
    if (!silverButton_ || silverButton_->getTag() == type) return;
    setMoneyType(type);
    onChangeMoneyType(type);
}

// The type is not checked: 0 puts the highlight on silver, any other value on gold, and the tag
// keeps the value as given.
void HeaderScene::setMoneyType(int32_t type) {
    if (!silverButton_) return;
    silverButton_->setTag(type);
    goldButton_->setTag(type);
    highlight_->setPositionX(type == 0 ? kSilverX : kGoldX);
}

void HeaderScene::onUserDataMeResponse() {
    if (!silverButton_) return;
    Utils& u = utils();
    const UserData& me = u.getUserDataMe();
    goldLabel_->setString(Utils::formatMoneyWithComma(me.gold));
    silverLabel_->setString(Utils::formatMoneyWithComma(me.silver));
    idLabel_->setString("ID: " + std::to_string(me.userId));
    levelLabel_->setString(levelText(me.level));
    nameLabel_->setString(me.displayName);
    // Comes after setString() so that the fitting works on the new name.
    fitLabel(nameLabel_, 320, 0.8f);
    activationDot_->setVisible(u.ispmE() && !me.activated);
    showOwnPortrait(me.userId);
    // Done at each update of the record, because a card's credit shows up only as a higher gold
    // balance.
    trackScratchCardPurchase();
}

// The header shows the player the portrait the table shows of them, over the silhouette.
void HeaderScene::showOwnPortrait(int32_t userId) {
    Node* button = rootLayer_->getChildByName("btnavatar");
    if (!button) return;
    const std::string portrait = avatarFrameFor(userId);
    // If the portrait's frame is not loaded, the button keeps the look it has.
    if (!SpriteFrameCache::getInstance()->getSpriteFrameByName(portrait)) return;
    auto* picture = button->getChildByName<Sprite*>("spportrait");
    // The sprite is created once and found by name afterwards, so later calls change its frame
    // instead of stacking another on top.
    if (!picture) {
        picture = makeFrameSprite(portrait);
        picture->setName("spportrait");
        button->addChild(picture, 1);
    }
    picture->setSpriteFrame(portrait);
    const Size box = button->getContentSize(), own = picture->getContentSize();
    // Makes the portrait as wide as the button's shorter side: for a button of 80 by 90 and a
    // portrait 160 wide, 80 / 160 = 0.5. The content size ignores the scale, so repeated calls do
    // not add up. The test avoids dividing by zero for an empty picture.
    if (own.width > 0) picture->setScale(std::min(box.width, box.height) / own.width);
    picture->setPosition(box.width / 2, box.height / 2);
}

// A filled scratchCardProvider marks a submitted card not yet reported. Its value is worked out
// from the gold gained since entry, as the largest listed amount not above the gain: 120000 gives
// 100000, while 9000 gives 0 and keeps the card pending.
void HeaderScene::trackScratchCardPurchase() {
    if (scratchCardProvider.empty()) return;
    // Must stay in ascending order, because the loop keeps the last amount that fits.
    static constexpr std::array<double, 9> kAmounts{10000, 20000, 30000, 50000, 100000,
                                                    200000, 300000, 500000, 1000000};
    const double gained = utils().getUserDataMe().gold - getGoldAtEntry();
    double amount = 0;
    for (double a : kAmounts)
        if (a <= gained) amount = a;
    // Below the smallest card the balance has not caught up yet: wait for the next update.
    if (amount == 0) return;
    if (auto* t = Tracker::getSingletonPtr()) t->trackPurchaseSuccess("Card", scratchCardProvider, "VND", amount);
    // Cleared so that later updates do not report the same card again, even when there is no
    // tracker.
    scratchCardProvider.clear();
}
