// The table's menu (settings and chat), the chat with its quick phrases, invitations of lobby
// players into empty seats, kicking and the ga pot.

#include "table/GameScene.h"

#include <algorithm>
#include <cstdio>

#include "frame/FrameArt.h"
#include "net/Constants.h"
#include "net/SFSRequest.h"
#include "platform/engine/ActionInstant.h"
#include "platform/engine/ActionInterval.h"
#include "platform/engine/Director.h"
#include "platform/engine/Scale9Sprite.h"
#include "platform/engine/ScrollView.h"
#include "platform/engine/SpriteFrameCache.h"
#include "platform/engine/Touch.h"
#include "services/Utils.h"

using namespace velmora::engine;

namespace {

Utils& utils() { return Utils::getSingleton(); }
SFSRequest& requests() { return SFSRequest::getSingleton(); }
std::string text(const std::string& key) { return utils().getStringForKey(key); }

// Looks for the picture among the loaded sprite frames first and as a file of its own second.
Scale9Sprite* nineSlice(const std::string& name, Size size) {
    Scale9Sprite* s = SpriteFrameCache::getInstance()->getSpriteFrameByName(name)
                          ? Scale9Sprite::createWithSpriteFrameName(name)
                          : Scale9Sprite::create(name);
    // With neither found, an empty sprite takes the picture's place, so that the size can still be
    // set and the layout holds.
    if (!s) s = Scale9Sprite::create();
    s->setContentSize(size);
    return s;
}

// Marks the slide of the menu buttons, so that showMenuButtons and hideMenuButtons can tell
// whether one is still running.
constexpr int kMenuMoveTag = 7200;

}  // namespace

// ---- Menu ------------------------------------------------------------------------------------------------------

void GameScene::buildMenu() {
    const Size win = Director::getInstance()->getWinSize();
    // The folded menu is a pile: both menu buttons and the two arrows share this corner, and
    // unfolding measures its steps from here.
    menuCorner_ = Vec2(win.width - 50, win.height - 50);
    const char* frames[] = {"btn_settings.png", "btn_chat.png"};
    const char* names[] = {"btnsettings", "btnchat"};
    for (int k = 0; k < 2; ++k) {
        Button* b = makeFrameButton(frames[k], "");
        b->setName(names[k]);
        b->setPosition(menuCorner_);
        // While folded, the button lies under the arrow at the same spot, so it must not react
        // until showMenuButtons has switched it on.
        b->setEnabled(false);
        rootLayer_->addChild(b, 160);
        menuButtons_[k] = b;
    }
    addTouchEventListener(menuButtons_[0], [this] { showSettings(); });
    addTouchEventListener(menuButtons_[1], [this] { showChat(); });
    btnExpand_ = makeFrameButton("btn_down.png", "");
    btnExpand_->setName("btndown");
    btnExpand_->setPosition(menuCorner_);
    // One above the menu buttons' 160, so the arrow covers them in the corner.
    rootLayer_->addChild(btnExpand_, 161);
    addTouchEventListener(btnExpand_, [this] { showMenuButtons(); });
    btnCollapse_ = makeFrameButton("btn_up.png", "");
    btnCollapse_->setName("btnup");
    btnCollapse_->setPosition(menuCorner_);
    // One arrow shows at a time, and the table starts with the menu folded.
    btnCollapse_->setVisible(false);
    rootLayer_->addChild(btnCollapse_, 161);
    addTouchEventListener(btnCollapse_, [this] { hideMenuButtons(); });

    btnBack_ = makeFrameButton("btn_back.png", "btn_back_clicked.png");
    btnBack_->setName("btnback");
    btnBack_->setPosition(45, win.height - 50);
    rootLayer_->addChild(btnBack_, 160);
    addTouchEventListener(btnBack_, [this] { onBackScene(); });

    // The corner buttons stay round in a window of another shape.
    for (Button* b : {menuButtons_[0], menuButtons_[1], btnExpand_, btnCollapse_, btnBack_}) autoScaleNode(b);

    // The ga pot sits in the middle of the gap between the signal icon and the menu, which
    // narrows in a wide window.
    btnGa_ = makeFrameSprite("btn_ga_off.png");
    btnGa_->setName("btnga");
    // The tag holds the state of the pot, 0 for none and 1 for one; onRoomDataGaResponse keeps it
    // in step with the picture.
    btnGa_->setTag(0);
    // A tour table has no ga pot. Hiding the badge also switches off its touches, since touchGa
    // turns a hidden badge down.
    btnGa_->setVisible(!tourTable_);
    rootLayer_->addChild(btnGa_, 160);
    autoScaleNode(btnGa_);
    // Read after autoScaleNode has run on the arrow, so that the edge is the one really on screen.
    const float menuLeft = btnExpand_->getBoundingBox().getMinX();
    // Without a signal icon a gap of 190 is assumed, which puts the badge 95 to the left of the
    // menu.
    const float signalRight = getSignalIcon() ? getSignalIcon()->getBoundingBox().getMaxX() : menuLeft - 190;
    btnGa_->setPosition((signalRight + menuLeft) / 2, win.height - 50);
    gaLabel_ = Label::createWithTTF("", "fonts/arial.ttf", 20);
    gaLabel_->setName("lbga");
    // Standing on its bottom edge, a larger text grows up towards the badge, not onto the rows.
    gaLabel_->setAnchorPoint(Vec2::ANCHOR_MIDDLE_BOTTOM);
    // The label hangs from its bottom edge, so half a line is added to the drop: a single unscaled
    // line then has its middle 52 below the badge's centre.
    gaLabel_->setPosition(btnGa_->getPosition() - Vec2(0, 52 + gaLabel_->getLineHeight() / 2));
    gaLabel_->setVisible(!tourTable_);
    rootLayer_->addChild(gaLabel_, 160);
    autoScaleNode(gaLabel_);
}

