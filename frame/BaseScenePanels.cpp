// The information panels the screens share: a player's information, the ranking, the paged
// play history, the jackpot ("coffer") with its guide and winners, and the event ticker.

#include <algorithm>
#include <array>

#include "frame/BaseScene.h"

#include "net/MatchRecord.h"
#include "frame/FrameArt.h"
#include "net/SFSRequest.h"
#include "platform/engine/Action.h"
#include "platform/engine/ActionInstant.h"
#include "platform/engine/ActionInterval.h"
#include "platform/engine/Scale9Sprite.h"
#include "platform/engine/ScrollView.h"
#include "platform/engine/SpriteFrameCache.h"
#include "services/Avatars.h"
#include "services/Utils.h"

using namespace velmora::engine;

namespace {

Utils& utils() { return Utils::getSingleton(); }
std::string text(const std::string& key) { return utils().getStringForKey(key); }
// May be null while there is no request singleton, so the code here tests the pointer before
// sending. A panel then still opens, with whatever data is already held.
SFSRequest* requests() { return SFSRequest::getSingletonPtr(); }

// Makes an empty label and hands it to the parent. The anchor is the middle of the left edge, so
// `at` gives where the text begins and its vertical centre, and a longer text grows to the right
// without moving.
Label* addLabel(Node* parent, const std::string& name, const std::string& font, float size, Vec2 at) {
    Label* label = Label::createWithTTF("", font, size);
    label->setName(name);
    label->setAnchorPoint(Vec2::ANCHOR_MIDDLE_LEFT);
    label->setPosition(at);
    parent->addChild(label, 2);
    return label;
}

// Looks for the picture among the loaded sheet frames first and only then as a file of its own.
// The bottom-left anchor lets callers place the box by its corner.
Scale9Sprite* makeBox(const std::string& frame, Size size) {
    Scale9Sprite* box = SpriteFrameCache::getInstance()->getSpriteFrameByName(frame)
                            ? Scale9Sprite::createWithSpriteFrameName(frame)
                            : Scale9Sprite::create(frame);
    // A picture found in neither place still gives a box, without a picture, so callers can size,
    // tint and place the result without a null test.
    if (!box) box = Scale9Sprite::create();
    box->setContentSize(size);
    box->setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
    return box;
}

// Builds a vertical list that belongs to no parent yet; the caller adds it. The size given here is
// the viewport. The inner height, which decides how far it scrolls, is set later by stackRows or
// by setCofferGuide.
ScrollView* makeList(const std::string& name, Vec2 at, Size size) {
    ScrollView* list = ScrollView::create();
    list->setName(name);
    list->setDirection(ScrollView::Direction::VERTICAL);
    list->setContentSize(size);
    list->setPosition(at);
    list->setScrollBarEnabled(false);
    return list;
}

// The three best places stand out.
Color3B placeColour(std::size_t position) {
    switch (position) {
        case 1: return Color3B(255, 0, 0);
        case 2: return Color3B(255, 102, 0);
        case 3: return Color3B(255, 153, 51);
        default: return Color3B::WHITE;
    }
}

void setColour(Label* label, Color3B colour) { label->setTextColor(Color4B(colour.r, colour.g, colour.b, 255)); }

// The child of a list's inner container with this tag, made on first use.
template <class Make>
Node* rowAt(ScrollView* list, int tag, Make make) {
    // The tag is the row's index. An existing row comes back with the texts and visibility of its
    // last use, so the caller must set everything again; `make` runs only for an index the list
    // has not seen. It must return a row without a parent, since the row is added here.
    if (Node* row = list->getChildByTag(tag)) return row;
    Node* row = make();
    row->setTag(tag);
    list->addChild(row);
    return row;
}

// Lays the visible rows from the top of the list, each `height` tall.
void stackRows(ScrollView* list, std::size_t count, float height) {
    // Heights count upward from the bottom, so the first row gets the highest position. Three rows
    // of 50 in a list 385 high keep an inner height of 385 and stand at 335, 285 and 235. Ten rows
    // need 500 and stand from 450 down to 0. Without the maximum, a short list would sit at the
    // bottom of its viewport instead of the top.
    const float inner = std::max(list->getContentSize().height, height * static_cast<float>(count));
    list->setInnerContainerSize(Size(list->getContentSize().width, inner));
    // A row's place comes from its tag, not from its order among the children, so tags must run
    // from 0 without gaps. Children with a negative tag stay where they are.
    for (Node* row : list->getChildren())
        if (row->getTag() >= 0) row->setPositionY(inner - height * static_cast<float>(row->getTag() + 1));
    list->jumpToTop();
}

// Cuts at a character boundary: a cut inside a UTF-8 sequence would leave a broken text.
std::string cutBytes(const std::string& s, std::size_t limit) {
    // The limit counts bytes, not characters. With a limit of 14 and a three-byte character
    // starting at byte 13, byte 14 is a continuation byte, so the cut steps back to 13 and the
    // whole character is dropped. Past this test the text is longer than the limit, so reading
    // s[cut] stays inside it.
    if (s.size() <= limit) return s;
    std::size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
    return s.substr(0, cut);
}

constexpr float kRankRowHeight = 50;
constexpr float kLogRowHeight = 60;
// Both the number of row widgets built once for the history and the page size used for the running
// numbers and for the page selector. Entries of an answer beyond the tenth are not shown.
constexpr int kLogRows = 10;
constexpr float kCofferRowHeight = 80;
// Column x and width of the play-history cells.
constexpr std::array<std::pair<float, float>, 6> kLogColumns{
    {{5, 50}, {60, 150}, {215, 215}, {435, 110}, {550, 120}, {675, 100}}};

// The table's name of a history row; beside "Xem lại" it makes room for the button.
void setHistoryNameCell(Node* row, bool besideButton) {
    auto* cell = row->getChildByName<Label*>("lbcell2");
    const auto [x, width] = kLogColumns[2];
    // The button is 88 wide and centred at 386, so it covers 342 to 430, the right end of this
    // column. The cell starts at 215 and shrinks from 215 to 127 wide, which ends it at 342, where
    // the button begins. The column table, the button's width and its position must change
    // together.
    cell->setDimensions(besideButton ? width - 88 : width, 46);
    cell->setPosition(x, kLogRowHeight / 2);
}

}  // namespace

// ---- Player information ------------------------------------------------------------------------------------------

