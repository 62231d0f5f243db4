#include "screens/LobbyScene.h"

#include <algorithm>
#include <cstdio>
#include <cctype>
#include <cstdlib>

#include "net/Constants.h"
#include "net/EventHandler.h"
#include "net/SFSRequest.h"
#include "platform/engine/Director.h"
#include "platform/engine/Scale9Sprite.h"
#include "platform/engine/Texture2D.h"
#include "platform/engine/UserDefault.h"
#include "screens/LoginScene.h"
#include "screens/ScreenWidgets.h"
#include "services/Utils.h"

using namespace velmora::engine;

namespace {

Utils& utils() { return Utils::getSingleton(); }
SFSRequest& requests() { return SFSRequest::getSingleton(); }
std::string text(const std::string& key) { return utils().getStringForKey(key); }

constexpr float kListHeight = 505;
constexpr float kRoomTypeStep = 78;
// A table button (scaled 0.8 on screen) spans 174 px from its bottom seat to the top of its
// title row, and 182 px across its side seats: rows and columns leave a gap beyond that.
constexpr float kRowHeight = 180;
// From the top of the grid to the first row's table centres, and from the last row's centres
// to the bottom: room for the title row above and the seat below.
constexpr float kFirstRowDrop = 105;
constexpr float kLastRowRise = 78;
// From a side of the grid to the centre of the tables next to it: room for the side seats.
constexpr float kSideMargin = 92;
// Around the table picture's oval (124 x 84 in a 200 x 150 picture), in the button's units.
constexpr float kSeatFromCentreX = 90;
constexpr float kSeatFromCentreY = 69;
// Measured from the button's bottom edge. In a 150-high picture this lies 125 above the centre,
// which is 100 px on screen at scale 0.8 and so fits in kFirstRowDrop.
constexpr float kTitleRowTop = 200;
constexpr Color3B kGridColour{190, 109, 35};
const Color3B kSilverColour{0, 255, 255};

// Fills a language format's %s and %d (and %ld, %f) in order.
std::string fill(const std::string& format, const std::vector<std::string>& values) {
    // Each recognised specifier takes the next value, already formatted as text, so its letter has
    // no effect on the result: "%s: %ld" with {"An", "5"} gives "An: 5". A specifier with no value
    // left is dropped, and surplus values are ignored.
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 >= format.size()) {
            out += format[i];
            continue;
        }
        std::size_t j = i + 1;
        // Steps over length, width and precision characters, so "%ld" and "%.2f" are each consumed
        // as one specifier.
        while (j < format.size() && (format[j] == 'l' || std::isdigit(static_cast<unsigned char>(format[j])) ||
                                     format[j] == '.'))
            ++j;
        if (j < format.size() && (format[j] == 's' || format[j] == 'd' || format[j] == 'f' || format[j] == 'i')) {
            if (next < values.size()) out += values[next++];
            i = j;
        } else {
            // Not a known specifier: the percent sign is copied and the scan goes on with the very
            // next character, so nothing of the text is lost.
            out += format[i];
        }
    }
    return out;
}

void setFrame(Sprite* sprite, const std::string& frame) {
    // A frame name missing from the cache leaves the sprite with the picture it already has.
    if (SpriteFrameCache::getInstance()->getSpriteFrameByName(frame)) sprite->setSpriteFrame(frame);
}

}  // namespace

// ---- Names ------------------------------------------------------------------------------------------------

std::string LobbyScene::zoneBaseName(const std::string& zoneName, bool tour) {
    if (tour || zoneName == "Authen" || zoneName.empty()) return "VuongPhu";
    // Cuts at the last capital Q. The test q > 0 keeps a name that starts with its one Q whole
    // instead of reducing it to an empty string.
    const auto q = zoneName.rfind('Q');
    if (q != std::string::npos && q > 0) return zoneName.substr(0, q);
    return zoneName;
}

std::string LobbyScene::twinZoneName(const std::string& zoneName) {
    const auto q = zoneName.rfind('Q');
    // A Q inside the name marks the zone whose twin is the shorter name. "SoLoQuan" is the
    // exception, since its twin is "SoLoXu" and not "SoLo"; line by line the two branches undo
    // each other, so applying the function twice to "NhaTranh" gives "NhaTranh" again.
    if (q != std::string::npos && q > 0) {
        std::string silver = zoneName.substr(0, q);
        if (silver == "SoLo") silver += "Xu";
        return silver;
    }
    if (zoneName == "SoLoXu") return "SoLoQuan";
    return zoneName + "Quan";
}

// ---- Building -------------------------------------------------------------------------------------------------

