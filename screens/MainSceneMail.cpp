// The main menu's reading popups: the mailbox with its detail panel and the new-mail badge,
// the news beside the selected item's text, the server's events, and the guide read from the
// packaged rules file.

#include <algorithm>

#include "net/SFSRequest.h"
#include "platform/engine/Scale9Sprite.h"
#include "screens/MainScene.h"
#include "screens/ScreenWidgets.h"
#include "services/Utils.h"

using namespace velmora::engine;

namespace {

using screens::child;

Utils& utils() { return Utils::getSingleton(); }
SFSRequest& requests() { return SFSRequest::getSingleton(); }
std::string text(const std::string& key) { return utils().getStringForKey(key); }

// Needed to number rows across pages: on page 2 the first row is 0 + 10 * 2 - 9 = 11. It has to
// match the number of mails the server puts on a page, or the numbers skip or repeat.
constexpr int kMailsPerPage = 10;
constexpr float kMailRowStep = 60;
// Mail columns: position, date, subject, sender.
constexpr float kMailColumnX[] = {40, 170, 440, 725};
constexpr float kMailColumnWidth[] = {70, 180, 320, 170};
constexpr float kNewsTitleStep = 50;
constexpr std::size_t kNewsPageSize = 10;  // the server's page of news
// Subject and sender wrap on two lines of their column rather than lose their end.
constexpr float kMailWrapSize = 21;
float mailCellSize(int column) { return column >= 2 ? kMailWrapSize : 25; }

std::string newsText(const NewsData& item) {
    return item.newsTitle + "\n\n" + item.newsText2 + "\n\n" + item.newsText4;
}

// The content label sits at the top of its scroll, which grows to the text.
void placeContent(ScrollView* scroll) {
    // Call this after a change of the label's text, since the scroll's inner height is measured
    // from the label here. It finds the label by the name "lbcontent", which the news, guide and
    // events popups give theirs, and relies on its top-left anchor.
    auto* content = child<Label>(scroll, "lbcontent");
    const Size view = scroll->getContentSize();
    // Heights count upwards, so the top of the inner area is its height. In a view 360 high, a
    // text of 200 keeps the inner height at 360 and starts there; a text of 900 makes both 900.
    const float height = std::max(view.height, content->getContentSize().height);
    scroll->setInnerContainerSize(Size(view.width, height));
    content->setPosition(0, height);
    scroll->jumpToTop();
}

// The light frame with black letters marks the title a fresh page opens on. selectNews uses this
// to clear the old choice and then colours the new title yellow by itself.
void setTitleButton(Button* b, bool selected) {
    screens::setButtonFrames(b, selected ? "btn_light.png" : "empty.png", "");
    b->setTitleColor(selected ? Color3B::BLACK : Color3B::WHITE);
}

}  // namespace

// ---- Badge ---------------------------------------------------------------------------------------------

void MainScene::onNewMailResponse(int32_t count) {
    // The label is just the number, so visibility is switched on its parent. A count of zero or
    // less hides the badge and leaves the old number in the label, out of sight.
    if (!mailBadge_) return;
    if (count > 0) mailBadge_->setString(std::to_string(count));
    mailBadge_->getParent()->setVisible(count > 0);
}

// ---- Mailbox ---------------------------------------------------------------------------------------------