void BaseScene::initPopupUserInfo() {
    // Builds the panel once with empty labels. showPopupUserInfo finds the labels and buttons
    // again by name, so a name changed here must be changed there too.
    userInfoPanel_ = createPopup("title_thongtin.png", false, false);
    userInfoPanel_->setName("popupuserinfo");
    Sprite* avatar = makeFrameSprite("avatar_default.png");
    avatar->setName("spavatar");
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
    addTouchEventListener(addButton("btn_kichhoat.png", "btnactive", Vec2(0, -180)), [this] {
        if (utils().hostSupports(velmora::host::Activity::Feature::AccountVerification))
            utils().activeAccountKit();
        else
            showPopupNotice(text("kich_hoat_khong_duoc"), nullptr, true, -1);
    });
    addTouchEventListener(addButton("btn_logout_fb.png", "btnlogoutfb", Vec2(200, -180)), [this] {
        // The flag goes up before the link goes down, so that isGiveUp() already answers true
        // while the disconnection is being handled. The Facebook logout comes after both, and also
        // runs when there is no request object.
        setGiveUp(true);
        if (auto* r = SFSRequest::getSingletonPtr()) r->Disconnect();
        utils().logoutFacebook();
    });
}

// One panel serves the player and everyone else at the table. Since it is reused, each call sets
// every text, and the visibility of every line and button, anew; leaving one out would show the
// previous player's state.
void BaseScene::showPopupUserInfo(const UserData& user, bool allowHistory) {
    if (!userInfoPanel_) initPopupUserInfo();
    Utils& u = utils();
    const UserData& me = u.getUserDataMe();
    // Both the id and the login name must match before the panel counts as the player's own. This
    // one flag opens the id, the two balances and the three buttons; for another player they stay
    // hidden.
    const bool own = user.userId == me.userId && user.userName == me.userName;
    Node* block = userInfoPanel_->getChildByName("nodeinfo");
    // Sets the visibility along with the text, with visible as the default, so a line hidden for
    // one player comes back for the next.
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
    // The portrait is looked up by frame name, and setSpriteFrame is called only when the sheets
    // hold that frame.
    const std::string portrait = avatarFrameFor(user.userId);
    if (SpriteFrameCache::getInstance()->getSpriteFrameByName(portrait))
        userInfoPanel_->getChildByName<Sprite*>("spavatar")->setSpriteFrame(portrait);
    // The own block's last line stays clear of the buttons beneath; another player's block has
    // fewer lines and sits a little higher.
    block->setPositionY(own ? 10 : 20);

    // allowHistory lets the caller withhold the history button even on the player's own panel. The
    // other two buttons do not depend on it.
    userInfoPanel_->getChildByName("btnhistory")->setVisible(own && allowHistory);
    userInfoPanel_->getChildByName("btnactive")
        ->setVisible(own && !me.activated && u.ispmE() && u.dynamicConfig.isActive);
    userInfoPanel_->getChildByName("btnlogoutfb")->setVisible(own && u.loginKind == 1);
    showPopup(userInfoPanel_, true);
}


// ---- Shared pieces -------------------------------------------------------------------------------------

Button* makeFrameTab(const std::string& caption, int tag, float fontSize) {
    // The tab is returned unselected and without a parent. Its tag is its identity in the group:
    // the code that switches tabs compares tags to decide which one is lit. Scale-9 mode lets it
    // take 255 by 50 whatever the size of the picture, which changes with the selection.
    Button* tab = Button::create("empty.png", "", "", frameResType("empty.png"));
    tab->setScale9Enabled(true);
    tab->setContentSize(Size(255, 50));
    tab->setTitleFontName("fonts/aristote.ttf");
    tab->setTitleFontSize(fontSize);
    tab->setTitleText(caption);
    tab->setTag(tag);
    setFrameTabLook(tab, false);
    return tab;
}

// Accepts null because callers pass the result of a dynamic_cast over a group's children, which is
// null for a child that is not a button. Picture and title colour change together, so that the
// title stays readable on the lit background.
void setFrameTabLook(Button* tab, bool selected) {
    if (!tab) return;
    const std::string frame = selected ? "btn_light.png" : "empty.png";
    tab->loadTextureNormal(frame, frameResType(frame));
    tab->setTitleColor(selected ? Color3B::BLACK : Color3B::WHITE);
}

namespace {
constexpr Color3B kChoiceLit{226, 182, 74};
constexpr Color3B kChoiceIdle{70, 44, 36};
constexpr float kChoiceGap = 4;
// Plates carry 100 plus the segment's index while the buttons carry the index itself, so the two
// can share one parent and still be found by tag. This holds for up to 100 segments.
constexpr int kChoicePlateTag = 100;
}  // namespace

Node* makeChoiceBar(const std::vector<std::string>& captions, const std::vector<std::string>& names, Size segment,
                    float fontSize, int chosen, std::function<void(int)> onChoose) {
    Node* bar = Node::create();
    const auto count = static_cast<float>(captions.size());
    // There is a gap on both outer sides as well as between segments, hence one more gap than
    // segments. Three segments of 100 by 40 give 3 * 100 + 4 * 4 = 316 by 48, and the second is
    // centred at 4 + 50 + 104 = 158, half the width.
    const Size size(count * segment.width + (count + 1) * kChoiceGap, segment.height + 2 * kChoiceGap);
    bar->setContentSize(size);
    bar->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    Scale9Sprite* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName("box.png")
                              ? Scale9Sprite::createWithSpriteFrameName("box.png")
                              : Scale9Sprite::create();
    frame->setContentSize(size);
    frame->setPosition(size.width / 2, size.height / 2);
    bar->addChild(frame, 0);
    for (std::size_t i = 0; i < captions.size(); ++i) {
        // The lit colour goes on a plate behind the segment, so that its title keeps its own.
        Scale9Sprite* plate = SpriteFrameCache::getInstance()->getSpriteFrameByName("box5.png")
                                  ? Scale9Sprite::createWithSpriteFrameName("box5.png")
                                  : Scale9Sprite::create();
        plate->setContentSize(segment);
        plate->setTag(kChoicePlateTag + static_cast<int>(i));
        Button* part = Button::create("empty.png", "", "", frameResType("empty.png"));
        part->setScale9Enabled(true);
        part->setContentSize(segment);
        part->setTitleFontName("fonts/arialbd.ttf");
        part->setTitleFontSize(fontSize);
        part->setTitleText(captions[i]);
        part->setTag(static_cast<int>(i));
        // The list of names may be shorter than the captions; segments beyond it stay unnamed and
        // can still be reached by tag.
        if (i < names.size()) part->setName(names[i]);
        const Vec2 at(kChoiceGap + segment.width / 2 + static_cast<float>(i) * (segment.width + kChoiceGap),
                      size.height / 2);
        plate->setPosition(at);
        bar->addChild(plate, 1);
        part->setPosition(at);
        bar->addChild(part, 2);
        const int index = static_cast<int>(i);
        // A tap on the segment already chosen does nothing. Otherwise the bar is updated before
        // the callback runs, so onChoose may read the bar's tag and find the new choice there.
        BaseScene::addTouchEventListener(part, [bar, index, onChoose] {
            if (bar->getTag() == index) return;
            setChoiceBarChosen(bar, index);
            if (onChoose) onChoose(index);
        });
    }
    // Sets the starting choice without calling onChoose, so the caller must bring its own content
    // into line with `chosen`.
    setChoiceBarChosen(bar, chosen);
    return bar;
}