void LobbyScene::onInit() {
    setTag(static_cast<int>(SceneTag::Lobby));
    Utils& u = utils();
    initHeaderWithInfos();

    Texture2D::setDefaultAlphaPixelFormat(PixelFormat::RGB565);
    Sprite* background = Sprite::create("imgs/lobby_bg.jpg");
    Texture2D::setDefaultAlphaPixelFormat(PixelFormat::RGBA4444);
    if (background) {
        background->setPosition(560, 350);
        rootLayer_->addChild(background, -1);
    }

    isSolo_ = u.isSoloGame();
    isTour_ = u.isTourGame();
    baseName_ = zoneBaseName(u.getCurrentZoneName(), isTour_);

    if (isTour_) {
        Sprite* title = screens::sprite("text_loidaichien.png");
        title->setName("sptitle");
        title->setScale(0.9f);
        title->setAnchorPoint(Vec2::ANCHOR_TOP_LEFT);
        title->setPosition(20, 590);
        rootLayer_->addChild(title, 2);
        initTourView();
    } else {
        Sprite* title = screens::sprite(isSolo_ ? "SoLo.png" : baseName_ + ".png");
        title->setName("sptitle");
        title->setScale(0.6f);
        title->setPosition(140, 565);
        rootLayer_->addChild(title, 2);
    }

    roomTypeList_ = ScrollView::create();
    roomTypeList_->setName("scrollroomtype");
    roomTypeList_->setDirection(ScrollView::Direction::VERTICAL);
    roomTypeList_->setBounceEnabled(true);
    roomTypeList_->setScrollBarEnabled(false);
    roomTypeList_->setContentSize(Size(220, 475));
    roomTypeList_->setPosition(Vec2(30, 50));
    roomTypeList_->setVisible(!isTour_);
    rootLayer_->addChild(roomTypeList_, 2);

    tableList_ = ScrollView::create();
    tableList_->setName("scrolltable");
    tableList_->setDirection(ScrollView::Direction::VERTICAL);
    tableList_->setScrollBarEnabled(false);
    // Inside the lobby's frame, whose edge runs at x = 1100.
    tableList_->setContentSize(Size(isTour_ ? 600 : 820, kListHeight));
    tableList_->setPosition(Vec2(isTour_ ? 490 : 265, 40));
    rootLayer_->addChild(tableList_, 2);

    if (!u.roomTypes.roomTypes.empty()) onRoomTypeDataResponse(u.roomTypes);
    if (u.tableList.tableCount != 0) onTableDataResponse(u.tableList);
    // Over the table grid, right of the zone's title.
    initEventView(Vec2(280, 550), Size(820, 40));
    // A record left from another zone or account is dropped here, never replayed.
    if (auto resume = u.takeTableReconnect()) onTableReconnectDataResponse(*resume);
    if (isTour_) {
        requests().RequestListTourPlayers();
        requests().RequestTopTourPlayers();
    }
}

// ---- Room types -------------------------------------------------------------------------------------------------

void LobbyScene::styleRoomType(Button* button, bool selected) {
    // Solo and tournament zones borrow one shared button picture. The plain name is the selected
    // look and the suffix "1" the unselected one, as in "btn_NhaTranh.png" and
    // "btn_NhaTranh1.png".
    const std::string base = (isSolo_ || isTour_) ? "VuongPhu" : baseName_;
    const std::string picture = "btn_" + base + (selected ? "" : "1") + ".png";
    screens::setButtonFrames(button, picture, picture);
    button->setTitleColor(selected ? Color3B::WHITE : Color3B::GRAY);
}

void LobbyScene::onRoomTypeDataResponse(const LobbyListRoomType& list) {
    // The copy is kept because later touches look up names and prefixes in it by button index.
    roomTypes_ = list;
    Utils& u = utils();
    // The room the link last joined names the current type when it is one; otherwise the type
    // the lobby chose last stands (the player is back from a table).
    for (const LobbyRoomType& type : list.roomTypes)
        if (type.roomTypeName == u.currentRoomName) u.currentRoomTypeName = type.roomTypeName;
    const auto count = static_cast<int32_t>(list.roomTypes.size());
    // The inner height is at least the visible 475, so a short list still starts at the top. Six
    // types need 468 and stay at 475; seven need 546 and scroll.
    const float inner = std::max(roomTypeList_->getContentSize().height, kRoomTypeStep * count);
    roomTypeList_->setInnerContainerSize(Size(220, inner));
    for (int32_t i = 0; i < count; ++i) {
        Button* b = nullptr;
        // Buttons are reused by position across answers. The tag is the index in the list, which
        // is why the touch handler can stay the same while the title and type behind a button
        // change.
        if (i < static_cast<int32_t>(roomTypeButtons_.size())) {
            b = roomTypeButtons_[i];
            b->setVisible(true);
        } else {
            b = screens::button("btn_" + ((isSolo_ || isTour_) ? std::string("VuongPhu") : baseName_) + "1" + ".png");
            b->setTitleFontName("fonts/arial.ttf");
            b->setTitleFontSize(19);
            b->setTag(i);
            b->setName("roomtype" + std::to_string(i));
            roomTypeList_->addChild(b);
            roomTypeButtons_.push_back(b);
            addTouchEventListener(b, [this, b] { selectRoomType(b->getTag()); });
        }
        // Positions count up from the bottom of the inner container, so the first type sits
        // highest: with an inner height of 475 the first two are at 438 and 360.
        b->setPosition(Vec2(110, inner - 37 - kRoomTypeStep * i));
        const LobbyRoomType& type = list.roomTypes[i];
        b->setTitleText(type.title);
        const bool selected = type.roomTypeName == u.currentRoomTypeName;
        if (selected) {
            selectedRoomType_ = i;
            u.selectedRoomTypeName = type.roomTypeName;
        }
        styleRoomType(b, selected);
    }
    // Spare buttons are hidden and kept, ready for a longer list later.
    for (std::size_t i = count; i < roomTypeButtons_.size(); ++i) roomTypeButtons_[i]->setVisible(false);
}