void GameScene::showMenuButtons() {
    // A tap during a slide is ignored. Both buttons start together and take 0.2 s, so asking one
    // of them is enough.
    if (menuButtons_[1]->getActionByTag(kMenuMoveTag)) return;
    btnCollapse_->setVisible(true);
    btnExpand_->setVisible(false);
    // The first button stops 90 below the corner and the second 180 below it.
    for (int k = 0; k < 2; ++k) {
        menuButtons_[k]->setEnabled(true);
        menuButtons_[k]->stopActionByTag(kMenuMoveTag);
        // The root layer already carries the window's Y factor: scaling the step again would
        // stack the buttons onto each other in a wide window.
        Action* move = MoveTo::create(0.2f, menuCorner_ - Vec2(0, 90.f * (k + 1)));
        move->setTag(kMenuMoveTag);
        menuButtons_[k]->runAction(move);
    }
}

void GameScene::hideMenuButtons() {
    if (menuButtons_[1]->getActionByTag(kMenuMoveTag)) return;
    btnCollapse_->setVisible(false);
    btnExpand_->setVisible(true);
    for (Button* b : menuButtons_) {
        // Switched off as the slide begins, not when it ends, so a button on its way back can no
        // longer be pressed.
        b->setEnabled(false);
        b->stopActionByTag(kMenuMoveTag);
        Action* move = MoveTo::create(0.2f, menuCorner_);
        move->setTag(kMenuMoveTag);
        b->runAction(move);
    }
}

// ---- Chat ------------------------------------------------------------------------------------------------------

std::string GameScene::stripCodePrefix(std::string text) {
    // Takes off repeated prefixes as well, so that what is left does not start with one and get
    // dropped by onPublicMessage. A text that is just the prefix stays, and onPublicMessage shows
    // it, as both ask for something after the prefix.
    const std::string prefix = kCodePrefix;
    while (text.size() > prefix.size() && text.compare(0, prefix.size(), prefix) == 0) text.erase(0, prefix.size());
    return text;
}

