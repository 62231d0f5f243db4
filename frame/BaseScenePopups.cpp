// The popup toolkit: the stack and its cover, effects, framed popups, notices, confirmations,
// toasts, the page selector, label cropping and button wiring.

#include <algorithm>

#include "frame/BaseScene.h"
#include "frame/CoverLayer.h"
#include "frame/FrameArt.h"
#include "platform/engine/Action.h"
#include "platform/engine/ActionInstant.h"
#include "platform/engine/ActionInterval.h"
#include "platform/engine/AudioEngine.h"
#include "platform/engine/Director.h"
#include "platform/engine/Scale9Sprite.h"
#include "platform/engine/SpriteFrameCache.h"
#include "services/Utils.h"

using namespace velmora::engine;

namespace {

// Keeps a stack of open popups and slots one shared cover layer directly beneath the topmost.
// Builders assemble a hidden node whose parts carry fixed names; the show functions look those
// parts up by name, wire their buttons and then either push the node on the stack or, for the mini
// forms, just run the opening effect. The page selector holds its state in the tags of two child
// nodes, so the functions that update it later need nothing but the parent. Label fitting and
// button wiring serve the tournament panel as well.
Utils& utils() { return Utils::getSingleton(); }

}  // namespace

// ---- The stack -----------------------------------------------------------------------------------------

void BaseScene::showPopup(Node* popup, bool animated) {
    // Visibility stands for being on the stack here: a popup that is already showing is ignored,
    // so it is not pushed twice.
    if (!popup || popup->isVisible()) return;
    if (animated) runEffectShowPopup(popup);
    popup->setVisible(true);
    popups_.push_back(popup);
    // The first popup takes kPopupZ. Later ones go two above the one below them, which leaves a
    // free level for the cover: with two open, the popups sit at kPopupZ and kPopupZ + 2 and the
    // cover at kPopupZ + 1.
    if (popups_.size() == 1) {
        if (coverLayer_) coverLayer_->setVisible(true);
        popup->setLocalZOrder(kPopupZ);
    } else {
        popup->setLocalZOrder(popups_[popups_.size() - 2]->getLocalZOrder() + 2);
    }
    if (coverLayer_) coverLayer_->setLocalZOrder(popup->getLocalZOrder() - 1);
}

// Accepts popups that were never pushed as well: such a node is hidden and the function returns
// before it touches the cover. The mini confirmation relies on this.
void BaseScene::hidePopup(Node* popup, bool animated) {
    if (!popup) return;
    if (animated)
        runEffectHidePopup(popup);
    else
        popup->setVisible(false);
    const auto it = std::find(popups_.rbegin(), popups_.rend(), popup);
    if (it == popups_.rend()) return;
    // Closing the top popup hands the cover to the one beneath it. When the stack runs empty the
    // cover goes too, unless isWaitingShown() says it is still in use.
    if (it == popups_.rbegin()) {
        popups_.pop_back();
        if (!popups_.empty()) {
            if (coverLayer_) coverLayer_->setLocalZOrder(popups_.back()->getLocalZOrder() - 1);
        } else if (coverLayer_ && !isWaitingShown()) {
            coverLayer_->setVisible(false);
            coverLayer_->setLocalZOrder(0);
        }
    } else {
        // A popup closed from the middle leaves the top one, and so the cover, where they are. The
        // erase needs a forward iterator to the same element: with A, B, C open and it on B,
        // it.base() points to C and std::next(it).base() to B.
        popups_.erase(std::next(it).base());
    }
}

void BaseScene::runEffectShowPopup(Node* popup) {
    // A hide effect still running is dropped first; otherwise its final Hide would make the popup
    // vanish while it opens.
    popup->stopAllActions();
    popup->setScale(0.3f);
    const Vec2 s = getScaleSmoothly(1);
    popup->runAction(Sequence::create(ScaleTo::create(0.2f, 1.1f * s.x, 1.1f * s.y), ScaleTo::create(0.1f, s.x, s.y)));
}

