/*
 * Lays out a still screen of card pictures, a fan, buttons and a turn timer for looking over the
 * artwork. onInit() puts down the background and title, then the cards, fan and buttons, and last
 * the popup that page_ asks for. Everything hangs on rootLayer_ at fixed coordinates, with depth
 * numbers deciding what covers what. Cards and buttons whose picture cannot be made are skipped,
 * so one missing picture does not stop the rest.
 */
#include "app/Gallery.h"

#include "platform/engine/ActionInstant.h"
#include "platform/engine/ActionInterval.h"
#include "platform/engine/Button.h"
#include "platform/engine/Director.h"
#include "platform/engine/Label.h"
#include "platform/engine/Layer.h"
#include "platform/engine/ProgressTimer.h"
#include "platform/engine/Scale9Sprite.h"
#include "platform/engine/Sprite.h"

#include <string>

using namespace velmora::engine;

namespace {

constexpr const char* kFont = "fonts/arial.ttf";
constexpr const char* kTitleFont = "fonts/staccato.ttf";

// The picture number of a card: ten times the rank plus the suit; magnitude 0 is "0.png".
int cardPicture(int magnitude) {
    if (magnitude == 0) return 0;
    // Three suits to a rank, both counted from 1: magnitude 7 gives rank 3 and suit 2, so 32, and
    // 29 gives 103. The formula would make 11 of magnitude 0, hence the case above. As no suit is
    // 0, no face can land on 100, the picture used for the back.
    return 10 * (magnitude / 3 + 1) + (magnitude % 3 + 1);
}

std::string cardFrame(int magnitude) { return std::to_string(cardPicture(magnitude)) + ".png"; }

// Returns null when the label could not be made, so callers test the result before placing it.
Label* caption(const std::string& text, float size, const Color3B& colour = Color3B::WHITE) {
    Label* label = Label::createWithTTF(text, kFont, size);
    if (label) {
        label->setTextColor(Color4B(colour));
        label->enableOutline(Color4B(27, 18, 16, 255), 1);
    }
    return label;
}

Button* frameButton(const std::string& normal, const std::string& pressed = "") {
    // PLIST makes the button look its names up among the loaded sprite frames instead of opening
    // files, so the card sheet has to be loaded before the gallery is built.
    return Button::create(normal, pressed, "", TextureResType::PLIST);
}

}  // namespace

Gallery* Gallery::create(Page page) {
    Gallery* gallery = BaseScene::createScene<Gallery>();
    if (gallery) gallery->page_ = page;
    return gallery;
}

// An empty name means the overview, while an unknown one gives nullopt, so a caller can tell a
// mistyped page from the default.
std::optional<Gallery::Page> Gallery::pageFromName(std::string_view name) {
    if (name.empty() || name == "overview") return Page::Overview;
    if (name == "notice") return Page::Notice;
    if (name == "confirm") return Page::Confirm;
    if (name == "toast") return Page::Toast;
    return std::nullopt;
}

void Gallery::onInit() {
    if (Sprite* felt = Sprite::create("imgs/bgNhaTranh.jpg")) {
        felt->setPosition(560, 350);
        rootLayer_->addChild(felt, -10, "bg");
    } else {
        // Stands in when the picture cannot be loaded, under the same name and at the same depth,
        // beneath everything added later.
        rootLayer_->addChild(LayerColor::create(Color4B(107, 74, 26, 255)), -10, "bg");
    }
    if (Label* title = caption("Velmora · bộ bài, quạt bài, nút và hộp thoại", 26, Color3B(255, 224, 138))) {
        title->setPosition(560, 680);
        title->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
        rootLayer_->addChild(title, 5, "title");
    }
    addCardFaces();
    addFan();
    addButtons();
    openPage();
}

void Gallery::openPage() {
    switch (page_) {
    case Page::Overview:
        break;
    case Page::Notice:
        showPopupNotice("Bạn đã nhận được 5.000 Xu tiền thưởng đăng nhập hằng ngày. Chúc bạn chơi vui!", nullptr,
                        true, -1);
        break;
    case Page::Confirm:
        showPopupConfirm("Ván đang chơi sẽ bị tính thua nếu bạn rời bàn. Bạn có chắc muốn rời bàn không?",
                         "Rời bàn", "Ở lại", nullptr);
        break;
    case Page::Toast:
        showToast("toast1", "Ù rồi! Xướng nhé", Vec2(645, 210), Color3B(27, 18, 16),
                  Color3B(255, 246, 214), 230);
        showToast("toast2", "Đánh nhanh lên bạn ơi", Vec2(1000, 150), Color3B::WHITE, Color3B(142, 27, 20), 220);
        break;
    }
}

void Gallery::addCardFaces() {
    // Faces 0 to 29 and the back, in two rows of sixteen with their magnitudes underneath.
    for (int i = 0; i <= 30; ++i) {
        const bool back = i == 30;
        Sprite* card = Sprite::createWithSpriteFrameName(back ? "100.png" : cardFrame(i));
        // Places are worked out from i alone, so a skipped card leaves a gap and the others stay
        // where they belong.
        if (!card) continue;
        const int row = i / 16, col = i % 16;
        // Card 18, for example, falls in row 1, column 2, which puts it at x 132, y 412.
        const float x = 40 + col * 46.f, y = row == 0 ? 590.f : 412.f;
        card->setPosition(x, y);
        rootLayer_->addChild(card, 1, "card" + std::to_string(i));
        if (Label* label = caption(back ? "lưng" : std::to_string(i), 15)) {
            label->setAnchorPoint(Vec2::ANCHOR_MIDDLE_TOP);
            label->setPosition(x, y - 72);
            rootLayer_->addChild(label, 1);
        }
    }
    // A card drawn from the stilt carries the blue-grey tint; one flipped to check mirroring.
    if (Sprite* drawn = Sprite::createWithSpriteFrameName(cardFrame(1))) {
        // Column 15 of the lower row, at x 730, is free: the 31 pictures end with the back in
        // column 14.
        drawn->setPosition(40 + 15 * 46.f, 412);
        // The colour multiplies the picture's own, so red and green are dimmed while blue keeps
        // its full strength.
        drawn->setColor(Color3B(200, 200, 255));
        rootLayer_->addChild(drawn, 1, "drawn");
    }
}

