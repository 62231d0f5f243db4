#include "app/Gallery.h"

#include "platform/engine/ActionInstant.h"
#include "platform/engine/ActionInterval.h"
#include "platform/engine/Button.h"
#include "platform/engine/Director.h"
#include "platform/engine/EventDispatcher.h"
#include "platform/engine/EventListener.h"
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
    return 10 * (magnitude / 3 + 1) + (magnitude % 3 + 1);
}

std::string cardFrame(int magnitude) { return std::to_string(cardPicture(magnitude)) + ".png"; }

Label* caption(const std::string& text, float size, const Color3B& colour = Color3B::WHITE) {
    Label* label = Label::createWithTTF(text, kFont, size);
    if (label) {
        label->setTextColor(Color4B(colour));
        label->enableOutline(Color4B(27, 18, 16, 255), 1);
    }
    return label;
}

Button* frameButton(const std::string& normal, const std::string& pressed = "") {
    return Button::create(normal, pressed, "", TextureResType::PLIST);
}

}  // namespace

Gallery* Gallery::create(Page page) {
    return detail::createObject<Gallery>([page](Gallery* g) { return g->initWithPage(page); });
}

std::optional<Gallery::Page> Gallery::pageFromName(std::string_view name) {
    if (name.empty() || name == "overview") return Page::Overview;
    if (name == "notice") return Page::Notice;
    if (name == "confirm") return Page::Confirm;
    if (name == "toast") return Page::Toast;
    return std::nullopt;
}

bool Gallery::initWithPage(Page page) {
    if (!Scene::init()) return false;
    root_ = Layer::create();
    addChild(root_, 0, "root");

    if (Sprite* felt = Sprite::create("imgs/bgNhaTranh.jpg")) {
        felt->setPosition(560, 350);
        root_->addChild(felt, -10, "bg");
    } else {
        root_->addChild(LayerColor::create(Color4B(107, 74, 26, 255)), -10, "bg");
    }

    if (Label* title = caption("Velmora · bộ bài, quạt bài, nút và hộp thoại", 26, Color3B(255, 224, 138))) {
        title->setPosition(560, 680);
        title->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
        root_->addChild(title, 5, "title");
    }

    addCardFaces();
    addFan();
    addButtons();

    // The shade behind open popups: it takes every touch while visible.
    cover_ = LayerColor::create(Color4B(0, 0, 0, 128));
    cover_->setVisible(false);
    auto* shade = EventListenerTouchOneByOne::create();
    shade->setSwallowTouches(true);
    LayerColor* cover = cover_;
    shade->onTouchBegan = [cover](Touch*, Event*) { return cover->isVisible(); };
    cover_->getEventDispatcher()->addEventListenerWithSceneGraphPriority(shade, cover_);
    root_->addChild(cover_, 0, "cover");

    switch (page) {
    case Page::Overview:
        break;
    case Page::Notice:
        showNotice("Bạn đã nhận được 5.000 Xu tiền thưởng đăng nhập hằng ngày. Chúc bạn chơi vui!");
        break;
    case Page::Confirm:
        showConfirm("Ván đang chơi sẽ bị tính thua nếu bạn rời bàn. Bạn có chắc muốn rời bàn không?", "Rời bàn",
                    "Ở lại");
        break;
    case Page::Toast:
        showToast("Ù rồi! Chờ mình xướng cước nhé", Vec2(560, 300));
        showToast("Đánh nhanh lên bạn ơi", Vec2(980, 200));
        break;
    }
    return true;
}

void Gallery::addCardFaces() {
    // Faces 0 to 29 and the back, in two rows of sixteen with their magnitudes underneath.
    for (int i = 0; i <= 30; ++i) {
        const bool back = i == 30;
        Sprite* card = Sprite::createWithSpriteFrameName(back ? "100.png" : cardFrame(i));
        if (!card) continue;
        const int row = i / 16, col = i % 16;
        const float x = 40 + col * 46.f, y = row == 0 ? 580.f : 395.f;
        card->setPosition(x, y);
        root_->addChild(card, 1, "card" + std::to_string(i));
        if (Label* label = caption(back ? "lưng" : std::to_string(i), 15)) {
            label->setAnchorPoint(Vec2::ANCHOR_MIDDLE_TOP);
            label->setPosition(x, y - 72);
            root_->addChild(label, 1);
        }
    }
    // A card drawn from the stilt carries the blue-grey tint; one flipped to check mirroring.
    if (Sprite* drawn = Sprite::createWithSpriteFrameName(cardFrame(1))) {
        drawn->setPosition(40 + 15 * 46.f, 395);
        drawn->setColor(Color3B(200, 200, 255));
        root_->addChild(drawn, 1, "drawn");
    }
}