void BaseScene::runEffectHidePopup(Node* popup) {
    popup->stopAllActions();
    // Hide comes last, so the node vanishes after the shrink. It stays a child of its parent and
    // can be shown again.
    popup->runAction(Sequence::create(ScaleTo::create(0.1f, 0.3f), Hide::create()));
}

// ---- Framed popups -----------------------------------------------------------------------------------------

Node* BaseScene::createPopup(const std::string& titleFrame, bool fileBackground, bool needsSheets) {
    // Without the sheets the caller gets null and a waiting display instead of a popup, so a
    // caller that passes needsSheets must test the result and may ask again later.
    if (needsSheets && !sheetsReady_) {
        showWaiting(10);
        return nullptr;
    }
    Node* popup = Node::create();
    popup->setPosition(560, 350);
    popup->setVisible(false);
    rootLayer_->addChild(popup, kPopupZ);

    Sprite* background = fileBackground ? Sprite::create("imgs/popup_bg1.png") : nullptr;
    if (!background) background = makeFrameSprite("popup_bg.png");
    background->setName("spbg");
    popup->addChild(background);
    const Size bg = background->getContentSize();

    Sprite* title = makeFrameSprite(titleFrame);
    title->setName("sptitle");
    title->setAnchorPoint(Vec2::ANCHOR_MIDDLE_TOP);
    title->setPosition(0, bg.height / 2 - 15);
    popup->addChild(title, 1);

    Button* close = makeFrameButton("btn_dong.png", "btn_dong_clicked.png");
    close->setName("btnclose");
    close->setAnchorPoint(Vec2::ANCHOR_TOP_RIGHT);
    close->setPosition(Vec2(bg.width / 2 - 10, bg.height / 2 - 5));
    popup->addChild(close, 2);
    addTouchEventListener(close, [this, popup] { hidePopup(popup, true); });
    return popup;
}

// ---- Notices and confirmations ---------------------------------------------------------------------------------

Node* BaseScene::buildNotice(const std::string& text, bool mini) {
    // Leaves the buttons unwired. The names given to the parts are the contract with the callers,
    // which fetch btnsubmit and btnclose by name to attach their listeners.
    Node* popup = Node::create();
    popup->setPosition(560, 350);
    popup->setVisible(false);
    rootLayer_->addChild(popup, kPopupZ);

    Sprite* background = makeFrameSprite("popup_bg.png");
    background->setName("spbg");
    popup->addChild(background);

    Label* content = mini ? Label::createWithTTF(text, "fonts/arial.ttf", 24, Size(380, 0), TextHAlignment::CENTER)
                          : Label::createWithSystemFont(text, "Arial", 30, Size(550, 0), TextHAlignment::CENTER);
    content->setName("lbcontent");
    content->setColor(Color3B::WHITE);
    popup->addChild(content, 1);

    Button* ok = makeFrameButton("btn_submit.png", "btn_submit_clicked.png");
    ok->setName("btnsubmit");
    popup->addChild(ok, 2);

    Button* close = makeFrameButton("btn_dong.png", "btn_dong_clicked.png");
    close->setName("btnclose");
    popup->addChild(close, 2);

    if (mini) {
        background->setScale(0.6f);
        // The text keeps to the part above the buttons, which take the bottom of the box.
        content->setPosition(0, 40);
        ok->setPosition(0, -80);
        ok->setScale(0.8f);
        close->setPosition(190, 100);
        close->setScale(0.6f);
    } else {
        Sprite* title = makeFrameSprite("title_thongbao.png");
        title->setName("sptitle");
        title->setPosition(0, 170);
        popup->addChild(title, 1);
        ok->setPosition(0, -170);
        close->setPosition(310, 170);
        close->setScale(0.8f);
        autoScaleNode(popup);
    }
    return popup;
}