// The bar's own tag holds the chosen index; the tap handler compares against it. Code may call
// this to move the choice without a tap, and the callback does not run then. An index that matches
// no segment leaves them all idle.
void setChoiceBarChosen(Node* bar, int index) {
    if (!bar) return;
    bar->setTag(index);
    for (Node* node : bar->getChildren()) {
        // The frame and the plates are children of the same bar, so the cast picks out the
        // buttons, and each button then finds its plate through the tag offset.
        auto* part = dynamic_cast<Button*>(node);
        if (!part) continue;
        const bool lit = part->getTag() == index;
        if (Node* plate = bar->getChildByTag(kChoicePlateTag + part->getTag()))
            plate->setColor(lit ? kChoiceLit : kChoiceIdle);
        part->setTitleColor(lit ? Color3B::BLACK : Color3B(200, 190, 170));
    }
}

Node* makeTwoTabContent(Node* popup, const std::string& name, const std::string& first, const std::string& second,
                        std::function<void(int)> onTab) {
    // Makes the frame for two pages but not the pages themselves: the caller adds those to the
    // returned node and switches them in onTab. The first tab is lit from the start without a call
    // to onTab, so the caller must begin with its first page visible and its second hidden.
    Node* content = Node::create();
    content->setName(name);
    content->setContentSize(Size(780, 466));
    content->setPosition(-390, -250);
    popup->addChild(content, 2);

    Node* tabs = Node::create();
    tabs->setName("nodetabs");
    // The group's tag is the tag of the selected tab, 10 or 11. onTab receives this same value,
    // not an index of 0 or 1.
    tabs->setTag(10);
    content->addChild(tabs, 2);
    for (int index = 0; index < 2; ++index) {
        const int tag = 10 + index;
        Button* tab = makeFrameTab(index == 0 ? first : second, tag, 28);
        tab->setPosition(Vec2(255 + 270 * static_cast<float>(index), 430));
        setFrameTabLook(tab, index == 0);
        tabs->addChild(tab);
        BaseScene::addTouchEventListener(tab, [tabs, tag, onTab] {
            if (tabs->getTag() == tag) return;
            tabs->setTag(tag);
            for (Node* other : tabs->getChildren()) setFrameTabLook(dynamic_cast<Button*>(other), other->getTag() == tag);
            if (onTab) onTab(tag);
        });
    }
    return content;
}

// A width above zero wraps the text at that width and lets the height follow the number of lines.
// As the anchor is the middle of the left edge, a text of several lines grows equally up and down
// from its position.
Label* makeFrameLabel(const std::string& content, const std::string& font, float size, float width) {
    Label* label = Label::createWithTTF(content, font, size, Size(width, 0));
    label->setAnchorPoint(Vec2::ANCHOR_MIDDLE_LEFT);
    return label;
}

// ---- Ranking ---------------------------------------------------------------------------------------------

void BaseScene::openRanking() {
    // Lists that were loaded once on this screen are shown again without asking the server. An
    // answer without lists leaves rankLists_ empty, so the next press asks again.
    if (!rankLists_.empty()) {
        showPopupRank(utils().ispmE() ? 0 : 1);
        return;
    }
    // The answers open the ranking.
    if (requests()) {
        requests()->RequestRank();
        requests()->RequestRankWin();
    }
}

// This answer is what opens the ranking after openRanking had nothing to show. The winners' answer
// never opens it, so the two may arrive in either order.
void BaseScene::onRankDataResponse(const std::vector<std::vector<RankData>>& lists) {
    rankLists_ = lists;
    showPopupRank(utils().ispmE() ? 0 : 1);
}

// The list is always stored but drawn at once only when the winners tab, tag 2, is in view.
// Otherwise it waits until showPopupRank selects that tab.
void BaseScene::onRankWinDataResponse(const std::vector<RankWinData>& list) {
    rankWinList_ = list;
    if (rankPanel_ && rankPanel_->isVisible() && rankPanel_->getTag() == 2) showPopupRankWin();
}

// When createPopup gives null the member stays null too, and the next opening tries again. Both
// lists lie on the same area; showPopupRank decides which of them is visible.
void BaseScene::initPopupRank() {
    rankPanel_ = createPopup("title_bangxephang.png", true, true);
    if (!rankPanel_) return;
    rankPanel_->setName("popuprank");
    Node* content = Node::create();
    content->setName("nodecontent");
    content->setContentSize(Size(860, 466));
    content->setPosition(-430, -250);
    rankPanel_->addChild(content, 2);

    Node* tabs = Node::create();
    tabs->setName("nodetabs");
    content->addChild(tabs, 2);
    static const char* const kCaptions[] = {"quan", "xu", "win"};
    const int first = utils().ispmE() ? 0 : 1;
    const float step = 270;
    // Centres the row of tabs on 430, half the content's width. With three tabs the first stands
    // at 430 - 270 = 160 and the others at 430 and 700. With the first one left out, the remaining
    // two stand at 295 and 565.
    const float left = 430 - step * static_cast<float>(2 - first) / 2;
    for (int tab = first; tab <= 2; ++tab) {
        Button* button = makeFrameTab(text(kCaptions[tab]), tab, 30);
        button->setPosition(Vec2(left + step * static_cast<float>(tab - first), 430));
        tabs->addChild(button);
        addTouchEventListener(button, [this, tab] { showPopupRank(tab); });
    }
    content->addChild(makeList("scroll", Vec2(20, 10), Size(820, 385)), 1);
    ScrollView* wins = makeList("scrollwin", Vec2(20, 10), Size(820, 385));
    wins->setVisible(false);
    content->addChild(wins, 1);
}