void MainScene::initPopupMail() {
    // Built once and kept in mailPopup_. When createPopup gives nothing the field stays unset, so
    // showPopupMail sends no request and the next opening tries to build again.
    Node* popup = createPopup("title_hopthu.png", true, true);
    if (!popup) return;
    mailPopup_ = popup;
    popup->setName("popupmail");
    auto* frame = Scale9Sprite::createWithSpriteFrameName("box.png");
    if (!frame) frame = Scale9Sprite::create();
    frame->setContentSize(Size(820, 400));
    frame->setPosition(0, -10);
    popup->addChild(frame, 1);

    const std::string headers[] = {"STT", text("ngay"), text("thong_tin"), text("nguoi_gui")};
    for (int c = 0; c < 4; ++c) {
        Label* h = Label::createWithTTF(headers[c], "fonts/arialbd.ttf", 25);
        h->setTextColor(Color4B::YELLOW);
        // Columns are measured from the list's left edge, while the popup's origin is its centre.
        // Taking off 410, half of the list's width of 820, puts a caption over its cells: the date
        // column's 170 becomes -240.
        h->setPosition(kMailColumnX[c] - 410, 160);
        popup->addChild(h, 2);
    }
    auto* scroll = ScrollView::create();
    scroll->setName("scroll");
    scroll->setDirection(ScrollView::Direction::VERTICAL);
    scroll->setContentSize(Size(820, 320));
    scroll->setPosition(Vec2(-410, -200));
    popup->addChild(scroll, 2);

    Node* detail = Node::create();
    detail->setName("nodedetail");
    detail->setVisible(false);
    popup->addChild(detail, 10);
    Sprite* bg = screens::sprite("popup_bg.png");
    detail->addChild(bg);
    // Subject, date, text, sender.
    const float detailY[] = {165, 125, 5, -165};
    // The tags 0 to 3 follow this order, and showMailRow writes its texts by tag in the same
    // order; changing one means changing the other.
    const char* const detailNames[] = {"lbsubject", "lbdate", "lbcontent", "lbsender"};
    for (int tag = 0; tag < 4; ++tag) {
        Label* l = Label::createWithTTF("", tag == 0 ? "fonts/arialbd.ttf" : "fonts/arial.ttf", tag == 0 ? 28 : 24,
                                        Size(tag == 2 ? 620 : tag == 0 ? 0 : 540, 0),
                                        tag == 2 ? TextHAlignment::LEFT : TextHAlignment::CENTER);
        l->setTag(tag);
        l->setName(detailNames[tag]);
        if (tag == 0) l->setTextColor(Color4B::YELLOW);
        l->setPosition(0, detailY[tag]);
        detail->addChild(l, 1);
    }
    Button* close = screens::button("btn_dong.png", "btn_dong_clicked.png");
    close->setName("btnclosedetail");
    close->setPosition(Vec2(bg->getContentSize().width / 2 - 30, bg->getContentSize().height / 2 - 30));
    detail->addChild(close, 2);
    addTouchEventListener(close, [detail] { detail->setVisible(false); });

    addBtnChoosePage(0, -242, popup, [](int32_t page) { requests().RequestListMail(page); });
    autoScaleNode(popup);
}

// The first opening builds the popup, asks for page 1 and leaves the showing to
// onListMailDataResponse, which knows from mailLoading_ that it has to do so. Later openings show
// the popup with the rows it already has, without a new request.
void MainScene::showPopupMail() {
    if (mailPopup_) {
        showPopup(mailPopup_, true);
        if (mailBadge_) mailBadge_->getParent()->setVisible(false);
        return;
    }
    initPopupMail();
    if (!mailPopup_) return;
    showWaiting(10);
    mailLoading_ = true;
    requests().RequestListMail(1);
}