// The callback belongs to the submit button alone; the close button and the timer dismiss the
// notice without calling it. A time below 1, such as the -1 that openSMS passes, means no timer.
Node* BaseScene::showPopupNotice(const std::string& text, Callback callback, bool showClose, int autoCloseSeconds) {
    Node* popup = buildNotice(text, false);
    auto* ok = popup->getChildByName<Button*>("btnsubmit");
    auto* close = popup->getChildByName<Button*>("btnclose");
    // The callback runs before the notice is hidden. If it opens another popup, that one lands on
    // top, and hidePopup then removes this notice from the middle of the stack and leaves the
    // cover under the new one.
    addTouchEventListener(ok, [this, popup, callback] {
        popup->stopAllActions();
        if (callback) callback();
        hidePopup(popup, true);
    });
    close->setVisible(showClose);
    addTouchEventListener(close, [this, popup] { hidePopup(popup, true); });
    showPopup(popup, true);
    if (autoCloseSeconds >= 1)
        // Runs after the show effect's own actions, which it must not cut short.
        delayFunction(popup, static_cast<float>(autoCloseSeconds), [this, popup] { hidePopup(popup, true); });
    return popup;
}

// True means the request was passed on to the host, not that a message was sent.
bool BaseScene::openSMS(const std::string& number, const std::string& body) {
    if (!utils().hostSupports(velmora::host::Activity::Feature::Sms)) {
        showPopupNotice(utils().getStringForKey("no_sms_app"), nullptr, true, -1);
        return false;
    }
    utils().openSMS(number, body);
    return true;
}

Node* BaseScene::showPopupNoticeMini(const std::string& text, Callback callback, Vec2 position, bool showClose,
                                     int autoCloseSeconds) {
    // Stays off the popup stack: the effects are run directly, so the cover is neither raised nor
    // lowered, and the box keeps the level buildNotice gave it.
    Node* popup = buildNotice(text, true);
    popup->setPosition(position);
    auto* ok = popup->getChildByName<Button*>("btnsubmit");
    auto* close = popup->getChildByName<Button*>("btnclose");
    addTouchEventListener(ok, [this, popup, callback] {
        popup->stopAllActions();
        if (callback) callback();
        runEffectHidePopup(popup);
    });
    close->setVisible(showClose);
    addTouchEventListener(close, [this, popup] { runEffectHidePopup(popup); });
    runEffectShowPopup(popup);
    popup->setVisible(true);
    if (autoCloseSeconds >= 1)
        delayFunction(popup, static_cast<float>(autoCloseSeconds), [this, popup] { runEffectHidePopup(popup); });
    return popup;
}

Node* BaseScene::buildConfirm(const std::string& text, const std::string& okTitle, const std::string& cancelTitle,
                              bool mini) {
    Node* popup = buildNotice(text, mini);
    auto* ok = popup->getChildByName<Button*>("btnsubmit");
    auto* close = popup->getChildByName<Button*>("btnclose");
    const auto type = SpriteFrameCache::getInstance()->getSpriteFrameByName("btn.png") ? TextureResType::PLIST
                                                                                       : TextureResType::LOCAL;
    ok->loadTextures("btn.png", "btn_clicked.png", "", type);
    close->loadTextures("btn.png", "btn_clicked.png", "", type);
    // Undoes the smaller scale buildNotice gave the close button, so that both buttons match: 0.8
    // in the mini form, 1 in the full one.
    close->setScale(mini ? 0.8f : 1.0f);
    ok->setPosition(mini ? Vec2(-95, -80) : Vec2(-130, -170));
    close->setPosition(mini ? Vec2(95, -80) : Vec2(130, -170));
    const float fontSize = mini ? 24 : 30;
    Label* okLabel = Label::createWithTTF(utils().getStringForKey("dang_ky"), "fonts/staccato.ttf", fontSize);
    okLabel->setName("btnoktitle");
    okLabel->setString(okTitle);
    okLabel->setPosition(ok->getContentSize().width / 2, ok->getContentSize().height / 2);
    ok->addChild(okLabel, 5);
    Label* cancelLabel = Label::createWithTTF(utils().getStringForKey("bo_qua"), "fonts/staccato.ttf", fontSize);
    cancelLabel->setName("btncanceltitle");
    cancelLabel->setString(cancelTitle);
    cancelLabel->setPosition(close->getContentSize().width / 2, close->getContentSize().height / 2);
    close->addChild(cancelLabel, 5);
    return popup;
}