// Serves both for opening and for switching tabs. The panel's tag keeps the current tab, and
// onRankWinDataResponse reads it to decide whether to redraw.
void BaseScene::showPopupRank(int32_t tab) {
    if (!rankPanel_) initPopupRank();
    if (!rankPanel_) return;
    // An open panel is not shown a second time, so switching tabs changes the content without
    // running the popup's entrance again.
    if (!rankPanel_->isVisible()) showPopup(rankPanel_, true);
    Node* content = rankPanel_->getChildByName("nodecontent");
    for (Node* child : content->getChildByName("nodetabs")->getChildren())
        setFrameTabLook(dynamic_cast<Button*>(child), child->getTag() == tab);
    rankPanel_->setTag(tab);
    if (tab == 2) {
        content->getChildByName("scroll")->setVisible(false);
        showPopupRankWin();
    } else {
        content->getChildByName("scrollwin")->setVisible(false);
        showRankRows(tab);
    }
}

void BaseScene::showRankRows(int32_t tab) {
    auto* list = rankPanel_->getChildByName("nodecontent")->getChildByName<ScrollView*>("scroll");
    list->setVisible(true);
    static const std::vector<RankData> kNone;
    // A tab without a list, because the answer had fewer lists or has not come, shows an empty
    // list instead of reading past the end. The sign is tested first because a negative tab cast
    // to size_t would become a huge number.
    const auto& ranks = tab >= 0 && static_cast<std::size_t>(tab) < rankLists_.size() ? rankLists_[tab] : kNone;
    for (std::size_t i = 0; i < ranks.size(); ++i) {
        Node* row = rowAt(list, static_cast<int>(i), [] {
            Node* r = Node::create();
            Label* position = Label::createWithTTF("", "fonts/aristote.ttf", 25);
            position->setName("lbpos");
            position->setPosition(40, kRankRowHeight / 2);
            r->addChild(position);
            Label* name = makeFrameLabel("", "fonts/arial.ttf", 24);
            name->setName("lbname");
            name->setPosition(110, kRankRowHeight / 2);
            r->addChild(name);
            Label* money = Label::createWithTTF("", "fonts/arialbd.ttf", 24);
            money->setName("lbmoney");
            money->setAnchorPoint(Vec2::ANCHOR_MIDDLE_RIGHT);
            money->setPosition(800, kRankRowHeight / 2);
            r->addChild(money);
            return r;
        });
        row->setVisible(true);
        auto* position = row->getChildByName<Label*>("lbpos");
        position->setString(std::to_string(i + 1));
        setColour(position, placeColour(i + 1));
        auto* name = row->getChildByName<Label*>("lbname");
        // The full name is set again before cropping, as the reused label may still hold the
        // shortened text of another entry. At 450 wide the name ends at 560 at the latest, which
        // leaves the right-aligned amount its room.
        name->setString(ranks[i].name);
        cropLabel(name, 450, true);
        row->getChildByName<Label*>("lbmoney")->setString(Utils::formatMoneyWithComma(ranks[i].money));
    }
    for (Node* row : list->getChildren())
        if (row->getTag() >= static_cast<int>(ranks.size())) row->setVisible(false);
    stackRows(list, ranks.size(), kRankRowHeight);
}

// Draws from rankWinList_ as it stands, so before the answer the tab is simply empty;
// onRankWinDataResponse calls this again when the data comes. Rows are reused by index in the same
// way as in showRankRows.
void BaseScene::showPopupRankWin() {
    if (!rankPanel_) return;
    auto* list = rankPanel_->getChildByName("nodecontent")->getChildByName<ScrollView*>("scrollwin");
    list->setVisible(true);
    for (std::size_t i = 0; i < rankWinList_.size(); ++i) {
        Node* row = rowAt(list, static_cast<int>(i), [] {
            Node* r = Node::create();
            Label* position = Label::createWithTTF("", "fonts/arialbd.ttf", 25);
            position->setName("lbpos");
            position->setPosition(40, kRankRowHeight / 2);
            r->addChild(position);
            for (auto [name, x] : {std::pair{"lbtext1", 110.f}, std::pair{"lbtext2", 420.f}}) {
                Label* label = makeFrameLabel("", "fonts/arialbd.ttf", 22);
                label->setName(name);
                label->setPosition(x, kRankRowHeight / 2);
                r->addChild(label);
            }
            Label* money = Label::createWithTTF("", "fonts/arialbd.ttf", 24);
            money->setName("lbmoney");
            money->setAnchorPoint(Vec2::ANCHOR_MIDDLE_RIGHT);
            money->setPosition(800, kRankRowHeight / 2);
            setColour(money, Color3B(255, 255, 102));
            r->addChild(money);
            return r;
        });
        const RankWinData& win = rankWinList_[i];
        row->setVisible(true);
        auto* position = row->getChildByName<Label*>("lbpos");
        position->setString(std::to_string(i + 1));
        setColour(position, placeColour(i + 1));
        auto* first = row->getChildByName<Label*>("lbtext1");
        first->setString(win.rankWinText1);
        // The limits keep the two texts apart: the first begins at 110 and ends at 400 at the
        // latest, before the second at 420, which in turn ends by 640, left of the amount.
        cropLabel(first, 290, true);
        auto* second = row->getChildByName<Label*>("lbtext2");
        second->setString(win.rankWinText2);
        cropLabel(second, 220, true);
        row->getChildByName<Label*>("lbmoney")->setString(Utils::formatMoneyWithComma(win.rankWinInt2));
    }
    for (Node* row : list->getChildren())
        if (row->getTag() >= static_cast<int>(rankWinList_.size())) row->setVisible(false);
    stackRows(list, rankWinList_.size(), kRankRowHeight);
}

// ---- Play history ----------------------------------------------------------------------------------------