void LobbyScene::selectRoomType(int32_t index) {
    // Touching the type already selected sends nothing. The range check guards the lookups below
    // against a button whose index is outside the latest list.
    if (index == selectedRoomType_ || index < 0 || index >= static_cast<int32_t>(roomTypes_.roomTypes.size()))
        return;
    // The old button must be restyled before selectedRoomType_ is overwritten, as that index is
    // the sole record of which one was highlighted.
    if (selectedRoomType_ >= 0 && selectedRoomType_ < static_cast<int32_t>(roomTypeButtons_.size()))
        styleRoomType(roomTypeButtons_[selectedRoomType_], false);
    styleRoomType(roomTypeButtons_[index], true);
    selectedRoomType_ = index;
    const std::string& name = roomTypes_.roomTypes[index].roomTypeName;
    // Stored in Utils so that the choice outlives this scene: onRoomTypeDataResponse reads
    // currentRoomTypeName to highlight the same type when the lobby is built again.
    utils().selectedRoomTypeName = name;
    utils().currentRoomTypeName = name;
    requests().RequestJoinRoom(name, true);
    showWaiting(10);
}

// ---- Tables --------------------------------------------------------------------------------------------------------

Button* LobbyScene::makeTableButton(int32_t index) {
    Button* b = screens::button(isSolo_ ? "table_SoLo.png" : "table_" + baseName_ + ".png");
    // The tag is the table number and counts from 1, so index 0 becomes table 1.
    // onTableDataResponse matches it with tableNumber, and the touch handler appends it to the
    // room prefix.
    b->setTag(index + 1);
    b->setName("table" + std::to_string(index + 1));
    b->setScale(0.8f);
    const Size size = b->getContentSize();
    const std::string seat = isSolo_ ? "playerSoLo.png" : "player" + baseName_ + ".png";
    // Top, right, bottom, left, just off the oval; each turned to face the table.
    const Vec2 centre(size.width / 2, size.height / 2);
    // Offsets are in the unscaled units of the button: in a 200 x 150 picture the centre is (100,
    // 75), the top seat (100, 144) and the right seat (190, 75).
    const Vec2 places[4] = {centre + Vec2(0, kSeatFromCentreY), centre + Vec2(kSeatFromCentreX, 0),
                            centre - Vec2(0, kSeatFromCentreY), centre - Vec2(kSeatFromCentreX, 0)};
    const float turns[4] = {180, 270, 0, 90};
    const int seats = isSolo_ ? 2 : 4;
    for (int s = 0; s < seats; ++s) {
        Sprite* p = screens::sprite(seat);
        p->setTag(s);
        p->setName("seat" + std::to_string(s));
        // A duel puts its two players face to face across the table.
        const int place = isSolo_ ? (s == 0 ? 3 : 1) : s;
        p->setPosition(places[place]);
        p->setRotation(turns[place]);
        p->setFlippedX(place == 1);
        // Seats start hidden. onTableDataResponse finds them by name and shows as many as there
        // are players.
        p->setVisible(false);
        b->addChild(p, 1);
    }
    Label* rule = Label::createWithTTF("4-11", "fonts/arial.ttf", 20);
    rule->setName("lb411");
    rule->setPosition(size.width / 2, size.height / 2 - 30);
    b->addChild(rule, 2);
    Sprite* ga = screens::sprite("ga_off.png");
    ga->setName("icon");
    ga->setPosition(size.width / 2, size.height / 2 + 10);
    b->addChild(ga, 2);
    Label* title = Label::createWithTTF(text("table") + " " + std::to_string(index + 1), "fonts/arialbd.ttf", 24);
    title->setName("lbtitle");
    title->setAnchorPoint(Vec2::ANCHOR_TOP_LEFT);
    // The title and the bet reach 24 beyond the centres of the side seats, so the row is 2 * (90 +
    // 24) = 228 wide, about 182 px on screen at scale 0.8.
    title->setPosition(centre.x - kSeatFromCentreX - 24, kTitleRowTop);
    b->addChild(title, 2);
    Label* bet = Label::createWithTTF("", "fonts/arialbd.ttf", 24);
    bet->setName("lbmoney");
    bet->setAnchorPoint(Vec2::ANCHOR_TOP_RIGHT);
    bet->setPosition(centre.x + kSeatFromCentreX + 24, kTitleRowTop);
    b->addChild(bet, 2);
    addTouchEventListener(b, [this, b] {
        // Worked out at the moment of the touch, not when the button is made, because the same
        // button serves whichever room type is selected then. In the tournament a non-empty
        // next-round base takes precedence over the selected type.
        std::string prefix;
        if (isTour_ && !getNextTourRoomBase().empty())
            prefix = getNextTourRoomBase();
        else if (selectedRoomType_ >= 0 && selectedRoomType_ < static_cast<int32_t>(roomTypes_.roomTypes.size()))
            prefix = roomTypes_.roomTypes[selectedRoomType_].prefix;
        requests().RequestJoinRoom(prefix + std::to_string(b->getTag()), true);
        showWaiting(10);
    });
    return b;
}