Node* BaseScene::showPopupConfirm(const std::string& text, const std::string& okTitle, const std::string& cancelTitle,
                                  Callback callback) {
    Node* popup = buildConfirm(text, okTitle, cancelTitle, false);
    addTouchEventListener(popup->getChildByName<Button*>("btnsubmit"), [this, popup, callback] {
        popup->stopAllActions();
        if (callback) callback();
        hidePopup(popup, true);
    });
    addTouchEventListener(popup->getChildByName<Button*>("btnclose"), [this, popup] { hidePopup(popup, true); });
    showPopup(popup, true);
    return popup;
}

Node* BaseScene::showPopupConfirmMini(const std::string& text, const std::string& okTitle,
                                      const std::string& cancelTitle, Vec2 position, Callback callback) {
    Node* popup = buildConfirm(text, okTitle, cancelTitle, true);
    popup->setPosition(position);
    // hidePopup is used although the box was never pushed: it plays the closing effect, finds no
    // entry on the stack and returns, which amounts to what the cancel button does.
    addTouchEventListener(popup->getChildByName<Button*>("btnsubmit"), [this, popup, callback] {
        popup->stopAllActions();
        if (callback) callback();
        hidePopup(popup, true);
    });
    addTouchEventListener(popup->getChildByName<Button*>("btnclose"), [this, popup] { runEffectHidePopup(popup); });
    runEffectShowPopup(popup);
    popup->setVisible(true);
    return popup;
}

// ---- Toasts ----------------------------------------------------------------------------------------------------------

Node* BaseScene::showToast(const std::string& name, const std::string& text, Vec2 position, Color3B textColour,
                           Color3B backgroundColour, uint8_t backgroundOpacity) {
    // The name is the toast's slot: a new toast replaces an earlier one of the same name, while
    // others stay up.
    rootLayer_->removeChildByName(name);
    Node* toast = Node::create();
    toast->setName(name);
    toast->setPosition(position);
    toast->setScale(0);
    rootLayer_->addChild(toast, 150);

    // Quick-chat codes become their phrases.
    const std::string phrase = utils().getStringFromTable("lang/chat.xml", text);
    Label* label = Label::createWithSystemFont(phrase.empty() ? text : phrase, "Arial", 25);
    label->setName("lbcontent");
    label->setColor(textColour);
    toast->addChild(label, 2);

    const Size size = label->getContentSize();
    Scale9Sprite* bubble = SpriteFrameCache::getInstance()->getSpriteFrameByName("box5.png")
                               ? Scale9Sprite::createWithSpriteFrameName("box5.png")
                               : Scale9Sprite::create("box5.png");
    if (!bubble) bubble = Scale9Sprite::create();
    bubble->setName("spbg");
    bubble->setContentSize(Size(size.width + 20, size.height + 10));
    bubble->setColor(backgroundColour);
    bubble->setOpacity(backgroundOpacity);
    toast->addChild(bubble, 1);

    const float winWidth = Director::getInstance()->getWinSize().width;
    float shift = 0;
    // Near a side the toast grows towards the middle rather than over the edge. In a window 1120
    // wide, a toast at x = 1000 with a text 200 wide shifts by -100, and the text spans 800 to
    // 1000.
    if (position.x > 0.6f * winWidth)
        shift = -size.width / 2;
    else if (position.x < 0.4f * winWidth)
        shift = size.width / 2;
    label->setPositionX(shift);
    bubble->setPositionX(shift);

    const Vec2 s = getScaleSmoothly(1);
    // The toast removes itself after about 3.25 seconds, so the returned pointer must not be kept
    // beyond that.
    toast->runAction(Sequence::create(ScaleTo::create(0.25f, s.x, s.y), DelayTime::create(3), RemoveSelf::create()));
    return toast;
}

// ---- Page selector ------------------------------------------------------------------------------------------------------

