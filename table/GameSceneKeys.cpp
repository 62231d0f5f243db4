// The table from the keyboard: a hot key on each action button (its letter shown on it), digits
// and letters for the crest buttons, digits for the piles, and the arrows along the fan.

#include <algorithm>
#include <string>
#include <string_view>

#include "frame/CoverLayer.h"
#include "platform/engine/Director.h"
#include "platform/engine/EventDispatcher.h"
#include "platform/engine/Label.h"
#include "platform/engine/Layer.h"
#include "platform/engine/ScrollView.h"
#include "table/GameScene.h"

using namespace velmora::engine;

namespace {

const Color4B kMarkerColour(255, 226, 120, 255);
// The crest panel's keys, its buttons in order.
constexpr std::string_view kCrestKeys = "1234567890qwertyuiopasdfg";

// A small "(D)" on the pill's upper right edge, clear of its caption.
void hint(Button* b, char key) {
    b->setHotKey(key);
    const std::string text = std::string("(") + static_cast<char>(key >= 'a' && key <= 'z' ? key - 'a' + 'A' : key) + ")";
    Label* l = Label::createWithTTF(text, "fonts/arialbd.ttf", 16);
    l->setName("keyhint");
    l->setColor(Color3B(255, 236, 170));
    l->enableOutline(Color4B(40, 10, 6, 255), 2);
    l->setAnchorPoint(Vec2::ANCHOR_TOP_RIGHT);
    const Size s = b->getContentSize();
    l->setPosition(s.width - 4, s.height + 6);
    b->addChild(l, 5);
}

}  // namespace

void GameScene::buildKeys() {
    // Each letter stands for one action; buttons sharing a letter never show together.
    hint(btnReady_, 's');
    hint(btnUnready_, 's');
    hint(btnBash_, 'd');
    hint(btnBashBack_, 'd');
    hint(btnHold_, 'a');
    hint(btnPick_, 'b');
    hint(btnForward_, 'x');
    hint(btnPenet_, 'c');
    hint(btnDropPenet_, 'n');
    hint(btnWin_, 'u');
    hint(btnDropWin_, 'n');
    if (btnDeclare_) hint(btnDeclare_, 'x');
    // Every crest has a key, in the panel's order: the digit row, then the two letter rows
    // below it. The table's own letters are never on offer while the panel shows.
    for (std::size_t i = 0; i < crestButtons_.size() && i < kCrestKeys.size(); ++i) {
        Button* b = crestButtons_[i];
        const char key = kCrestKeys[i];
        const char shown = key >= 'a' && key <= 'z' ? static_cast<char>(key - 'a' + 'A') : key;
        Label* l = Label::createWithTTF(std::string(1, shown), "fonts/arialbd.ttf", 15);
        l->setName("keyhint");
        l->setColor(Color3B(255, 236, 170));
        l->setPosition(14, b->getContentSize().height / 2);
        b->addChild(l, 5);
    }
    for (int p = 0; p < 5; ++p) {
        Label* l = Label::createWithTTF(std::to_string(p + 1), "fonts/arialbd.ttf", 22);
        l->setName("keyhint");
        l->setColor(Color3B(255, 236, 170));
        l->enableOutline(Color4B(0, 0, 0, 255), 2);
        l->setPosition(0, -70);
        piles_[p]->addChild(l, 50);
    }
}

bool GameScene::onKeyPressed(KeyCode key, char character) {
    // An open popup has the keys.
    if ((coverLayer_ && coverLayer_->isVisible()) || !popups_.empty()) return false;
    // Watching, the arrows step through the match: a replayed fan is not played from.
    if (replay_) {
        if (key != KeyCode::LEFT && key != KeyCode::RIGHT) return false;
        replayStepBy(key == KeyCode::RIGHT ? 1 : -1);
        return true;
    }
    if (crestPanel_->isVisible() && key == KeyCode::CHARACTER) {
        // The key reaches a crest scrolled out of view too, and brings it into view.
        const std::size_t i = kCrestKeys.find(character);
        if (i == std::string_view::npos || i >= crestButtons_.size()) return false;
        Button* b = crestButtons_[i];
        if (auto* list = dynamic_cast<ScrollView*>(crestPanel_->getChildByName("scroll"))) list->jumpToShow(b);
        Director::getInstance()->getEventDispatcher()->getFocusRing().focus(b);
        onCrestButton(b->getTag());
        return true;
    }
    if ((tableState_ == 5 || tableState_ == 6) && isChooser() && key == KeyCode::CHARACTER && character >= '1' &&
        character <= '5') {
        // What a tap on the pile does.
        const int p = character - '1';
        if (!piles_[p]->isVisible()) return true;
        const Vec2 at = mainLayer_->convertToWorldSpace(Vec2(560, 350) + kPileOffsets[p]);
        const Vec2 pile = tableState_ == 6 ? pileContainer_->convertToWorldSpace(piles_[p]->getPosition()) : at;
        Director::getInstance()->getEventDispatcher()->tap(pile);
        return true;
    }
    if (tableState_ != 7 || handFan_.empty()) return false;
    const int n = static_cast<int>(handFan_.size());
    switch (key) {
    case KeyCode::LEFT:
    case KeyCode::RIGHT:
        if (fanFocus_ < 0 || fanFocus_ >= n) fanFocus_ = selectedIndex_ >= 0 ? selectedIndex_ : n - 1;
        else fanFocus_ = std::clamp(fanFocus_ + (key == KeyCode::RIGHT ? 1 : -1), 0, n - 1);
        showFanFocus();
        return true;
    case KeyCode::UP:
    case KeyCode::DOWN:
        if (fanFocus_ < 0 || fanFocus_ >= n) fanFocus_ = selectedIndex_ >= 0 ? selectedIndex_ : n - 1;
        // Up raises the card or lowers it again; Down only lowers it.
        if (key == KeyCode::UP || fanFocus_ == selectedIndex_) toggleFanCard(fanFocus_);
        showFanFocus();
        return true;
    default:
        return false;
    }
}

void GameScene::showFanFocus() {
    // A gold bar along the top of the card the arrows stand on; it goes with the card.
    if (!fanMarker_) {
        fanMarker_ = LayerColor::create(kMarkerColour, 1, 5);
        fanMarker_->setName("fanfocus");
    }
    if (fanMarker_->getParent()) fanMarker_->removeFromParent();
    if (fanFocus_ < 0 || fanFocus_ >= static_cast<int>(handFan_.size())) return;
    Sprite* card = handFan_[fanFocus_];
    const Size s = card->getContentSize();
    static_cast<LayerColor*>(fanMarker_.get())->changeWidthAndHeight(s.width, 5);
    fanMarker_->setPosition(0, s.height + 2);
    card->addChild(fanMarker_.get(), 10);
}