void LobbyScene::onTableDataResponse(const LobbyListTable& list) {
    hideWaiting();
    // A table list marks the end of a currency change. Clearing the flag here makes a later lost
    // connection count as an ordinary one.
    switchingMoneyType_ = false;
    const int columns = isTour_ ? 3 : 4;
    const int count = list.tableCount;
    // Rounds up, so a part-filled last row counts: 10 tables in 4 columns give (10 + 3) / 4 = 3
    // rows.
    const int rows = (count + columns - 1) / columns;
    // Three rows need 105 + 360 + 78 = 543 and scroll; two need 363 and keep the visible 505. With
    // no tables the sum is 3, and the maximum again gives 505.
    const float inner = std::max(tableList_->getContentSize().height,
                                 kFirstRowDrop + kRowHeight * static_cast<float>(rows - 1) + kLastRowRise);
    tableList_->setInnerContainerSize(Size(tableList_->getContentSize().width, inner));
    // Spreads the columns so that the outer ones stay kSideMargin from the edges: (820 - 184) / 3
    // = 212 with four columns, (600 - 184) / 2 = 208 in the tournament.
    const float columnStep = (tableList_->getContentSize().width - 2 * kSideMargin) / static_cast<float>(columns - 1);
    // Buttons are kept between answers, so those numbered above the new count have to be hidden.
    for (Button* b : tableButtons_)
        if (b->getTag() > count) b->setVisible(false);

    const Color3B betColour = utils().getCurrentMoneyGroup() == 1 ? Color3B::YELLOW : kSilverColour;
    const int maxSeats = isSolo_ ? 2 : 4;
    for (int i = 0; i < count; ++i) {
        Button* b = nullptr;
        if (i < static_cast<int>(tableButtons_.size())) {
            b = tableButtons_[i];
        } else {
            b = makeTableButton(i);
            tableList_->addChild(b);
            tableButtons_.push_back(b);
        }
        b->setVisible(true);
        // Fills row by row from the top left. With four columns, index 5 is column 1 of row 1, at
        // x = 92 + 212 = 304 and y = inner - 285.
        b->setPosition(Vec2(kSideMargin + columnStep * static_cast<float>(i % columns),
                            inner - kFirstRowDrop - kRowHeight * static_cast<float>(i / columns)));

        auto* bet = b->getChildByName<Label*>("lbmoney");
        // The bet belongs to the whole list, so every table in it shows the same amount.
        bet->setString(Utils::formatMoneyWithComma(list.bet));
        bet->setColor(betColour);
        // A reused button may still show the previous list's state. Rule label, icon and seats are
        // put back to their empty look first, because a table without a record below gets no
        // further update.
        b->getChildByName("lb411")->setVisible(false);
        auto* ga = b->getChildByName<Sprite*>("icon");
        setFrame(ga, "ga_off.png");
        for (int s = 0; s < maxSeats; ++s) b->getChildByName("seat" + std::to_string(s))->setVisible(false);

        const auto found = std::find_if(list.tables.begin(), list.tables.end(), [b](const LobbyTableData& t) {
            return t.tableNumber == b->getTag();
        });
        if (found == list.tables.end()) continue;
        b->getChildByName("lb411")->setVisible(found->rule411);
        setFrame(ga, found->hasGa != 0 ? "ga_on.png" : "ga_off.png");
        // Capped at the number of seat sprites makeTableButton creates; a higher number would look
        // up a child that does not exist.
        const int seated = std::min<int>(static_cast<int>(found->players.size()), maxSeats);
        for (int s = 0; s < seated; ++s) b->getChildByName("seat" + std::to_string(s))->setVisible(true);
    }
}