void Gallery::addFan() {
    // The player's fan: card i of n turns to 5 - floor(11n / 2) + 11i degrees about a point
    // below the cards, at scale 1.2, z 60 + i.
    Node* fan = Node::create();
    fan->setPosition(380, 95);
    root_->addChild(fan, 2, "fan");
    const int n = 20;
    for (int i = 0; i < n; ++i) {
        Sprite* card = Sprite::createWithSpriteFrameName(cardFrame((i * 7) % 30));
        if (!card) continue;
        card->setAnchorPoint(Vec2(0.5f, -0.2f));
        card->setScale(1.2f);
        card->setRotation(static_cast<float>(5 - (11 * n) / 2 + 11 * i));
        card->setTag(100);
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
        b->setPosition(Vec2(i % 2 == 0 ? 850.f : 1025.f, 595 - (i / 2) * 72.f));
        root_->addChild(b, 3, actions[i]);
    }
    const char* round[] = {"btn_settings.png", "btn_chat.png", "btn_back.png", "btn_ga_on.png", "btn_up.png"};
    for (int i = 0; i < 5; ++i) {
        Button* b = frameButton(round[i]);
        if (!b) continue;
        b->setPosition(Vec2(790 + i * 72.f, 215));
        root_->addChild(b, 3, round[i]);
    }

    // The turn timer: a radial sweep over the seat ring.
    if (Sprite* ring = Sprite::createWithSpriteFrameName("time_line.png")) {
        ProgressTimer* timer = ProgressTimer::create(ring);
        timer->setType(ProgressTimer::Type::RADIAL);
        timer->setPercentage(70);
        timer->setColor(Color3B(124, 240, 90));
        timer->setPosition(1050, 215 - 95);
        timer->setScale(0.6f);
        root_->addChild(timer, 3, "timer");
    }

    // Buttons that open the popups, with captions set on a plain frame.
    struct Opener {
        const char* title;
        std::function<void(Gallery*)> open;
    };
    const Opener openers[] = {
        {"Thông báo", [](Gallery* g) { g->showNotice("Bàn đã đủ người. Ván mới sẽ bắt đầu sau 5 giây."); }},
        {"Xác nhận",
         [](Gallery* g) { g->showConfirm("Bạn có muốn mời người chơi này vào bàn không?", "Mời", "Bỏ qua"); }},
        {"Toast", [](Gallery* g) { g->showToast("Chíu!", Vec2(380, 330)); }},
    };
    for (int i = 0; i < 3; ++i) {
        Button* b = frameButton("btn.png", "btn_clicked.png");
        if (!b) continue;
        b->setTitleFontName(kTitleFont);
        b->setTitleFontSize(24);
        b->setTitleText(openers[i].title);
        b->setScale(0.7f);
        b->setPosition(Vec2(800 + i * 150.f, 60));
        auto open = openers[i].open;
        b->addClickEventListener([this, open](Ref*) { open(this); });
        root_->addChild(b, 3);
    }
}

void Gallery::showPopup(Node* popup) {
    // Popups stack above the shade; each grows from small to a little over size and settles.
    popup->setVisible(true);
    popup->setScale(0.3f);
    popup->runAction(Sequence::create(ScaleTo::create(0.2f, 1.1f), ScaleTo::create(0.1f, 1.0f)));
    const int z = 500 + 2 * openPopups_++;
    popup->setLocalZOrder(z);
    cover_->setVisible(true);
    cover_->setLocalZOrder(z - 1);
}