void BaseScene::initPopupHistory() {
    // The widgets are made once and stay empty and hidden; selectHistoryTab sends the requests and
    // the two answer handlers fill the rows. The panel's tag holds the current tab as 0 or 1,
    // while the tab buttons carry 10 and 11.
    historyPanel_ = createPopup("title_lichsu.png", true, true);
    if (!historyPanel_) return;
    historyPanel_->setName("popuphistory");
    Node* content = Node::create();
    content->setName("nodecontent");
    content->setContentSize(Size(790, 466));
    content->setPosition(-395, -250);
    historyPanel_->addChild(content, 2);

    Node* tabs = Node::create();
    tabs->setName("nodetabs");
    content->addChild(tabs, 2);
    for (int index = 0; index < 2; ++index) {
        Button* tab = makeFrameTab(text(index == 0 ? "quan" : "xu"), 10 + index, 30);
        tab->setPosition(Vec2(260 + 270 * static_cast<float>(index), 430));
        tabs->addChild(tab);
        addTouchEventListener(tab, [this, index] {
            if (historyPanel_->getTag() != index) selectHistoryTab(index);
        });
    }

    // Column captions over the rows, in the rows' own columns.
    const char* const captions[] = {"cot_stt", "cot_thoi_gian", "cot_van", "cot_cuoc", "cot_thang_thua", "cot_so_du"};
    // Two-word captions wrap at their space, never inside a word.
    for (std::size_t c = 0; c < kLogColumns.size(); ++c) {
        const auto [x, width] = kLogColumns[c];
        Label* caption = Label::createWithTTF(text(captions[c]), "fonts/arialbd.ttf", 19, Size(width, 0),
                                              TextHAlignment::CENTER);
        caption->setName("lbcaption" + std::to_string(c));
        caption->setAnchorPoint(Vec2::ANCHOR_MIDDLE_LEFT);
        // The cells count x from the list's left edge, which itself stands at 5, so the captions
        // add 5 to line up with them.
        caption->setPosition(5 + x, 382);
        setColour(caption, Color3B::YELLOW);
        content->addChild(caption, 2);
    }
    ScrollView* list = makeList("scrolllog", Vec2(5, 65), Size(780, 300));
    content->addChild(list, 1);
    for (int i = 0; i < kLogRows; ++i) {
        Widget* row = Widget::create();
        row->setTag(i);
        row->setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
        row->setContentSize(Size(780, kLogRowHeight - 2));
        row->setVisible(false);
        Scale9Sprite* strip = makeBox("white.png", Size(780, kLogRowHeight - 2));
        strip->setColor(Color3B::BLACK);
        strip->setOpacity(i % 2 ? 40 : 90);
        row->addChild(strip, 0);
        for (std::size_t c = 0; c < kLogColumns.size(); ++c) {
            const auto [x, width] = kLogColumns[c];
            // The fixed box of 46 fits inside the row of 60 and centres a text both ways, so cells
            // with one line and cells with two stay level across the row.
            Label* cell = Label::createWithTTF("", "fonts/arial.ttf", 19, Size(width, 46), TextHAlignment::CENTER,
                                               TextVAlignment::CENTER);
            cell->setName("lbcell" + std::to_string(c));
            cell->setAnchorPoint(Vec2::ANCHOR_MIDDLE_LEFT);
            cell->setPosition(x, kLogRowHeight / 2);
            row->addChild(cell, 1);
        }
        // Shown only on rows whose match the server keeps, when its configuration offers them.
        Button* replay = makeFrameButton("btn_submit.png", "btn_submit_clicked.png");
        replay->setScale9Enabled(true);
        replay->setContentSize(Size(88, 38));
        replay->setTitleFontName("fonts/arialbd.ttf");
        replay->setTitleFontSize(17);
        replay->setTitleText(text("xem_lai"));
        replay->setName("btnreplay");
        replay->setPosition(Vec2(386, kLogRowHeight / 2));
        replay->setVisible(false);
        row->addChild(replay, 2);
        // The button keeps its row number, not a match id: the rows are reused for every page, so
        // the id is looked up at the moment of the tap. The bound covers an answer that holds
        // fewer entries than there are rows.
        addTouchEventListener(replay, [this, i] {
            if (static_cast<std::size_t>(i) < keptMatches_.size()) requestReplay(keptMatches_[i].id);
        });
        list->addChild(row);
        addTouchEventListener(row, [this, row] { showHistoryDetail(row); });
    }
    stackRows(list, kLogRows, kLogRowHeight);

    Node* pager = Node::create();
    pager->setName("nodepager");
    content->addChild(pager, 2);
    // The selector counts pages from 1 and the server's requests from 0, so the button "3" asks
    // for page 2. The tab is read from the panel's tag when the button is pressed, which makes one
    // selector serve both tabs.
    addBtnChoosePage(395, 30, pager, [this](int32_t page) {
        if (!requests()) return;
        requests()->RequestPlayHistory(historyPanel_->getTag(), page - 1);
        if (utils().dynamicConfig.matchRecords) requests()->RequestKeptMatches(historyPanel_->getTag(), page - 1);
    });

    // The detail box lies over the list and starts hidden. Its six lines use the same names as the
    // cells of a row, which lets showHistoryDetail copy them one by one. They stand from 140 down
    // to -85, and the share code follows at -130, still inside the box, which ends at -180.
    Node* detail = Node::create();
    detail->setName("nodedetail");
    detail->setPosition(395, 233);
    detail->setVisible(false);
    content->addChild(detail, 5);
    Scale9Sprite* back = makeBox("box3.png", Size(560, 360));
    back->setPosition(-280, -180);
    detail->addChild(back);
    for (int c = 0; c < 6; ++c) {
        Label* cell = makeFrameLabel("", "fonts/arial.ttf", 22, 500);
        cell->setName("lbcell" + std::to_string(c));
        cell->setPosition(-250, 140 - 45 * static_cast<float>(c));
        detail->addChild(cell, 1);
    }
    // A kept match's share code, to read out or copy to someone who was not there.
    Label* code = makeFrameLabel("", "fonts/arial.ttf", 22, 500);
    code->setName("lbsharecode");
    code->setPosition(-250, 140 - 45 * 6.f);
    setColour(code, Color3B::YELLOW);
    detail->addChild(code, 1);
    Button* close = makeFrameButton("btn_dong.png", "btn_dong_clicked.png");
    close->setName("btnclose");
    close->setPosition(Vec2(255, 155));
    close->setScale(0.7f);
    detail->addChild(close, 2);
    addTouchEventListener(close, [detail] { detail->setVisible(false); });
}

// Every opening starts again at the first tab the player has, and so asks for fresh rows. The way
// back from a replay comes through here too.
void BaseScene::showPopupHistory() {
    if (!historyPanel_) initPopupHistory();
    if (!historyPanel_) return;
    showPopup(historyPanel_, true);
    selectHistoryTab(utils().ispmE() ? 0 : 1);
}