void GameScene::buildChat() {
    chatPopup_ = Node::create();
    chatPopup_->setName("popupchat");
    // The children are placed around this point, so their coordinates count from the middle of the
    // popup.
    chatPopup_->setPosition(560, 350);
    chatPopup_->setVisible(false);
    rootLayer_->addChild(chatPopup_, kPopupZ);

    Scale9Sprite* shade = nineSlice("white.png", Size(1500, 400));
    shade->setName("spbg");
    shade->setColor(Color3B::BLACK);
    chatPopup_->addChild(shade);

    chatInput_ = EditBox::create(Size(750, 65), "box_input.png", frameResType("box_input.png"));
    chatInput_->setName("tfinput");
    chatInput_->setPosition(Vec2(-140, 150));
    // Limits what is typed; the quick phrases do not pass through this box.
    chatInput_->setMaxLength(100);
    chatInput_->setFont("Arial", 25);
    chatInput_->setFontColor(Color3B::WHITE);
    chatInput_->setPlaceHolder(text("type_here_to_chat"));
    chatInput_->setPlaceholderFont("Arial", 30);
    chatInput_->setPlaceholderFontColor(Color3B(150, 150, 150));
    chatInput_->setInputMode(EditBox::InputMode::SINGLE_LINE);
    chatInput_->setReturnType(EditBox::KeyboardReturnType::DONE);
    chatPopup_->addChild(chatInput_, 1);

    Button* send = makeFrameButton("btn_send.png", "btn_send_clicked.png");
    send->setName("btnsend");
    send->setPosition(Vec2(350, 150));
    send->setScale(1.1f);
    chatPopup_->addChild(send, 1);
    addTouchEventListener(send, [this] { sendChat(); });

    Button* close = makeFrameButton("btn_dong.png", "btn_dong_clicked.png");
    close->setName("btnclose");
    close->setPosition(Vec2(490, 150));
    close->setScale(0.8f);
    chatPopup_->addChild(close, 1);
    addTouchEventListener(close, [this] {
        // Closing throws the unsent text away, so the box is empty when the chat is opened again.
        chatInput_->setText("");
        hidePopup(chatPopup_, true);
    });

    // The quick phrases, two a row, in the dictionary's order.
    std::vector<std::pair<std::string, std::string>> phrases;
    {
        const auto table = Utils::readTextTable("lang/chat.xml");
        phrases.assign(table.begin(), table.end());
        // Sorted by key, since the keys and not the phrases come first in the pairs. This fixes
        // which button gets which place.
        std::sort(phrases.begin(), phrases.end());
    }
    ScrollView* scroll = ScrollView::create();
    scroll->setName("scrollchat");
    scroll->setDirection(ScrollView::Direction::VERTICAL);
    scroll->setContentSize(Size(constants::kDesignWidth, 300));
    // The popup stands at x 560, so -560 brings the list back to the left edge of the root layer.
    scroll->setPosition(Vec2(-560, -200));
    // Four whole rows show at once, and the last row scrolls fully into view.
    constexpr float kRowStep = 74, kRowHeight = 60, kMargin = 8;
    // An odd phrase at the end gets a row of its own: seven phrases make (7 + 1) / 2 = 4 rows.
    const auto rows = static_cast<float>((phrases.size() + 1) / 2);
    // At least as high as the visible part, so a short list still starts at the top. Four rows
    // need 16 + 4 * 74 = 312 and scroll a little; three need 238 and get 300.
    const float inner = std::max(300.f, 2 * kMargin + kRowStep * rows);
    scroll->setInnerContainerSize(Size(constants::kDesignWidth, inner));
    chatPopup_->addChild(scroll, 1);
    for (std::size_t i = 0; i < phrases.size(); ++i) {
        Button* b = Button::create("box_input.png", "", "", frameResType("box_input.png"));
        b->setScale9Enabled(true);
        b->setContentSize(Size(500, kRowHeight));
        // Even entries go left and odd ones right, and y counts down from the top of the inner
        // area: entry 5 is in the right column, third row, at inner - 8 - 30 - 148.
        b->setPosition(Vec2(i % 2 == 0 ? 290 : 830,
                            inner - kMargin - kRowHeight / 2 - kRowStep * static_cast<float>(i / 2)));
        b->setTitleText(phrases[i].second);
        b->setTitleFontSize(20);
        b->setName(phrases[i].first);
        scroll->getInnerContainer()->addChild(b);
        // The key is copied into the handler because phrases is gone by the time the button is
        // pressed.
        addTouchEventListener(b, [this, key = phrases[i].first] {
            // What goes out is the phrase's key, not the text on the button.
            requests().SendPublicMessage(key);
            hidePopup(chatPopup_, true);
        });
    }
}

void GameScene::showChat() { showPopup(chatPopup_, true); }

void GameScene::sendChat() {
    const std::string typed = chatInput_->getText();
    // Nothing typed means nothing sent, and the popup stays open.
    if (typed.empty()) return;
    // Without the stripping, a typed text that begins with the code prefix would be taken for data
    // and not shown.
    requests().SendPublicMessage(stripCodePrefix(typed));
    chatInput_->setText("");
    hidePopup(chatPopup_, true);
}