// Fills the list by reusing nodes from earlier pages. A row owns five tags, 5 * row to 5 * row +
// 4: four cells and the touch button. Row 2 therefore uses 10 to 14, and a node is created when
// its tag isn't found.
void MainScene::onListMailDataResponse(const std::vector<MailData>& mails) {
    if (!mailPopup_) return;
    if (mailLoading_) {
        mailLoading_ = false;
        hideWaiting();
        showPopup(mailPopup_, true);
    }
    mails_ = mails;
    showEmptyNotice(mailPopup_, mails.empty(), text("hop_thu_trong"), Vec2(0, -20));
    auto* scroll = child<ScrollView>(mailPopup_, "scroll");
    const int32_t page = mailPopup_->getChildByName("nodepage")->getTag();
    const Size view = scroll->getContentSize();
    // Seven mails need 7 * 60 = 420, more than the view's 320, and scroll; three need 180 and get
    // the full 320, so that they still start at the top.
    const float height = std::max(view.height, kMailRowStep * static_cast<float>(mails.size()));
    scroll->setInnerContainerSize(Size(view.width, height));

    const int32_t rows = static_cast<int32_t>(mails.size());
    for (int32_t row = 0; row < rows; ++row) {
        const MailData& mail = mails[row];
        const float y = height - kMailRowStep / 2 - kMailRowStep * static_cast<float>(row);
        const std::string cells[] = {std::to_string(row + kMailsPerPage * page - 9), Utils::trim(mail.mailText2),
                                     Utils::trim(mail.mailText3), Utils::trim(mail.mailSender)};
        const std::string font = mail.isRead ? "fonts/arial.ttf" : "fonts/arialbd.ttf";
        for (int c = 0; c < 4; ++c) {
            auto* cell = child<Label>(scroll, 5 * row + c);
            if (!cell) {
                cell = Label::createWithTTF("", font, 25);
                cell->setTag(5 * row + c);
                scroll->addChild(cell, 1);
            }
            // Set on reused cells too, since the same label may have shown a read mail on one page
            // and show an unread one on the next.
            cell->setTTFFont(font, mailCellSize(c));
            cell->setTextColor(Color4B::WHITE);
            if (c >= 2) {
                cell->setDimensions(kMailColumnWidth[c], kMailRowStep - 4);
                cell->setAlignment(TextHAlignment::CENTER, TextVAlignment::CENTER);
            }
            cell->setString(cells[c]);
            cell->setPosition(kMailColumnX[c], y);
            cell->setVisible(true);
            if (c < 2) fitLabel(cell, kMailColumnWidth[c], 0.8f);
        }
        auto* touch = child<Button>(scroll, 5 * row + 4);
        if (!touch) {
            touch = screens::button("box1.png");
            touch->setTag(5 * row + 4);
            touch->setScale9Enabled(true);
            touch->setContentSize(Size(view.width, kMailRowStep - 4));
            touch->setOpacity(0);
            scroll->addChild(touch, 2);
            // The listener is added once, when the button is created, and holds the row instead of
            // the mail. After a page change the same button thus opens whatever mail mails_ now
            // has in that row.
            addTouchEventListener(touch, [this, row] { showMailRow(row); });
        }
        touch->setName(std::to_string(mail.mailId));
        touch->setPosition(Vec2(view.width / 2, y));
        touch->setVisible(true);
    }
    // Rows beyond this page's mails belong to an earlier, longer page.
    for (int32_t row = rows;; ++row) {
        // Rows are created without gaps from 0 upwards, so the first row with no node at all ends
        // the search. After a page of ten, a page of three hides rows 3 to 9 and stops at 10.
        // Hidden nodes are kept for the next longer page.
        bool any = false;
        for (int c = 0; c < 5; ++c)
            if (Node* n = scroll->getChildByTag(5 * row + c)) {
                n->setVisible(false);
                any = true;
            }
        if (!any) break;
    }
}

// First half of opening a mail: what the list already knows goes into the panel, the row turns
// read, and the text is requested. The panel appears in onMailContentResponse. A row past the end
// of mails_ is ignored.
void MainScene::showMailRow(int32_t row) {
    if (!mailPopup_ || row >= static_cast<int32_t>(mails_.size())) return;
    auto* scroll = child<ScrollView>(mailPopup_, "scroll");
    Node* detail = mailPopup_->getChildByName("nodedetail");
    const MailData& mail = mails_[row];
    // The subject is the headline; the text comes with the server's answer.
    const std::string texts[] = {Utils::trim(mail.mailText3), Utils::trim(mail.mailText2), "",
                                 Utils::trim(mail.mailSender)};
    // The text label is cleared along with the other fields, so that the previous mail's text
    // isn't shown under the new subject if the answer is empty.
    for (int c = 0; c < 4; ++c) {
        child<Label>(detail, c)->setString(texts[c]);
        // The headline stays on one line.
        if (c == 0) fitLabel(child<Label>(detail, c), 560, 0.75f);
        // Opened is read.
        if (auto* cell = child<Label>(scroll, 5 * row + c)) cell->setTTFFont("fonts/arial.ttf", mailCellSize(c));
    }
    mails_[row].isRead = true;
    requests().RequestMailContent(mails_[row].mailId);
}