// Moves the tabs, the panel's tag and the page selector back to the first page, and closes the
// detail box, whose row is about to be replaced. The old rows stay until onPlayLogDataResponse
// overwrites them.
void BaseScene::selectHistoryTab(int32_t index) {
    Node* content = historyPanel_->getChildByName("nodecontent");
    for (Node* tab : content->getChildByName("nodetabs")->getChildren())
        setFrameTabLook(dynamic_cast<Button*>(tab), tab->getTag() == 10 + index);
    historyPanel_->setTag(index);
    content->getChildByName("nodedetail")->setVisible(false);
    if (requests()) requests()->RequestPlayHistory(index, 0);
    // Asked after the rows themselves, because onKeptMatchesResponse offers a button only on a row
    // that is already visible.
    if (requests() && utils().dynamicConfig.matchRecords) requests()->RequestKeptMatches(index, 0);
    // Back to pages 1 to 5 with page 1 selected.
    Node* pager = content->getChildByName("nodepager");
    // The tag of this node is the selected page, counted from 1. onPlayLogDataResponse computes
    // the running numbers from it, so it must be back at 1 before the first page's answer is
    // handled.
    pager->getChildByName("nodepage")->setTag(1);
    for (int i = 0; i < 5; ++i) {
        auto* page = pager->getChildByTag<Button*>(1001 + i);
        page->setTitleText(std::to_string(i + 1));
        page->setColor(i == 0 ? kPageSelectedColour : kPageColour);
    }
    resetPages(pager);
}

// Fills the ten fixed rows from one page of the answer and hides those without an entry. Without a
// panel there is nothing to fill, and the answer is dropped.
void BaseScene::onPlayLogDataResponse(const std::vector<PlayLogData>& list) {
    if (!historyPanel_) return;
    Node* content = historyPanel_->getChildByName("nodecontent");
    const int page = content->getChildByName("nodepager")->getChildByName("nodepage")->getTag();
    auto* rows = content->getChildByName<ScrollView*>("scrolllog");
    for (int i = 0; i < kLogRows; ++i) {
        Node* row = rows->getChildByTag(i);
        const bool used = static_cast<std::size_t>(i) < list.size();
        row->setVisible(used);
        // A new page: its kept matches come in their own answer, after this one.
        row->getChildByName("btnreplay")->setVisible(false);
        // The cell may still be narrow from a kept match on the page before, so it gets its full
        // width back together with the hiding of the button.
        setHistoryNameCell(row, false);
        if (!used) continue;
        const PlayLogData& log = list[i];
        // The first cell continues the count across pages: the first row on page 3 is (3 - 1) * 10
        // + 0 + 1 = 21.
        const std::array<std::string, 6> cells{std::to_string((page - 1) * kLogRows + i + 1),
                                               log.logText1,
                                               Utils::trim(log.logText2),
                                               Utils::formatMoneyWithComma(log.logInt1),
                                               Utils::formatMoneyWithComma(log.money),
                                               Utils::formatMoneyWithComma(log.logInt2)};
        for (std::size_t c = 0; c < cells.size(); ++c)
            row->getChildByName<Label*>("lbcell" + std::to_string(c))->setString(cells[c]);
    }
    rows->jumpToTop();
    // Ten rows mean that another page may follow, while fewer mark this page as the last, and the
    // selector drops the numbers after it.
    showPagesUpTo(content->getChildByName("nodepager"), list.size(), kLogRows);
    showEmptyNotice(content, list.empty(), text("chua_co_van_choi"), Vec2(395, 215));
}

// Entries belong to rows by position, and an id of 0 or less marks a row without a kept match. Ids
// of 0, 812 and 0 put a button on the second row only. The list is stored even when nothing is
// drawn, because the buttons and the share code read it later.
void BaseScene::onKeptMatchesResponse(const std::vector<KeptMatchData>& list) {
    keptMatches_ = list;
    if (!historyPanel_ || !utils().dynamicConfig.matchRecords) return;
    auto* rows = historyPanel_->getChildByName("nodecontent")->getChildByName<ScrollView*>("scrolllog");
    for (int i = 0; i < kLogRows; ++i) {
        Node* row = rows->getChildByTag(i);
        const bool kept = static_cast<std::size_t>(i) < list.size() && list[i].id > 0 && row->isVisible();
        row->getChildByName("btnreplay")->setVisible(kept);
        // The table's name makes room for the button, on two lines if it must.
        setHistoryNameCell(row, kept);
    }
}

// One request at a time: a second tap does nothing until onMatchRecordResponse clears the flag. An
// id of 0 or less is the mark of a row without a kept match and is not sent.
void BaseScene::requestReplay(int64_t id) {
    if (!requests() || replayAsked_ || id <= 0) return;
    replayAsked_ = true;
    requests()->RequestMatchRecord(id);
}

void BaseScene::onMatchRecordResponse(const MatchRecordReply& reply) {
    // Cleared before anything can return, so that a refusal or an unreadable record also lets the
    // player ask again.
    replayAsked_ = false;
    // Starts as the server's refusal. For a record that was found, the parser gets the same string
    // to put its own reason in, so one notice covers both failures, with a general text when
    // neither gave a reason.
    std::string why = reply.refusal;
    std::optional<MatchRecord> record;
    if (reply.found) record = MatchRecord::parse(reply.record, &why);
    if (!record) {
        showPopupNotice(why.empty() ? text("replay_not_kept") : why, nullptr, true, -1);
        return;
    }
    // Back from the replay: the main menu with the history open again.
    utils().openReplay(std::make_shared<const MatchRecord>(std::move(*record)), [] {
        utils().goToMainScene();
        if (BaseScene* menu = utils().getCurrentScene()) menu->showPopupHistory();
    });
}

// Copies the texts the row already shows instead of looking the entry up again, because the
// answer's list is not kept after the rows are filled.
void BaseScene::showHistoryDetail(Node* row) {
    Node* detail = historyPanel_->getChildByName("nodecontent")->getChildByName("nodedetail");
    for (int c = 0; c < 6; ++c) {
        const std::string name = "lbcell" + std::to_string(c);
        detail->getChildByName<Label*>(name)->setString(row->getChildByName<Label*>(name)->getString());
    }
    // The row's button shows only once this page's kept matches came.
    const auto index = static_cast<std::size_t>(row->getTag());
    // keptMatches_ may still belong to the previous page while new rows are on show, so the index
    // alone would not be enough. The rows' answer hides the buttons and the kept matches' answer
    // shows them again, which makes a visible button the sign that both belong together.
    const bool kept = row->getChildByName("btnreplay")->isVisible() && index < keptMatches_.size() &&
                      !keptMatches_[index].shareCode.empty();
    // The text is also set when there is no code, to an empty one, so that the code of the row
    // opened before does not remain.
    detail->getChildByName<Label*>("lbsharecode")
        ->setString(kept ? Utils::replaceString(text("ma_chia_se"), "[p1]", keptMatches_[index].shareCode) : "");
    detail->setVisible(true);
}

// ---- Jackpot ---------------------------------------------------------------------------------------------