namespace {

// The page numbers shown are those up to the last page known to hold rows (tag of "nodelastpage",
// 0 while unknown); a single page needs no selector.
void showKnownPages(Node* parent) {
    const Node* limit = parent->getChildByName("nodelastpage");
    const int last = limit ? limit->getTag() : 0;
    int first = 0;
    for (int i = 0; i < 5; ++i) {
        auto* button = parent->getChildByTag<Button*>(1001 + i);
        if (!button) return;
        const int number = std::stoi(button->getTitleText());
        if (i == 0) first = number;
        // With last at 7 and the block 6 to 10, the buttons 6 and 7 show. With last at 1 none
        // does.
        button->setVisible(last == 0 || (last > 1 && number <= last));
    }
    if (Node* back = parent->getChildByName("btnpageback")) back->setVisible(first > 1);
    // The arrow is offered if the next block would begin within the known pages: from first = 6 it
    // needs last to be 11 or more.
    if (Node* forward = parent->getChildByName("btnpageforward")) forward->setVisible(last == 0 || first + 5 <= last);
}

}  // namespace

void BaseScene::addBtnChoosePage(float centreX, float y, Node* parent, std::function<void(int32_t)> onPage) {
    // A parent can hold one selector, since its nodes and buttons are found by fixed names and
    // tags. Page 1 starts out selected without a call to onPage, so the caller loads the first
    // page itself.
    Node* state = Node::create();
    state->setName("nodepage");
    state->setTag(1);
    parent->addChild(state);
    Node* limit = Node::create();
    limit->setName("nodelastpage");
    limit->setTag(0);
    parent->addChild(limit);

    auto makePageButton = [&](const std::string& title, float width) {
        const bool inSheet = SpriteFrameCache::getInstance()->getSpriteFrameByName("box5.png") != nullptr;
        Button* button = Button::create("box5.png", "", "", inSheet ? TextureResType::PLIST : TextureResType::LOCAL);
        button->setScale9Enabled(true);
        button->setContentSize(Size(width, 40));
        button->setTitleFontName("fonts/arial.ttf");
        button->setTitleFontSize(20);
        button->setTitleText(title);
        button->setTitleColor(Color3B::BLACK);
        parent->addChild(button);
        return button;
    };

    std::vector<Button*> pages;
    for (int i = 0; i < 5; ++i) {
        Button* button = makePageButton(std::to_string(i + 1), 40);
        button->setTag(1001 + i);
        button->setPosition(centreX - 100 + 50 * i, y);
        button->setColor(i == 0 ? kPageSelectedColour : kPageColour);
        pages.push_back(button);
    }
    for (Button* button : pages) {
        addTouchEventListener(button, [state, parent, button, onPage] {
            // The number is read from the title at the time of the tap, because the arrows rewrite
            // the titles and the button's place in the row does not tell its page.
            const int number = std::stoi(button->getTitleText());
            const int current = state->getTag();
            if (number == current) return;
            // Page 7 gives (7 - 1) % 5 + 1001 = 1002, the second button, where 7 stands in its
            // block. The old colour is cleared before the new one is set because both can fall on
            // the same button: with page 2 selected and the block moved to 6 to 10, tapping 7 uses
            // tag 1002 twice.
            if (auto* old = parent->getChildByTag<Button*>((current - 1) % 5 + 1001)) old->setColor(kPageColour);
            button->setColor(kPageSelectedColour);
            // Stored before onPage runs, so a showPagesUpTo called from there already sees the new
            // page.
            state->setTag(number);
            if (onPage) onPage(number);
        });
    }
    // Moves the five numbers by a block; the selection follows only if its number is shown.
    auto shiftBlock = [state, pages, parent](int delta) {
        for (Button* button : pages) {
            const int number = std::stoi(button->getTitleText()) + delta;
            button->setTitleText(std::to_string(number));
            button->setColor(number == state->getTag() ? kPageSelectedColour : kPageColour);
        }
        showKnownPages(parent);
    };
    Button* back = makePageButton("<<", 60);
    back->setName("btnpageback");
    back->setPosition(centreX - 160, y);
    addTouchEventListener(back, [pages, shiftBlock] {
        if (std::stoi(pages.front()->getTitleText()) != 1) shiftBlock(-5);
    });
    Button* forward = makePageButton(">>", 60);
    forward->setName("btnpageforward");
    forward->setPosition(centreX + 160, y);
    addTouchEventListener(forward, [pages, shiftBlock] {
        if (std::stoi(pages.front()->getTitleText()) != 995) shiftBlock(5);
    });
}