// ---- Invitations and resumption ----------------------------------------------------------------------------------

void LobbyScene::onInviteDataResponse(const InviteData& invite) {
    // A stored true means the player gets no invitations; without a stored value they are shown.
    if (UserDefault::getInstance()->getBoolForKey(constants::kKeyInvitation, false)) return;
    // The table number is what follows the last 'b' of the room name: a name ending in "b12" gives
    // 12. Without a 'b' the whole name is parsed, and strtol gives 0 when it does not start with a
    // number.
    const auto b = invite.roomName.rfind('b');
    const std::string number = b == std::string::npos ? invite.roomName : invite.roomName.substr(b + 1);
    const long table = std::strtol(number.c_str(), nullptr, 10);
    const std::string message = fill(text("invite_content"), {invite.inviterName, std::to_string(table),
                                                              Utils::formatMoneyWithComma(invite.bet),
                                                              std::to_string(invite.inviteByte)});
    // The popup's callback runs after this method has returned, so it needs its own copy of the
    // name and not the reference.
    const std::string room = invite.roomName;
    showPopupNotice(message, [this, room] {
        requests().RequestJoinRoom(room, true);
        showWaiting(10);
    }, true, 15);
}

void LobbyScene::onTableReconnectDataResponse(const TableReconnectData& data) {
    const std::string room = data.roomName;  // data may be the stored copy cleared below
    // Used once: a later visit must not take the player back to the same table.
    utils().takeTableReconnect();
    if (room.empty()) return;
    utils().endResume();
    requests().RequestJoinRoom(room, false);
    showWaiting(10);
}

void LobbyScene::onPurchaseSuccess(const std::string& receipt) {
    if (receipt.empty()) {
        hideWaiting();
        return;
    }
    // Kept by the host callback; sent through the pending list so that it counts as sent.
    utils().sendPendingPurchases(utils().ispmE());
}

// ---- Tournament panel ------------------------------------------------------------------------------------------------

void LobbyScene::initTourView() {
    tourView_ = Node::create();
    tourView_->setName("tourview");
    tourView_->setPosition(250, 300);
    rootLayer_->addChild(tourView_, 2);
    auto* frame = Scale9Sprite::createWithSpriteFrameName("khung.png");
    // Falls back to an empty sprite when the frame is missing, so the calls below still have an
    // object to work on.
    if (!frame) frame = Scale9Sprite::create();
    frame->setName("spbg");
    frame->setContentSize(Size(448, 457));
    tourView_->addChild(frame);
    ScrollView* scroll = ScrollView::create();
    scroll->setName("scroll");
    scroll->setDirection(ScrollView::Direction::VERTICAL);
    scroll->setContentSize(Size(430, 440));
    // Half the size to the left and down, which centres the 430 x 440 view on the panel's origin.
    scroll->setPosition(Vec2(-215, -220));
    tourView_->addChild(scroll, 1);
    // The player list and the standings share one scroll view, and one of the two nodes is visible
    // at a time. The list starts visible, in keeping with the selected picture given to its tab
    // button.
    Node* list = Node::create();
    list->setName("nodelist");
    scroll->addChild(list);
    Node* rank = Node::create();
    rank->setName("noderank");
    rank->setVisible(false);
    scroll->addChild(rank);
    Button* listTab = screens::button("btn_ds_chon.png");
    listTab->setName("btnlist");
    listTab->setPosition(Vec2(-270, 80));
    tourView_->addChild(listTab, 2);
    addTouchEventListener(listTab, [this] { showTourTab(true); });
    Button* rankTab = screens::button("btn_bxh.png");
    rankTab->setName("btnrank");
    rankTab->setPosition(Vec2(-270, -80));
    tourView_->addChild(rankTab, 2);
    addTouchEventListener(rankTab, [this] { showTourTab(false); });
}

void LobbyScene::showTourTab(bool list) {
    auto* scroll = tourView_->getChildByName<ScrollView*>("scroll");
    Node* nodeList = scroll->getChildByName("nodelist");
    // The list node's visibility is the record of the current tab, so touching the open tab
    // changes nothing.
    if (nodeList->isVisible() == list) return;
    nodeList->setVisible(list);
    scroll->getChildByName("noderank")->setVisible(!list);
    screens::setButtonFrames(tourView_->getChildByName<Button*>("btnlist"), list ? "btn_ds_chon.png" : "btn_ds.png",
                             "");
    screens::setButtonFrames(tourView_->getChildByName<Button*>("btnrank"), list ? "btn_bxh.png" : "btn_bxh_chon.png",
                             "");
}