// The panel opens even when the answer has no text; subject, date and sender are then shown around
// the empty text that showMailRow left.
void MainScene::onMailContentResponse(const std::string& content) {
    if (!mailPopup_) return;
    Node* detail = mailPopup_->getChildByName("nodedetail");
    detail->setVisible(true);
    if (!content.empty()) child<Label>(detail, 2)->setString(content);
}

// ---- News ---------------------------------------------------------------------------------------------------

std::string MainScene::shortNewsTitle(const std::string& title) {
    // Counted in bytes, not letters. An accented Vietnamese letter takes two or three of them in
    // UTF-8, so such titles are cut after fewer letters.
    constexpr std::size_t kLimit = 16;
    if (title.size() <= kLimit) return title;
    // title[end] is the first byte left out and exists because the title is longer than the limit.
    // If a three-byte letter starts at byte 15, byte 16 is its second, and end moves back to 15,
    // leaving out the letter whole.
    std::size_t end = kLimit;
    // Never split a character: step back to the start of the one the limit falls in.
    while (end > 0 && (static_cast<unsigned char>(title[end]) & 0xC0) == 0x80) --end;
    std::string cut = title.substr(0, end);
    // Cuts back to a whole word: "Su kien thang muoi hai" is first cut to "Su kien thang mu" and
    // then to "Su kien thang". Without a space the cut stays inside the word, and a space at
    // position 0 is passed over because cutting there would leave nothing.
    const auto space = cut.rfind(' ');
    if (space != std::string::npos && space > 0) cut.resize(space);
    return cut;
}

void MainScene::initPopupNews() {
    Node* popup = createPopup("title_tintuc.png", true, true);
    if (!popup) return;
    newsPopup_ = popup;
    popup->setName("popupnews");
    popup->setTag(0);
    auto* left = Scale9Sprite::createWithSpriteFrameName("box.png");
    if (!left) left = Scale9Sprite::create();
    left->setContentSize(Size(250, 380));
    left->setPosition(-275, 0);
    popup->addChild(left, 1);
    auto* right = Scale9Sprite::createWithSpriteFrameName("box.png");
    if (!right) right = Scale9Sprite::create();
    right->setContentSize(Size(540, 380));
    right->setPosition(130, 0);
    popup->addChild(right, 1);

    auto* titles = ScrollView::create();
    titles->setName("scrolltitle");
    // This tag holds the index of the chosen title, which selectNews needs to clear the old
    // choice.
    titles->setTag(0);
    titles->setDirection(ScrollView::Direction::VERTICAL);
    titles->setContentSize(Size(200, 360));
    titles->setPosition(Vec2(-395, -180));
    popup->addChild(titles, 2);

    auto* content = ScrollView::create();
    content->setName("scrollcontent");
    content->setDirection(ScrollView::Direction::VERTICAL);
    content->setContentSize(Size(510, 360));
    content->setPosition(Vec2(-125, -180));
    popup->addChild(content, 2);
    Label* body = Label::createWithTTF("", "fonts/arial.ttf", 22, Size(510, 0), TextHAlignment::LEFT);
    body->setName("lbcontent");
    body->setAnchorPoint(Vec2::ANCHOR_TOP_LEFT);
    content->addChild(body);
    placeContent(content);

    addBtnChoosePage(0, -225, popup, [titles](int32_t page) {
        titles->setTag(0);
        requests().RequestNews(page);
    });
    autoScaleNode(popup);
}

void MainScene::showPopupNews() {
    if (newsPopup_) {
        showPopup(newsPopup_, true);
        return;
    }
    initPopupNews();
    if (!newsPopup_) return;
    showWaiting(10);
    newsLoading_ = true;
    requests().RequestNews(0);
}