void Gallery::addFan() {
    // The player's fan: card i of n turns to 5 - floor(11n / 2) + 11i degrees about a point
    // below the cards, at scale 1.2, z 60 + i.
    Node* fan = Node::create();
    fan->setPosition(330, 100);
    rootLayer_->addChild(fan, 2, "fan");
    const int n = 20;
    for (int i = 0; i < n; ++i) {
        // Steps of 7 through 30 magnitudes do not repeat within 20 cards, as 7 and 30 share no
        // factor. Each card therefore gets a name of its own below.
        Sprite* card = Sprite::createWithSpriteFrameName(cardFrame((i * 7) % 30));
        if (!card) continue;
        // The cards all stay at the fan node's origin; only the turn spreads them. The negative
        // anchor puts the pivot a fifth of a card's height below its lower edge, and a more
        // negative one pushes a card further out along its own tilt.
        card->setAnchorPoint(Vec2(0.5f, -0.2f));
        card->setScale(1.2f);
        // With n = 20 the first card is turned to -105 degrees, card 10 to 5 and the last to 104.
        card->setRotation(static_cast<float>(5 - (11 * n) / 2 + 11 * i));
        card->setTag(100);
        // The name is the magnitude, and the raised card is found by it afterwards: card 12 is
        // named 24, from 84 % 30. Changing the naming here means changing that lookup too.
        fan->addChild(card, 60 + i, std::to_string((i * 7) % 30));
    }
    // The raised card sits higher on its own axis.
    if (auto* raised = fan->getChildByName<Sprite*>(std::to_string((12 * 7) % 30)))
        raised->setAnchorPoint(Vec2(0.5f, -0.35f));
}

void Gallery::addButtons() {
    const char* actions[] = {"btn_danh.png", "btn_an.png",   "btn_boc.png",    "btn_duoi.png", "btn_chiu.png",
                             "btn_u.png",    "btn_bou.png",  "btn_bo_chiu.png", "btn_xuong.png", "btn_ready.png"};
    for (int i = 0; i < 10; ++i) {
        Button* b = frameButton(actions[i]);
        if (!b) continue;
        // Even entries go to the left column and odd ones to the right, a new row every two: entry
        // 5 lands at x 1025, y 451.
        b->setPosition(Vec2(i % 2 == 0 ? 850.f : 1025.f, 595 - (i / 2) * 72.f));
        rootLayer_->addChild(b, 3, actions[i]);
    }
    const char* round[] = {"btn_settings.png", "btn_chat.png", "btn_back.png", "btn_ga_on.png", "btn_up.png"};
    for (int i = 0; i < 5; ++i) {
        Button* b = frameButton(round[i]);
        if (!b) continue;
        b->setPosition(Vec2(790 + i * 72.f, 215));
        rootLayer_->addChild(b, 3, round[i]);
    }

    // The turn timer: a radial sweep over the seat ring.
    if (Sprite* ring = Sprite::createWithSpriteFrameName("time_line.png")) {
        // The ring serves as the timer's picture and is not added to the layer itself; only the
        // timer is.
        ProgressTimer* timer = ProgressTimer::create(ring);
        timer->setType(ProgressTimer::Type::RADIAL);
        // Nothing moves the timer on, so it stays at 70 percent with part of the ring swept.
        timer->setPercentage(70);
        timer->setColor(Color3B(124, 240, 90));
        timer->setPosition(1065, 70);
        timer->setScale(0.6f);
        rootLayer_->addChild(timer, 3, "timer");
    }

    // Buttons that open the popups, with captions set on a plain frame.
    struct Opener {
        const char* title;
        // Takes the gallery as an argument, so the entries below need to capture nothing.
        std::function<void(Gallery*)> open;
    };
    const Opener openers[] = {
        {"Thông báo",
         [](Gallery* g) { g->showPopupNotice("Bàn đã đủ người. Ván mới sẽ bắt đầu sau 5 giây.", nullptr, true, -1); }},
        {"Xác nhận",
         [](Gallery* g) {
             g->showPopupConfirm("Bạn có muốn mời người chơi này vào bàn không?", "Mời", "Bỏ qua", nullptr);
         }},
        {"Toast",
         [](Gallery* g) {
             g->showToast("toast", "Chíu!", Vec2(350, 330), Color3B(27, 18, 16), Color3B(255, 246, 214), 230);
         }},
    };
    for (int i = 0; i < 3; ++i) {
        Button* b = frameButton("btn.png", "btn_clicked.png");
        if (!b) continue;
        b->setTitleFontName(kTitleFont);
        b->setTitleFontSize(24);
        b->setTitleText(openers[i].title);
        b->setScale(0.65f);
        b->setPosition(Vec2(655 + i * 150.f, 45));
        // Copied out because openers is gone once this method returns, long before a tap can run
        // the listener; a reference to the entry would dangle.
        auto open = openers[i].open;
        addTouchEventListener(b, [this, open] { open(this); });
        rootLayer_->addChild(b, 3);
    }
}