Node* LobbyScene::drawTable(int32_t rows, float rowHeight, const std::vector<float>& widths,
                            const std::vector<std::string>& headers,
                            const std::vector<std::vector<std::string>>& cells) {
    Node* grid = Node::create();
    float width = 0;
    for (float w : widths) width += w;
    // One extra row holds the headers: 4 rows of height 50 make a grid 250 high.
    const float height = static_cast<float>(rows + 1) * rowHeight;
    grid->setContentSize(Size(width, height));
    auto* bg = Scale9Sprite::createWithSpriteFrameName("box6.png");
    if (!bg) bg = Scale9Sprite::create();
    bg->setName("bg");
    bg->setContentSize(Size(width, height));
    bg->setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
    grid->addChild(bg);
    const Color3B rule{143, 97, 54};  // (0.56, 0.38, 0.21)
    auto line = [&](float x, float y, float w, float h) {
        Sprite* s = screens::sprite("white.png");
        s->setColor(rule);
        s->setAnchorPoint(Vec2::ANCHOR_BOTTOM_LEFT);
        const Size c = s->getContentSize();
        s->setPosition(x, y);
        // Stretches the white picture to the wanted size in pixels. The check avoids dividing by
        // zero when the picture has no size.
        if (c.width > 0 && c.height > 0) s->setScale(w / c.width, h / c.height);
        grid->addChild(s, 1);
    };
    float x = 0;
    // Draws dividers between columns and none after the last. Writing c + 1 < size, not c < size -
    // 1, keeps the unsigned arithmetic from wrapping when there are no columns.
    for (std::size_t c = 0; c + 1 < widths.size(); ++c) {
        x += widths[c];
        line(x, 0, 1, height);
    }
    // The first line runs under the header and the last one above the bottom row, so the grid's
    // lower edge gets none.
    for (int32_t r = 1; r <= rows; ++r) line(0, height - rowHeight * static_cast<float>(r), width, 1);

    Node* titles = Node::create();
    titles->setName("nodetitle");
    grid->addChild(titles, 2);
    Node* texts = Node::create();
    texts->setName("nodetext");
    grid->addChild(texts, 2);
    x = 0;
    for (std::size_t c = 0; c < widths.size(); ++c) {
        Label* h = Label::createWithTTF(c < headers.size() ? headers[c] : "", "fonts/arial.ttf", 20);
        h->setName("lbtitle" + std::to_string(c));
        h->setColor(kGridColour);
        h->setPosition(x + widths[c] / 2, height - rowHeight / 2);
        titles->addChild(h);
        // Labels are made a whole column at a time. updateTableText computes its indexes from this
        // order, so the two must change together.
        for (int32_t r = 0; r < rows; ++r) {
            Label* cell = Label::createWithTTF("", "fonts/arial.ttf", 25);
            cell->setColor(kGridColour);
            // The header takes the first row height, so row r is centred 1.5 + r heights below the
            // top: in a grid 250 high with rows of 50, row 0 is at 175.
            cell->setPosition(x + widths[c] / 2, height - rowHeight * (static_cast<float>(r) + 1.5f));
            texts->addChild(cell);
        }
        x += widths[c];
    }
    // The labels were made empty; their text is set by the same function that can refill a
    // finished grid.
    updateTableText(grid, cells);
    return grid;
}

void LobbyScene::updateTableText(Node* grid, const std::vector<std::vector<std::string>>& cells) {
    Node* texts = grid->getChildByName("nodetext");
    if (!texts) return;
    // Labels are column by column; cells come row by row.
    const auto& labels = texts->getChildren();
    // The column count comes from the header labels and the row count from dividing by it, so the
    // grid needs no stored dimensions. The early return below prevents a division by zero.
    const std::size_t columns = grid->getChildByName("nodetitle")->getChildren().size();
    if (columns == 0) return;
    const std::size_t rows = labels.size() / columns;
    for (std::size_t c = 0; c < columns; ++c)
        for (std::size_t r = 0; r < rows; ++r) {
            // With 3 columns and 4 rows, the cell in row 1 of column 2 is label 2 * 4 + 1 = 9.
            auto* label = dynamic_cast<Label*>(labels[c * rows + r]);
            if (!label) continue;
            // Labels without a matching cell are blanked, which clears old text when the new data
            // is shorter. Cells beyond the grid are ignored, as it does not grow here.
            const bool has = r < cells.size() && c < cells[r].size();
            label->setString(has ? cells[r][c] : "");
        }
}

void LobbyScene::onListTourPlayersResponse(const std::vector<TourPlayer>& players) {
    if (!tourView_) return;
    auto* scroll = tourView_->getChildByName<ScrollView*>("scroll");
    Node* list = scroll->getChildByName("nodelist");
    // Each answer replaces the whole grid. The old one goes away here, and tourListGrid_ is
    // pointed at its successor at the end.
    list->removeAllChildren();
    std::vector<std::vector<std::string>> cells;
    for (std::size_t i = 0; i < players.size(); ++i)
        cells.push_back({std::to_string(i + 1), players[i].playerName, players[i].tourPlayerText});
    const auto rows = static_cast<int32_t>(players.size());
    Node* grid = drawTable(rows, 50, {70, 190, 150}, {"STT", text("nguoi_choi_caps"), text("ban_choi_caps")}, cells);
    // The header and the rows take 50 each: 10 players need 550 and scroll, while 3 need 200 and
    // are centred in the visible 440 at y = 120. The widths add up to 410, leaving 10 free on
    // either side.
    const float inner = std::max(scroll->getContentSize().height, 50.f * rows + 50);
    scroll->setInnerContainerSize(Size(430, inner));
    grid->setPosition((430 - grid->getContentSize().width) / 2, (inner - grid->getContentSize().height) / 2);
    list->addChild(grid);
    tourListGrid_ = grid;
}