// An answer resets the popup to its first item: text on the right, light button on the left. The
// title buttons are kept between pages and found by tag, which is their index.
void MainScene::onNewsDataResponse(const std::vector<NewsData>& news) {
    if (!newsPopup_) return;
    if (newsLoading_) {
        newsLoading_ = false;
        hideWaiting();
        showPopup(newsPopup_, true);
    }
    news_ = news;
    auto* content = child<ScrollView>(newsPopup_, "scrollcontent");
    child<Label>(content, "lbcontent")->setString(news.empty() ? std::string() : newsText(news[0]));
    placeContent(content);

    auto* titles = child<ScrollView>(newsPopup_, "scrolltitle");
    titles->setTag(0);
    const Size view = titles->getContentSize();
    const float height = std::max(view.height, kNewsTitleStep * static_cast<float>(news.size()));
    titles->setInnerContainerSize(Size(view.width, height));
    for (std::size_t i = 0; i < news.size(); ++i) {
        const auto index = static_cast<int32_t>(i);
        auto* b = child<Button>(titles, index);
        if (!b) {
            b = screens::button("empty.png");
            b->setTag(index);
            b->setScale9Enabled(true);
            b->setContentSize(Size(view.width + 40, kNewsTitleStep));
            b->setTitleFontName("fonts/aristote.ttf");
            b->setTitleFontSize(25);
            titles->addChild(b);
            addTouchEventListener(b, [this, index] { selectNews(index); });
        }
        b->setTitleText(shortNewsTitle(news[i].newsTitle));
        setTitleButton(b, i == 0);
        b->setPosition(Vec2(view.width / 2, height - kNewsTitleStep / 2 - kNewsTitleStep * static_cast<float>(i)));
        b->setVisible(true);
    }
    // Buttons have consecutive tags from 0, so the first missing tag ends the loop.
    for (auto index = static_cast<int32_t>(news.size());; ++index) {
        Node* stale = titles->getChildByTag(index);
        if (!stale) break;
        stale->setVisible(false);
    }
    showPagesUpTo(newsPopup_, news.size(), kNewsPageSize);
    showEmptyNotice(newsPopup_, news.empty(), text("chua_co_tin_tuc"), Vec2(130, 0));
}

void MainScene::selectNews(int32_t index) {
    if (!newsPopup_ || index < 0 || index >= static_cast<int32_t>(news_.size())) return;
    auto* titles = child<ScrollView>(newsPopup_, "scrolltitle");
    // The old choice is cleared before the new title is coloured. In the other order a tap on the
    // title already chosen would turn it white again.
    if (auto* previous = child<Button>(titles, titles->getTag())) setTitleButton(previous, false);
    child<Button>(titles, index)->setTitleColor(Color3B::YELLOW);
    titles->setTag(index);
    auto* content = child<ScrollView>(newsPopup_, "scrollcontent");
    child<Label>(content, "lbcontent")->setString(newsText(news_[index]));
    placeContent(content);
}

// ---- Guide -------------------------------------------------------------------------------------------------------

void MainScene::initPopupGuide() {
    Node* popup = createPopup("title_huongdan.png", true, true);
    if (!popup) return;
    guidePopup_ = popup;
    popup->setName("popupguide");
    popup->setTag(0);
    auto* frame = Scale9Sprite::createWithSpriteFrameName("box.png");
    if (!frame) frame = Scale9Sprite::create();
    frame->setContentSize(Size(780, 390));
    frame->setPosition(0, -45);
    popup->addChild(frame, 1);

    const char* const keys[] = {"noi_quy", "cuoc_u", "tinh_loi", "tinh_diem"};
    for (int tab = 0; tab < 4; ++tab) {
        Button* b = screens::button(tab == 0 ? "btn_light.png" : "empty.png");
        b->setName("btntab" + std::to_string(tab));
        b->setTag(tab);
        b->setScale9Enabled(true);
        b->setContentSize(Size(255, 50));
        b->setTitleFontName("fonts/aristote.ttf");
        b->setTitleFontSize(28);
        b->setTitleText(text(keys[tab]));
        b->setTitleColor(tab == 0 ? Color3B::BLACK : Color3B::WHITE);
        // Scaled, a button is 255 * 0.75, about 191 wide, just under the 193 between two tabs, so
        // the four stand side by side without overlap.
        b->setScale(0.75f);
        // Between the title banner and the text's frame.
        b->setPosition(Vec2(-290 + 193.f * static_cast<float>(tab), 175));
        popup->addChild(b, 2);
        addTouchEventListener(b, [this, tab] { selectGuideTab(tab); });
    }
    auto* scroll = ScrollView::create();
    scroll->setName("scrollguide");
    scroll->setDirection(ScrollView::Direction::VERTICAL);
    scroll->setContentSize(Size(750, 370));
    scroll->setPosition(Vec2(-375, -230));
    popup->addChild(scroll, 2);
    Label* body = Label::createWithTTF("", "fonts/arial.ttf", 22, Size(750, 0), TextHAlignment::LEFT);
    body->setName("lbcontent");
    body->setAnchorPoint(Vec2::ANCHOR_TOP_LEFT);
    scroll->addChild(body);
    body->setString(Utils::readTextTable("lang/tutorials.xml")["tutorial_1"]);
    placeContent(scroll);
    autoScaleNode(popup);
}