void Gallery::hidePopup(Node* popup) {
    popup->stopAllActions();
    popup->runAction(Sequence::create(ScaleTo::create(0.1f, 0.3f), Hide::create()));
    if (--openPopups_ <= 0) {
        openPopups_ = 0;
        cover_->setVisible(false);
        cover_->setLocalZOrder(0);
    } else {
        cover_->setLocalZOrder(500 + 2 * (openPopups_ - 1) - 1);
    }
}

Node* Gallery::buildMessagePopup(const std::string& text, bool withClose) {
    Node* popup = Node::create();
    popup->setPosition(560, 350);
    popup->setVisible(false);
    root_->addChild(popup, 500);
    if (Sprite* bg = Sprite::createWithSpriteFrameName("popup_bg.png")) popup->addChild(bg, 0, "spbg");
    if (Sprite* title = Sprite::createWithSpriteFrameName("title_thongbao.png")) {
        title->setPosition(0, 170);
        popup->addChild(title, 1, "sptitle");
    }
    Label* content = Label::createWithTTF(text, kFont, 30, Size(550, 0), TextHAlignment::CENTER);
    if (content) {
        content->setTextColor(Color4B::WHITE);
        content->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
        content->setPosition(0, 10);
        popup->addChild(content, 1, "lbcontent");
    }
    if (Button* close = withClose ? frameButton("btn_dong.png", "btn_dong_clicked.png") : nullptr) {
        close->setPosition(Vec2(310, 170));
        close->setScale(0.8f);
        close->addClickEventListener([this, popup](Ref*) { hidePopup(popup); });
        popup->addChild(close, 2, "btnclose");
    }
    return popup;
}

void Gallery::showNotice(const std::string& text) {
    Node* popup = buildMessagePopup(text, true);
    if (Button* ok = frameButton("btn_submit.png", "btn_submit_clicked.png")) {
        ok->setPosition(Vec2(0, -170));
        ok->addClickEventListener([this, popup](Ref*) { hidePopup(popup); });
        popup->addChild(ok, 2, "btnsubmit");
    }
    showPopup(popup);
}

void Gallery::showConfirm(const std::string& text, const std::string& okTitle, const std::string& cancelTitle) {
    Node* popup = buildMessagePopup(text, false);
    struct Choice {
        const char* name;
        const char* labelName;
        const std::string& title;
        float x;
    };
    const Choice choices[] = {{"btnsubmit", "btnoktitle", okTitle, -130}, {"btnclose", "btncanceltitle", cancelTitle, 130}};
    for (const Choice& c : choices) {
        Button* b = frameButton("btn.png", "btn_clicked.png");
        if (!b) continue;
        b->setPosition(Vec2(c.x, -170));
        b->addClickEventListener([this, popup](Ref*) { hidePopup(popup); });
        if (Label* l = Label::createWithTTF(c.title, kTitleFont, 30)) {
            l->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
            l->setPosition(b->getContentSize().width / 2, b->getContentSize().height / 2);
            b->addChild(l, 1, c.labelName);
        }
        popup->addChild(b, 2, c.name);
    }
    showPopup(popup);
}

void Gallery::showToast(const std::string& text, const Vec2& position) {
    // A speech bubble that grows in, stays three seconds and goes.
    Node* toast = Node::create();
    toast->setPosition(position);
    toast->setScale(0);
    root_->addChild(toast, 150, "toast");
    Label* label = Label::createWithSystemFont(text, "Arial", 25);
    if (!label) return;
    label->setTextColor(Color4B(27, 18, 16, 255));
    label->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    const Size size = label->getContentSize();
    float shift = 0;
    const float width = Director::getInstance()->getVisibleSize().width;
    if (position.x > 0.6f * width) shift = -size.width / 2;
    else if (position.x < 0.4f * width) shift = size.width / 2;
    label->setPositionX(shift);
    toast->addChild(label, 2);
    if (Scale9Sprite* bubble = Scale9Sprite::createWithSpriteFrameName("box5.png")) {
        bubble->setContentSize(Size(size.width + 20, size.height + 10));
        bubble->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
        bubble->setPositionX(shift);
        bubble->setColor(Color3B(255, 246, 214));
        bubble->setOpacity(230);
        toast->addChild(bubble, 1);
    }
    toast->runAction(Sequence::create(ScaleTo::create(0.25f, 1.0f), DelayTime::create(3), RemoveSelf::create()));
}