void BaseScene::showPagesUpTo(Node* parent, std::size_t rows, std::size_t pageSize) {
    Node* state = parent ? parent->getChildByName("nodepage") : nullptr;
    Node* limit = parent ? parent->getChildByName("nodelastpage") : nullptr;
    if (!state || !limit) return;
    // A page short of full is the last; after a full one the next may hold rows too.
    const int current = state->getTag();
    // With pages of 20, 12 rows on page 3 make 3 the last page, while 20 rows make it 4, so the
    // button for page 4 shows.
    limit->setTag(rows < pageSize ? current : current + 1);
    showKnownPages(parent);
}

void BaseScene::resetPages(Node* parent) {
    // Zero stands for an unknown end, so the five numbers and the forward arrow show again. The
    // selected page and the numbers on the buttons stay as they are.
    if (Node* limit = parent ? parent->getChildByName("nodelastpage") : nullptr) limit->setTag(0);
    if (parent) showKnownPages(parent);
}

// ---- Labels and buttons ------------------------------------------------------------------------------------------------------

void BaseScene::cropLabel(Label* label, float maxWidth, bool addDots) {
    if (!label) return;
    // A larger text size gives way before a letter is cut.
    if (label->getDimensions().width <= 0) label->setRoomWidth(maxWidth);
    std::string text = label->getString();
    bool cropped = false;
    while (!text.empty() && label->getContentSize().width > maxWidth) {
        // Drop one whole UTF-8 character.
        std::size_t cut = text.size() - 1;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
        // Bytes of the form 10xxxxxx continue a character, so the step back passes them and stops
        // at its first byte: for the two bytes C3 A9 it goes from A9 to C3 and erases both.
        text.erase(cut);
        label->setString(text);
        cropped = true;
    }
    if (cropped && addDots) label->setString(text + "..");
}

void BaseScene::fitLabel(Label* label, float maxWidth, float minScale) {
    // Shrinks first and cuts last. For maxWidth 200 and minScale 0.7, a label 250 wide gets the
    // scale 0.8 and keeps its text; one 400 wide would need 0.5, stops at 0.7 and is cropped.
    if (!label || maxWidth <= 0) return;
    if (label->getDimensions().width <= 0) label->setRoomWidth(maxWidth);
    const float width = label->getContentSize().width;
    const float scale = width > maxWidth ? std::max(minScale, maxWidth / width) : 1.0f;
    label->setScale(scale);
    // cropLabel measures the unscaled width, so the limit is divided by the scale: 200 at 0.7
    // allows about 286.
    if (width * scale > maxWidth) cropLabel(label, maxWidth / scale, true);
}

void BaseScene::showEmptyNotice(Node* parent, bool empty, const std::string& text, Vec2 at) {
    if (!parent) return;
    // The label is made the first time the list turns out empty and then kept, hidden or shown,
    // for later calls.
    auto* notice = dynamic_cast<Label*>(parent->getChildByName("lbempty"));
    if (!notice && !empty) return;
    if (!notice) {
        notice = Label::createWithTTF(text, "fonts/arial.ttf", 24);
        notice->setName("lbempty");
        notice->setTextColor(Color4B(200, 190, 170, 255));
        parent->addChild(notice, 5);
    }
    notice->setString(text);
    notice->setPosition(at);
    notice->setVisible(empty);
}

void BaseScene::addTouchEventListener(Widget* button, Callback callback, bool /*flag*/) {
    if (!button) return;
    button->setTouchEnabled(true);
    // The click sounds on the press and the callback waits for the release, so a touch that is
    // cancelled in between makes the sound and nothing more.
    button->addTouchEventListener([callback](Ref*, Widget::TouchEventType type) {
        if (type == Widget::TouchEventType::BEGAN) {
            if (Utils::getSingletonPtr() && Utils::getSingleton().soundOn) AudioEngine::play2d("sound/click.mp3");
        } else if (type == Widget::TouchEventType::ENDED) {
            if (callback) callback();
        }
    });
}