void BaseScene::initCofferView(Vec2 position, int zOrder, float scale) {
    // The button is made even where the jackpot is not offered and merely stays hidden, so
    // onCofferMoneyResponse can update its label without a further case.
    const bool pme = utils().ispmE();
    const std::string frame = pme ? "coffer.png" : "empty.png";
    cofferButton_ = Button::create(frame, "", "", frameResType(frame));
    cofferButton_->setName("btncoffer");
    cofferButton_->setPosition(position);
    cofferButton_->setScale(scale);
    cofferButton_->setVisible(pme);
    rootLayer_->addChild(cofferButton_, zOrder);
    addTouchEventListener(cofferButton_, [this] { showPopupCoffer(); });

    Label* amount = Label::createWithTTF(Utils::formatMoneyWithComma(utils().cofferMoney), "fonts/arialbd.ttf", 20);
    amount->setName("lbcoffer");
    amount->setAnchorPoint(Vec2::ANCHOR_MIDDLE_BOTTOM);
    amount->setPosition(cofferButton_->getContentSize().width / 2, 15);
    setColour(amount, Color3B::YELLOW);
    // As a child of the button the amount moves, scales and hides with it. The glow is a separate
    // child of the root layer, one step behind the button, and so needs its own position, scale
    // and visibility.
    cofferButton_->addChild(amount, 5);

    Sprite* glow = makeFrameSprite("light_point.png");
    glow->setName("spcofferlight");
    glow->setPosition(position);
    glow->setScale(scale);
    glow->setVisible(pme);
    rootLayer_->addChild(glow, zOrder - 1);
    // Both steps go to absolute sizes, so the pulse does not drift: with a scale of 1 the glow
    // shrinks to 0.7 in two seconds, grows back to 1 in two more, and begins again.
    glow->runAction(RepeatForever::create(
        Sequence::create(ScaleTo::create(2, 0.7f * scale), ScaleTo::create(2, scale))));
    autoScaleNode(cofferButton_);
    autoScaleNode(glow);
}

void BaseScene::onCofferMoneyResponse(int32_t amount) {
    // Kept in the shared state even when this screen has no button, because initCofferView on the
    // next screen takes its first amount from there.
    utils().cofferMoney = amount;
    if (cofferButton_)
        cofferButton_->getChildByName<Label*>("lbcoffer")->setString(Utils::formatMoneyWithComma(amount));
}

// Both pages are built here, the guide visible and the winners hidden, to match the tab that is
// lit at the start. The winners themselves are asked for in showPopupCoffer.
void BaseScene::initPopupCoffer() {
    cofferPanel_ = createPopup("title_huvang.png", true, true);
    if (!cofferPanel_) return;
    cofferPanel_->setName("popupcoffer");
    Node* content = makeTwoTabContent(cofferPanel_, "nodecontent", text("huong_dan"), text("lich_su_no"), [this](int tag) {
        Node* pages = cofferPanel_->getChildByName("nodecontent");
        pages->getChildByName("scrollguide")->setVisible(tag == 10);
        pages->getChildByName("nodehistory")->setVisible(tag == 11);
    });

    ScrollView* guide = makeList("scrollguide", Vec2(15, 10), Size(750, 385));
    content->addChild(guide, 1);
    Label* label = Label::createWithTTF("", "fonts/arial.ttf", 22, Size(740, 0));
    label->setName("lbcontent");
    label->setAnchorPoint(Vec2::ANCHOR_TOP_LEFT);
    guide->addChild(label);

    Node* history = Node::create();
    history->setName("nodehistory");
    history->setVisible(false);
    content->addChild(history, 1);
    history->addChild(makeList("scrollhistory", Vec2(15, 10), Size(750, 385)));

    Utils& u = utils();
    // Without a text from the content server one is requested, and the text from the language
    // table fills the page meanwhile, so it is not blank while the answer is on its way or if none
    // comes. A text already held is used directly, without a request.
    if (u.cofferGuideText.empty()) {
        if (requests()) requests()->RequestHttpGet(u.contentBaseUrl + "huvang.txt", kHttpCofferGuide);
        setCofferGuide(u.getStringFromTable("lang/tutorials.xml", "tutorial_5"));
    } else {
        setCofferGuide(u.cofferGuideText);
    }
}

// May be called again with a new text. The panel must exist, as its nodes are used without a test.
void BaseScene::setCofferGuide(const std::string& guide) {
    auto* list = cofferPanel_->getChildByName("nodecontent")->getChildByName<ScrollView*>("scrollguide");
    auto* label = dynamic_cast<Label*>(list->getChildByName("lbcontent"));
    label->setString(guide);
    // Measured after the text is set, because the label's height follows its wrapped lines. A
    // label 600 high gives an inner height of 610 with its top at 605; one of 100 keeps the
    // viewport's 385 with its top at 380. Either way the text begins 5 below the upper edge.
    const float height = std::max(list->getContentSize().height, label->getContentSize().height + 10);
    list->setInnerContainerSize(Size(list->getContentSize().width, height));
    label->setPosition(5, height - 5);
    list->jumpToTop();
}

void BaseScene::showPopupCoffer() {
    if (!cofferPanel_) initPopupCoffer();
    if (!cofferPanel_) return;
    showPopup(cofferPanel_, true);
    auto* list = cofferPanel_->getChildByName("nodecontent")->getChildByName("nodehistory")->getChildByName<ScrollView*>(
        "scrollhistory");
    // The winners are asked for while the list has no rows, so an answer that filled it is kept
    // for later openings, and one without winners is asked for again next time.
    if (list->getChildren().empty() && requests()) requests()->RequestCofferHistory();
}