void GameScene::onPublicMessage(int32_t senderId, const std::string& message) {
    // Coded messages carry data between clients; they are not for the eye.
    const std::string prefix = kCodePrefix;
    // The same test as in stripCodePrefix; the two have to change together, or typed messages
    // could vanish.
    if (message.size() > prefix.size() && message.compare(0, prefix.size(), prefix) == 0) return;
    const int seat = seatOf(senderId);
    // The message appears 30 above the place of the player who sent it.
    showToast(std::to_string(senderId), message, kSeatPositions[seat] + Vec2(0, 30), Color3B::WHITE,
              Color3B(80, 80, 80), 200);
}

// ---- Invitations -------------------------------------------------------------------------------------------------

void GameScene::buildInvitePopup() {
    invitePopup_ = Node::create();
    invitePopup_->setName("popupinvite");
    invitePopup_->setPosition(560, 350);
    invitePopup_->setVisible(false);
    // One above the chat popup, so the invitations cover it if both are open.
    rootLayer_->addChild(invitePopup_, kPopupZ + 1);

    Scale9Sprite* bg = nineSlice("popup_bg.png", Size(750, 550));
    bg->setName("spbg");
    invitePopup_->addChild(bg);
    Sprite* title = makeFrameSprite("title_moichoi.png");
    title->setName("sptitle");
    title->setScale(0.8f);
    // Centred 250 above the middle, which is 25 below the top edge of the 550 high background.
    title->setPosition(0, 550.f / 2 - 25);
    invitePopup_->addChild(title, 1);

    Scale9Sprite* inside = nineSlice("box.png", Size(650, 460));
    // onLobbyUserResponse looks up "inside" for the row width and "scroll" for the list, so these
    // two names must stay as they are.
    inside->setName("inside");
    inside->setPosition(0, -15);
    inside->setOpacity(200);
    invitePopup_->addChild(inside, 1);

    ScrollView* scroll = ScrollView::create();
    scroll->setName("scroll");
    scroll->setDirection(ScrollView::Direction::VERTICAL);
    scroll->setContentSize(Size(650, 440));
    scroll->setPosition(Vec2(-325, -235));
    invitePopup_->addChild(scroll, 2);

    Button* close = makeFrameButton("btn_dong.png", "btn_dong_clicked.png");
    close->setName("btnclose");
    close->setPosition(Vec2(750.f / 2 - 35, 550.f / 2 - 30));
    invitePopup_->addChild(close, 3);
    addTouchEventListener(close, [this] { hidePopup(invitePopup_, true); });
}