void LobbyScene::onTopTourPlayersResponse(const std::vector<TourRoom>& rooms) {
    if (!tourView_) return;
    auto* scroll = tourView_->getChildByName<ScrollView*>("scroll");
    Node* rank = scroll->getChildByName("noderank");
    rank->removeAllChildren();
    float top = scroll->getInnerContainerSize().height - 20;
    for (const TourRoom& room : rooms) {
        Label* title = Label::createWithTTF(room.roomName, "fonts/arial.ttf", 25, Size(400, 0), TextHAlignment::CENTER);
        title->setPosition(215, top);
        rank->addChild(title);
        std::vector<std::vector<std::string>> cells;
        for (std::size_t i = 0; i < room.players.size(); ++i) {
            const TourPlayer& p = room.players[i];
            cells.push_back({std::to_string(i + 1), p.playerName, std::to_string(p.tourPlayerInt1),
                             std::to_string(p.tourPlayerInt2)});
        }
        Node* grid = drawTable(static_cast<int32_t>(room.players.size()), 50, {60, 150, 120, 80},
                               {"STT", text("nguoi_choi_caps"), text("van_danh_caps"), text("diem_caps")}, cells);
        // The grid is placed by its lower edge, so its height is subtracted to put its top 20
        // below the title's position.
        grid->setPosition((430 - grid->getContentSize().width) / 2, top - 20 - grid->getContentSize().height);
        rank->addChild(grid);
        // Every room gets the same 300 of height: one with four players uses 20 + 5 * 50 = 270 of
        // it.
        top -= 300;
    }
}

void LobbyScene::onTourNewRound(const std::string& roomName) {
    // The room name is captured by value, since the callback runs after the reference passed in
    // may be gone.
    showPopupNotice(text("vong_tiep_theo_da_bat_dau"), [this, roomName] { onTourRoomToJoin(roomName); }, true, -1);
}

// ---- Hub ------------------------------------------------------------------------------------------------------------

void LobbyScene::registerEventListenner() {
    HeaderScene::registerEventListenner();
    EventHandler* hub = EventHandler::getSingletonPtr();
    if (!hub) return;
    // The callbacks capture this without owning it. Each one set here must also be cleared in
    // unregisterEventListenner, or the hub could call into a destroyed scene.
    hub->onConfigZoneReceived = [this] { onConfigZoneReceived(); };
    hub->onTableDataResponse = [this](LobbyListTable list) { onTableDataResponse(list); };
    hub->onRoomTypeDataResponse = [this](LobbyListRoomType list) { onRoomTypeDataResponse(list); };
    hub->onInviteDataResponse = [this](InviteData invite) { onInviteDataResponse(invite); };
    hub->onTableReconnectDataResponse = [this](TableReconnectData data) { onTableReconnectDataResponse(data); };
    hub->onPurchaseSuccess = [this](std::string receipt) { onPurchaseSuccess(receipt); };
    hub->onListTourPlayersResponse = [this](std::vector<TourPlayer> list) { onListTourPlayersResponse(list); };
    hub->onTopTourPlayersResponse = [this](std::vector<TourRoom> rooms) { onTopTourPlayersResponse(rooms); };
    hub->onTourNewRound = [this](std::string room) { onTourNewRound(room); };
}

void LobbyScene::unregisterEventListenner() {
    HeaderScene::unregisterEventListenner();
    EventHandler* hub = EventHandler::getSingletonPtr();
    if (!hub) return;
    // Mirrors the list in registerEventListenner entry by entry; a callback added there needs its
    // line here.
    hub->onConfigZoneReceived = nullptr;
    hub->onTableDataResponse = nullptr;
    hub->onRoomTypeDataResponse = nullptr;
    hub->onInviteDataResponse = nullptr;
    hub->onTableReconnectDataResponse = nullptr;
    hub->onPurchaseSuccess = nullptr;
    hub->onListTourPlayersResponse = nullptr;
    hub->onTopTourPlayersResponse = nullptr;
    hub->onTourNewRound = nullptr;
}

void LobbyScene::onConfigZoneReceived() {
    // Last step of leaving the tournament: the main scene opens once the zone configuration
    // arrives over the new connection. At other times the event is ignored.
    if (goingBack_) utils().goToMainScene();
}