void BaseScene::onCofferHistoryResponse(const std::vector<CofferWinnerData>& list) {
    if (!cofferPanel_) return;
    auto* rows = cofferPanel_->getChildByName("nodecontent")->getChildByName("nodehistory")->getChildByName<ScrollView*>(
        "scrollhistory");
    // The rows are made anew with every answer, unlike those of the ranking, so nothing of an
    // earlier entry has to be reset.
    rows->removeAllChildren();
    for (std::size_t i = 0; i < list.size(); ++i) {
        const CofferWinnerData& win = list[i];
        Node* row = Node::create();
        row->setTag(static_cast<int>(i));
        rows->addChild(row);
        Scale9Sprite* strip = makeBox("white.png", Size(750, kCofferRowHeight - 2));
        strip->setColor(Color3B::BLACK);
        strip->setOpacity(i % 2 ? 40 : 90);
        row->addChild(strip);

        // The name is limited twice: to 14 bytes, at a character boundary, and then to a width of
        // 170, which ends it at 180, before the text that begins at 190.
        Label* name = makeFrameLabel(cutBytes(win.cofferName, 14), "fonts/arialbd.ttf", 22);
        name->setName("lbname");
        name->setPosition(10, 55);
        cropLabel(name, 170, false);
        row->addChild(name, 1);
        Label* when = makeFrameLabel(win.cofferText3, "fonts/arial.ttf", 18);
        when->setName("lbtime");
        when->setPosition(10, 22);
        row->addChild(when, 1);
        Label* crest = makeFrameLabel(win.cofferText2, "fonts/arial.ttf", 20, 380);
        crest->setName("lbcrest");
        crest->setPosition(190, kCofferRowHeight / 2);
        setColour(crest, Color3B(255, 255, 102));
        row->addChild(crest, 1);
        // Both amounts say what they are: the stake played and what the jackpot paid.
        Label* stake = Label::createWithTTF(
            Utils::replaceString(text("hu_cuoc"), "[p1]", Utils::formatMoneyWithComma(win.cofferInt2)), "fonts/arialbd.ttf",
            20);
        stake->setName("lbstake");
        stake->setAnchorPoint(Vec2::ANCHOR_MIDDLE_RIGHT);
        stake->setPosition(740, 55);
        row->addChild(stake, 1);
        Label* amount = Label::createWithTTF(
            Utils::replaceString(text("hu_no"), "[p1]", Utils::formatMoneyWithComma(win.amount)), "fonts/arialbd.ttf", 20);
        amount->setName("lbamount");
        amount->setAnchorPoint(Vec2::ANCHOR_MIDDLE_RIGHT);
        amount->setPosition(740, 22);
        setColour(amount, Color3B(102, 255, 51));
        row->addChild(amount, 1);
    }
    // Runs after the loop because it places the rows by the tags set there; until then they all
    // stand at the same height.
    stackRows(rows, list.size(), kCofferRowHeight);
}

// ---- Event ticker ---------------------------------------------------------------------------------------

void BaseScene::initEventView(Vec2 position, Size size) {
    eventView_ = Node::create();
    eventView_->setName("nodeevent");
    eventView_->setPosition(position);
    eventView_->setContentSize(size);
    eventView_->setVisible(false);
    // The tag counts the passes of the current list: 0 during the first and 1 during the second.
    // eventStep reads it to decide whether to start over or stop.
    eventView_->setTag(0);
    rootLayer_->addChild(eventView_, 150);
    Scale9Sprite* back = makeBox("white.png", size);
    back->setName("spbg");
    back->setColor(Color3B::BLACK);
    back->setOpacity(50);
    eventView_->addChild(back);
    ScrollView* scroll = ScrollView::create();
    scroll->setName("scroll");
    scroll->setDirection(ScrollView::Direction::HORIZONTAL);
    scroll->setBounceEnabled(true);
    scroll->setScrollBarEnabled(false);
    scroll->setContentSize(size);
    eventView_->addChild(scroll, 1);
    Node* row = Node::create();
    row->setName("nodelb");
    scroll->addChild(row);

    // A ticker still running on the screen before picks up where it was; events that came while
    // no screen had a ticker (the login burst) start it now.
    Utils& u = utils();
    if (!u.ispmE()) return;
    if (u.eventTickerRunning)
        runEventView(u.events, u.eventTickerPosition);
    else
        runEventView(u.events, 1500);
}

// Going back to 0 gives a new list its own two passes, even when it arrives during the second pass
// of the one before.
void BaseScene::onListEventDataResponse(const std::vector<EventData>& events) {
    if (!eventView_ || !utils().ispmE()) return;
    eventView_->setTag(0);
    runEventView(events, 1500);
}

// An empty list changes nothing, so a ticker already running goes on. Otherwise this lays out the
// texts and starts the movement, for a new list, for the second pass and for a ticker taken over
// from another screen.
void BaseScene::runEventView(const std::vector<EventData>& events, float startX) {
    if (!eventView_ || events.empty()) return;
    Node* row = eventView_->getChildByName("scroll")->getChildByName("nodelb");
    eventView_->setVisible(true);
    // Without this the repeating move of the earlier run would go on beside the new one, and the
    // row would travel at double speed.
    row->stopAllActions();
    float x = 0;
    for (std::size_t i = 0; i < events.size(); ++i) {
        auto* label = row->getChildByTag<Label*>(static_cast<int>(i));
        if (!label) {
            label = Label::createWithTTF("", "fonts/arial.ttf", 25);
            label->setAnchorPoint(Vec2::ANCHOR_MIDDLE_LEFT);
            row->addChild(label, 0, static_cast<int>(i));
        }
        label->setString(events[i].eventText1);
        label->setVisible(true);
        label->setPosition(x, 20);
        // The text must be set before its width is read. Texts of 300 and 200 stand at 0 and 400
        // and leave x at 700; taking off the last gap gives a row 600 wide.
        x += label->getContentSize().width + 100;
    }
    for (Node* label : row->getChildren())
        if (label->getTag() >= static_cast<int>(events.size())) label->setVisible(false);
    eventRowWidth_ = x - 100;
    // A start of 1500 stands for the right edge of any view narrower than that: in a view 800 wide
    // the row begins at 800, just out of sight. A position taken over from another screen is
    // smaller and is used as it is.
    row->setPosition(std::min(startX, eventView_->getContentSize().width), 0);
    // The row moves 50 every half second, and eventStep runs after each such move, so the end of a
    // pass is noticed in steps of 50.
    row->runAction(RepeatForever::create(
        Sequence::create(MoveBy::create(0.5f, Vec2(-50, 0)), CallFunc::create([this] { eventStep(); }))));
    utils().eventTickerRunning = true;
}

void BaseScene::eventStep() {
    Node* row = eventView_->getChildByName("scroll")->getChildByName("nodelb");
    Utils& u = utils();
    // Saved at every step, so that a screen opened in the middle of a pass can continue from here
    // in initEventView.
    u.eventTickerPosition = row->getPositionX();
    // Not until the last text has passed.
    if (row->getPositionX() > 100 - eventRowWidth_) return;
    if (eventView_->getTag() == 1) {
        // Every list passes twice.
        eventView_->setTag(0);
        // Stops the repeating action that made this very call, so no further step follows. The
        // shared flag and position go back to their idle values, and the next screen will not
        // resume a finished pass.
        row->stopAllActions();
        eventView_->setVisible(false);
        u.eventTickerRunning = false;
        u.eventTickerPosition = 1500;
    } else {
        // The tag is set before the restart, and runEventView leaves it alone. A row 600 wide in a
        // view of 800 reaches -500, the end of a pass, after 26 steps or 13 seconds, and then
        // starts again at the right edge.
        eventView_->setTag(1);
        runEventView(u.events, 1500);
    }
}