void MainScene::showPopupGuide() {
    if (!guidePopup_) initPopupGuide();
    if (guidePopup_) showPopup(guidePopup_, true);
}

// A tap on the open tab leaves the buttons alone but still reads the text again and returns to its
// top.
void MainScene::selectGuideTab(int32_t tab) {
    if (!guidePopup_ || tab < 0 || tab > 3) return;
    const int32_t current = guidePopup_->getTag();
    if (tab != current) {
        auto* previous = child<Button>(guidePopup_, current);
        screens::setButtonFrames(previous, "empty.png", "");
        previous->setTitleColor(Color3B::WHITE);
        child<Button>(guidePopup_, tab)->setTitleColor(Color3B::YELLOW);
        guidePopup_->setTag(tab);
    }
    // Read afresh each time, as the packaged file may be replaced by an update.
    auto* scroll = child<ScrollView>(guidePopup_, "scrollguide");
    child<Label>(scroll, "lbcontent")->setString(
        Utils::readTextTable("lang/tutorials.xml")["tutorial_" + std::to_string(tab + 1)]);
    placeContent(scroll);
}

// ---- Events --------------------------------------------------------------------------------------------

void MainScene::initPopupEvents() {
    Node* popup = createPopup("title_sukien.png", true, true);
    if (!popup) return;
    eventsPopup_ = popup;
    popup->setName("popupevents");
    auto* scroll = ScrollView::create();
    scroll->setName("scrollevents");
    scroll->setDirection(ScrollView::Direction::VERTICAL);
    scroll->setContentSize(Size(760, 380));
    scroll->setPosition(Vec2(-380, -215));
    popup->addChild(scroll, 2);
    Label* content = Label::createWithTTF("", "fonts/arial.ttf", 26, Size(760, 0), TextHAlignment::LEFT);
    content->setName("lbcontent");
    content->setAnchorPoint(Vec2::ANCHOR_TOP_LEFT);
    scroll->addChild(content);
}

// Refilled on each opening because events that arrive while the popup is hidden aren't written
// into it.
void MainScene::showPopupEvents() {
    if (!eventsPopup_) initPopupEvents();
    if (!eventsPopup_) return;
    fillPopupEvents();
    showPopup(eventsPopup_, true);
}

void MainScene::fillPopupEvents() {
    auto* scroll = child<ScrollView>(eventsPopup_, "scrollevents");
    std::string all;
    for (const EventData& event : utils().events) {
        if (event.eventText1.empty() && event.eventText2.empty()) continue;
        // The blank line depends on text already present rather than on the index, so a skipped
        // first event does not leave one at the top.
        if (!all.empty()) all += "\n\n";
        all += "• " + event.eventText1;
        if (!event.eventText2.empty()) all += "\n" + event.eventText2;
    }
    auto* content = child<Label>(scroll, "lbcontent");
    content->setString(all.empty() ? text("chua_co_su_kien") : all);
    content->setHorizontalAlignment(all.empty() ? TextHAlignment::CENTER : TextHAlignment::LEFT);
    placeContent(scroll);
}

// The base class gets the list first. fillPopupEvents then reads utils().events, not the
// parameter, and a hidden popup is left for showPopupEvents.
void MainScene::onListEventDataResponse(const std::vector<EventData>& events) {
    HeaderScene::onListEventDataResponse(events);
    if (eventsPopup_ && eventsPopup_->isVisible()) fillPopupEvents();
}