void GameScene::onLobbyUserResponse(const std::vector<UserData>& users) {
    // A list counts only as the answer to a request. Clearing the flag keeps a second list from
    // opening the popup again unasked.
    if (!inviteListRequested_) return;
    inviteListRequested_ = false;
    // Built with the first answer and kept from then on, together with its rows.
    if (!invitePopup_) buildInvitePopup();

    auto* scroll = dynamic_cast<ScrollView*>(invitePopup_->getChildByName("scroll"));
    const float w = invitePopup_->getChildByName("inside")->getContentSize().width;
    const float height = scroll->getContentSize().height;
    float f = 60.f * static_cast<float>(users.size());
    // Short lists are stretched to the visible height so that the first row starts at the top.
    // Five users need 300, less than 440, so f becomes 415 and the inner area 440; ten users give
    // 600 and 625.
    if (f < height) f = height - 25;
    scroll->setInnerContainerSize(Size(w, f + 25));
    const bool gold = utils().getCurrentMoneyGroup() == 1;

    for (std::size_t r = 0; r < users.size(); ++r) {
        // Rows are kept between lists and made when one is short. As r grows by one at a time, at
        // most one row is added per user and inviteRows_[r] exists below.
        if (r == inviteRows_.size()) {
            Node* row = Node::create();
            Label* name = Label::createWithSystemFont("", "Arial", 25);
            name->setName("lbname");
            name->setAnchorPoint(Vec2::ANCHOR_MIDDLE_LEFT);
            // The columns are measured from the box's width: at 650 the name gets 300, the coin
            // stands at 290, the amount starts at 310 and the button is at 580.
            name->setDimensions(w - 350, 30);
            row->addChild(name);
            Sprite* coin = makeFrameSprite("icon_silver.png");
            coin->setName("spcoin");
            coin->setScale(0.6f);
            coin->setPosition(w - 360, 0);
            row->addChild(coin);
            Label* money = Label::createWithSystemFont("", "Arial", 25);
            money->setName("lbmoney");
            money->setAnchorPoint(Vec2::ANCHOR_MIDDLE_LEFT);
            money->setPosition(w - 340, 0);
            row->addChild(money);
            Button* invite = makeFrameButton("btn_moi.png", "btn_moi_clicked.png");
            invite->setName("btninvite");
            invite->setScale(0.7f);
            invite->setPosition(Vec2(w - 70, 0));
            row->addChild(invite);
            addTouchEventListener(invite, [invite] {
                // Hidden at once, so a user is invited no more than once per list; the next list
                // shows the button again.
                invite->setVisible(false);
                // The tag is read at the press, not when the row is made, because the same row
                // serves another user in the next list.
                requests().RequestGameInvitePlayer(invite->getTag());
            });
            scroll->getInnerContainer()->addChild(row);
            inviteRows_.push_back(row);
        }
        const UserData& u = users[r];
        Node* row = inviteRows_[r];
        row->setVisible(true);
        // Counted down from f, which is 25 below the top of the inner area: with ten users the
        // first row is at 600 and the last at 60.
        row->setPosition(0, f - 60.f * static_cast<float>(r));
        row->getChildByName<Label*>("lbname")->setString(u.displayName);
        row->getChildByName<Sprite*>("spcoin")->setSpriteFrame(gold ? "icon_gold.png" : "icon_silver.png");
        auto* money = row->getChildByName<Label*>("lbmoney");
        // Picture, amount and colour all follow the same money group, so they have to be set again
        // for a reused row.
        money->setString(Utils::formatMoneyWithComma(gold ? u.gold : u.silver));
        money->setColor(gold ? Color3B::YELLOW : Color3B(0, 255, 255));
        auto* invite = row->getChildByName<Button*>("btninvite");
        invite->setVisible(true);
        // The game server's id of the user: the invitation is addressed inside the zone.
        invite->setTag(u.sfsId);
    }
    // Rows left over from a longer list are hidden, not removed, and wait there for the next long
    // one.
    for (std::size_t r = users.size(); r < inviteRows_.size(); ++r) inviteRows_[r]->setVisible(false);
    showEmptyNotice(invitePopup_, users.empty(), text("khong_co_ai_de_moi"), Vec2(0, 0));
    showPopup(invitePopup_, true);
}

// ---- Kick and the ga pot -------------------------------------------------------------------------------------------

void GameScene::showKickConfirm(int relative) {
    // The id is taken before the question appears, so the answer concerns the player who was asked
    // about, even if the seat has changed hands by then.
    const int32_t sfsId = seats_[relative]->getSfsId();
    showPopupNotice(text("ban_muon_da_nguoi_nay_ra"), [sfsId] { requests().RequestGameKickPlayer(sfsId); }, true, -1);
}

bool GameScene::touchGa(Touch* touch) {
    if (!btnGa_->isVisible()) return false;
    // The badge is a sprite and not a button, so the hit test is done by hand. In its own
    // coordinates the plain content size serves as the bounds, whatever the scale on screen.
    const Vec2 local = btnGa_->convertToNodeSpace(touch->getLocation());
    const Size size = btnGa_->getContentSize();
    if (local.x < 0 || local.y < 0 || local.x > size.width || local.y > size.height) return false;
    // The request goes out just for the owner of an ordinary table that is still waiting. Other
    // touches on the badge do nothing but still return true, as they did hit it.
    if (!tourTable_ && isOwner() && isWaiting()) requests().RequestGameGa();
    return true;
}

void GameScene::onRoomDataGaResponse(bool hasGa, double amount) {
    if (isWaitingShown()) hideWaiting();
    // The tag and the picture change together, and the label is emptied when there is no pot.
    btnGa_->setTag(hasGa ? 1 : 0);
    btnGa_->setSpriteFrame(hasGa ? "btn_ga_on.png" : "btn_ga_off.png");
    gaLabel_->setString(hasGa ? Utils::formatMoneyWithComma(amount) : "");
    // Under the badge, but a long pot ends short of the unfolded menu's column.
    const float width = gaLabel_->getBoundingBox().size.width;
    const float menuLeft = btnExpand_->getBoundingBox().getMinX();
    // The label is centred on its x, so half its width is kept free plus a gap of 4. With the menu
    // at 1000 and a text 200 wide it stands no further right than 896 and ends at 996. Starting
    // from the badge's place each time lets a shorter amount move back under it.
    gaLabel_->setPositionX(std::min(btnGa_->getPositionX(), menuLeft - 4 - width / 2));
}