// ---- Leaving and switching currency ---------------------------------------------------------------------------------

bool LobbyScene::onKeyBack() {
    // The base class sees the key first, and a false from it stops the lobby from being left. The
    // result is false in both cases.
    if (!HeaderScene::onKeyBack()) return false;
    onBackScene();
    return false;
}

void LobbyScene::onBackScene() {
    // Outside the tournament the connection is kept and the scene changes at once. The tournament
    // has to change zone first, which takes a disconnect, a new connection and a login.
    if (!isTour_) {
        utils().goToMainScene();
        return;
    }
    showWaiting(10);
    // Must be set before Disconnect, because onConnectionLost reads it to tell this from a real
    // loss.
    goingBack_ = true;
    requests().Disconnect();
}

void LobbyScene::onChangeMoneyType(int32_t type) {
    showWaiting(10);
    requestedMoneyType_ = type;
    switchingMoneyType_ = true;
    // Holds the zone being left at this point; onConnectionLost turns it into the twin's name once
    // the link is down. As with goingBack_, everything is set before Disconnect.
    targetZoneName_ = utils().getCurrentZoneName();
    requests().Disconnect();
}

bool LobbyScene::onConnectionLost(const std::string& reason) {
    if (HeaderScene::onConnectionLost(reason)) return true;
    if (goingBack_) {
        requests().Connect();
        return true;
    }
    if (switchingMoneyType_ && !targetZoneName_.empty()) {
        targetZoneName_ = twinZoneName(targetZoneName_);
        const ZoneTable& table = utils().getZoneTable();
        // The requested money type doubles as the index of a zone group, so it is checked before
        // the table is indexed. The twin's entry in that group supplies the host and port for the
        // new connection.
        if (requestedMoneyType_ < 0 || requestedMoneyType_ >= static_cast<int32_t>(table.size())) return true;
        for (const ZoneData& zone : table[requestedMoneyType_])
            if (zone.name == targetZoneName_) {
                requests().Connect(zone.host, zone.port);
                return true;
            }
        return true;
    }
    handleClientDisconnectionReason(reason);
    return true;
}

void LobbyScene::onConnected() {
    Utils& u = utils();
    if (goingBack_) {
        // Login kind 1 enters with the user name and no password; other kinds enter with no name
        // and the guest password. The player's own login follows in onLoginZone.
        const bool social = u.loginKind == 1;
        requests().LoginZone(social ? u.getUserName() : "", social ? "" : LoginScene::guestPassword(), u.gameConfig.name);
        return;
    }
    if (switchingMoneyType_ && !targetZoneName_.empty()) {
        u.setCurrentZoneName(targetZoneName_);
        requests().LoginZone(u.getUserName(), u.getPasswordDigest(), targetZoneName_);
        // Cleared after use, so a later loss or connection takes the ordinary path even while
        // switchingMoneyType_ is still set, which lasts until the tables arrive.
        targetZoneName_.clear();
        return;
    }
    HeaderScene::onConnected();
}

void LobbyScene::onLoginZone() {
    HeaderScene::onLoginZone();
    Utils& u = utils();
    if (goingBack_) {
        requests().RequestLogin(u.getUserName(), u.getPasswordDigest());
        return;
    }
    // The money group changes only after the twin zone has accepted the login, so a refused login
    // leaves the old group in place.
    if (switchingMoneyType_) u.setCurrentMoneyGroup(requestedMoneyType_);
}

void LobbyScene::onLoginZoneError(int16_t code, const std::string& message) {
    HeaderScene::onLoginZoneError(code, message);
    if (!switchingMoneyType_) return;
    hideWaiting();
    if (!message.empty()) showPopupNotice(message, nullptr, true, -1);
    // There are two money types, 0 and 1, so 1 - x is the other one: a refused change to 1 sets
    // the type back to 0.
    if (code == 28) setMoneyType(1 - requestedMoneyType_);
}

bool LobbyScene::onErrorResponse(uint8_t code, const std::string& message) {
    if (HeaderScene::onErrorResponse(code, message)) return true;
    // Handled ahead of the general case, so in the tournament this code shows its message and
    // leaves the waiting sign alone.
    if (isTour_ && code == 36) {
        showPopupNotice(message, nullptr, true, -1);
        return true;
    }
    if (code != 48) hideWaiting();
    // The change is undone by running the whole switch the other way. onConnected has already made
    // the twin the current zone, so its twin is the starting zone: "NhaTranh" to "NhaTranhQuan"
    // and back to "NhaTranh".
    if (code == 0 && switchingMoneyType_) {
        const int32_t back = 1 - requestedMoneyType_;
        setMoneyType(back);
        onChangeMoneyType(back);
        return true;
    }
    if (!message.empty()) showPopupNotice(message, nullptr, true, -1);
    return true;
}
