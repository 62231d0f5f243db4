/*
 * Drives a screen the way the program does, with server events, taps, the back key and passing
 * time, and checks what the player would see. Most tests enter a screen first, act through the
 * hub, the dispatcher or tapNode, let time pass with step or advance, and then read the result.
 * Popups, notices and the waiting indicator share one stack and one cover layer, so opening or
 * closing any of them can move the cover for the others. State that must outlive a screen, such as
 * held responses, the last measured lag and the time of the last reconnect attempt, is checked
 * across screen changes.
 */
#include "frame/FrameFixture.h"

#include <algorithm>
#include <cmath>
#include <string>

using namespace velmora::engine;

// Between the request to change screens and the next step no screen is ready to listen, so
// responses are held. They must be replayed in arrival order, after init and binding and ahead of
// anything newer.
TEST_F(FrameFixture, ResponsesHeldDuringAScreenChangeArriveRightAfterBinding) {
    auto* next = BaseScene::createScene<TestScreen>();
    // Hooked up before the change is requested, so that the entry init writes during the step is
    // recorded too.
    next->journal = &journal;
    utils->replaceScene(next);
    serverError(99, "first");
    serverError(98, "second");
    EXPECT_TRUE(journal.empty()) << "nothing reaches a screen that is not built yet";

    step(1);
    EXPECT_EQ(journal, (std::vector<std::string>{"init", "bound", "error 99", "error 98"}));
    EXPECT_FALSE(utils->isCachingResponses());
    // With the queue drained, a response goes straight to the screen; no step is needed in
    // between.
    serverError(97, "live");
    EXPECT_EQ(journal.back(), "error 97");
    EXPECT_EQ(response->cachedCount(), 0u);
}

TEST_F(FrameFixture, LeavingScreenIsNoLongerBoundOrPumped) {
    enterScreen();
    TestScreen* second = enterScreen();
    // Drops the init and bound entries of both screens. If the first were still bound, the error
    // below would be written twice.
    journal.clear();
    serverError(99, "to the second");
    EXPECT_EQ(journal, std::vector<std::string>{"error 99"}) << "one screen hears it";
    EXPECT_EQ(second->errors.size(), 1u);
    EXPECT_EQ(utils->getCurrentScene(), second);
}

// A popup opens two levels above the one under it, starting at 500, and the cover sits one below
// the top popup. The free level between two popups is what lets the cover shade the lower one and
// leave the upper one usable.
TEST_F(FrameFixture, PopupStackKeepsZOrderAndCover) {
    enterScreen();
    Node* a = screen->createPopup("title_a.png", false, false);
    Node* b = screen->createPopup("title_b.png", false, false);
    CoverLayer* cover = screen->getCoverLayer();

    screen->showPopup(a, true);
    // Showing an open popup again must change nothing; a second entry would leave a stale one
    // behind after a single hide.
    screen->showPopup(a, true);
    EXPECT_EQ(screen->getPopupStack(), std::vector<Node*>{a}) << "a visible popup is not stacked twice";
    screen->showPopup(b, false);
    EXPECT_EQ(a->getLocalZOrder(), 500);
    EXPECT_EQ(b->getLocalZOrder(), 502);
    EXPECT_TRUE(cover->isVisible());
    EXPECT_EQ(cover->getLocalZOrder(), 501);

    screen->hidePopup(b, false);
    // With b gone the cover drops to 499, just below a, which is on top again.
    EXPECT_EQ(cover->getLocalZOrder(), 499);
    screen->showPopup(b, false);
    screen->hidePopup(a, false);  // from the middle
    EXPECT_EQ(screen->getPopupStack(), std::vector<Node*>{b});
    // Taking a popup out from underneath does not renumber the rest: the cover stays at 501, under
    // b at 502, rather than moving to 499.
    EXPECT_EQ(cover->getLocalZOrder(), 501);
    EXPECT_TRUE(cover->isVisible());
    screen->hidePopup(b, true);
    // Hiding with true takes some steps to finish, so visibility is checked after them; the calls
    // with false are checked at once. An empty stack also sends the cover back to level 0.
    step(10);
    EXPECT_FALSE(b->isVisible());
    EXPECT_FALSE(cover->isVisible());
    EXPECT_EQ(cover->getLocalZOrder(), 0);

    // The waiting indicator is a popup too.
    screen->showPopup(a, false);
    screen->showWaiting(10);
    // The indicator takes its place in the stack like any popup, so it gets 502 above a, and
    // removing a from below leaves the cover at 501.
    EXPECT_EQ(screen->getPopupStack(), (std::vector<Node*>{a, screen->getWaitingNode()}));
    EXPECT_EQ(screen->getWaitingNode()->getLocalZOrder(), 502);
    screen->hidePopup(a, false);
    EXPECT_EQ(cover->getLocalZOrder(), 501);
    screen->hideWaiting();
    EXPECT_TRUE(screen->getPopupStack().empty());
    EXPECT_FALSE(cover->isVisible());
    EXPECT_EQ(cover->getLocalZOrder(), 0);

    // Closing the last popup while the indicator still shows keeps the shade.
    screen->showWaiting(10);
    // Unlike hideWaiting(), this removes the node without ending the wait itself, and the shade
    // has to stay for as long as the wait lasts.
    screen->hidePopup(screen->getWaitingNode(), false);
    EXPECT_TRUE(cover->isVisible());
}

TEST_F(FrameFixture, CoverTakesTouchesOnlyWhileVisible) {
    enterScreen();
    int behind = 0;
    auto* button = Button::create("btn_submit.png", "", "", TextureResType::PLIST);
    button->setPosition(560, 350);
    screen->getRootLayer()->addChild(button, 1);
    BaseScene::addTouchEventListener(button, [&] { ++behind; });
    tapNode(button);
    EXPECT_EQ(behind, 1);
    Node* popup = screen->createPopup("t.png", false, false);
    // Moved away from the button, so that what stops the second tap is the cover and not the popup
    // lying over it.
    popup->setPosition(100, 100);
    screen->showPopup(popup, false);
    tapNode(button);
    EXPECT_EQ(behind, 1);
}

// A notice can end in two ways, by its timer or by the OK button, and the callback belongs to the
// button alone.
TEST_F(FrameFixture, NoticeAutoCloseAgainstOkPressedFirst) {
    enterScreen();
    AudioEngine::reset();
    int called = 0;
    Node* closing = screen->showPopupNotice("auto", [&] { ++called; }, false, 3);
    advance(2.9);
    EXPECT_TRUE(closing->isVisible());
    advance(0.3);
    EXPECT_FALSE(closing->isVisible());
    EXPECT_EQ(called, 0) << "closing by itself does not run the callback";
    EXPECT_TRUE(screen->getPopupStack().empty());

    Node* pressed = screen->showPopupNotice("press", [&] { ++called; }, false, 3);
    advance(1);
    // OK is pressed one second into a three-second timer. Advancing three more seconds passes the
    // moment the timer would have fired, which must neither run the callback a second time nor
    // bring the notice back.
    tapNode(pressed->getChildByName("btnsubmit"));
    EXPECT_EQ(called, 1);
    ASSERT_FALSE(AudioEngine::history().empty());
    EXPECT_EQ(AudioEngine::history().back().file, "sound/click.mp3");
    advance(3);
    EXPECT_EQ(called, 1);
    EXPECT_FALSE(pressed->isVisible());
    // This notice was opened with false as its third argument, which leaves the close button
    // hidden; the sound test below passes true and taps that button.
    EXPECT_FALSE(pressed->getChildByName("btnclose")->isVisible());
}

TEST_F(FrameFixture, ClickSoundFollowsTheSoundSetting) {
    enterScreen();
    AudioEngine::reset();
    utils->soundOn = false;
    Node* notice = screen->showPopupNotice("quiet", nullptr, true, -1);
    advance(0.5);
    tapNode(notice->getChildByName("btnclose"));
    EXPECT_TRUE(AudioEngine::history().empty());
    // Muting affects the sound alone: the tap still closes the notice.
    EXPECT_TRUE(screen->getPopupStack().empty());
}

// Each limit is tested on both sides and belongs to the worse level: 149 still shows wifi0 and 150
// shows wifi1. The final 20 after 1000 checks that one good ping restores the icon at once.
TEST_F(FrameFixture, SignalIconThresholdsAndWatchdog) {
    enterScreen();
    const struct {
        int32_t lag;
        const char* frame;
    } cases[] = {{0, "wifi0.png"},   {149, "wifi0.png"}, {150, "wifi1.png"},  {499, "wifi1.png"},
                 {500, "wifi2.png"}, {999, "wifi2.png"}, {1000, "wifi3.png"}, {20, "wifi0.png"}};
    for (const auto& c : cases) {
        hub->onPingPong(c.lag);
        EXPECT_EQ(screen->getSignalFrameName(), c.frame) << c.lag;
    }
    // Pings every second keep the icon; silence for a whole watchdog period shows the worst.
    for (int i = 0; i < 5; ++i) {
        advance(1);
        hub->onPingPong(20);
    }
    EXPECT_EQ(screen->getSignalFrameName(), "wifi0.png");
    // No ping arrives in this stretch, so the change from best to worst can come only from the
    // watchdog.
    advance(7.1);
    EXPECT_EQ(screen->getSignalFrameName(), "wifi3.png");
}

// No bars before a link; a screen opened on a live link starts from the signal last measured,
// and a lost link drops to none.
TEST_F(FrameFixture, SignalIconShowsNoBarsWithoutALink) {
    enterScreen();
    EXPECT_EQ(screen->getSignalFrameName(), "wifi3.png") << "no link yet";
    connectClient();
    hub->onPingPong(200);
    // The second screen receives no ping of its own. It shows wifi1 because the 200 measured
    // earlier, between 150 and 499, is kept outside the screen.
    enterScreen(SceneTag::Lobby);
    EXPECT_EQ(screen->getSignalFrameName(), "wifi1.png");
    screen->onConnectionLost("manual");
    EXPECT_EQ(screen->getSignalFrameName(), "wifi3.png");
}

// onKeyBack() returns true when the screen may take its own back action and false when a popup is
// open, even if that popup refuses to close.
TEST_F(FrameFixture, BackKeyClosesTheTopPopupButNotTheDisplayNameForm) {
    enterScreen();
    auto* dispatcher = Director::getInstance()->getEventDispatcher();
    EXPECT_TRUE(screen->onKeyBack()) << "no popup: the screen's own back action";

    Node* form = screen->createPopup("t.png", false, false);
    // The name is what exempts the form from closing, so renaming it in one place would let the
    // back key dismiss it.
    form->setName("popupdisplayname");
    screen->showPopup(form, false);
    EXPECT_FALSE(screen->onKeyBack());
    dispatcher->key(KeyCode::BACK);
    step(30);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(screen->getPopupStack().size(), 1u);

    Node* other = screen->createPopup("t.png", false, false);
    screen->showPopup(other, false);
    // The exemption covers the form itself, not what lies above it: the upper popup closes and the
    // form remains.
    dispatcher->key(KeyCode::BACK);
    step(30);
    EXPECT_FALSE(other->isVisible());
    EXPECT_EQ(screen->getPopupStack(), std::vector<Node*>{form});
}

// Back has to end the wait as well as hide its node. Otherwise the shade would stay, the old
// timeout would still fire, and the next join would be taken for one already running.
TEST_F(FrameFixture, BackDuringTheWaitingIndicatorEndsTheWaitAndLaterJoinsWork) {
    enterScreen();
    connectClient();
    Node* panel = screen->createPopup("t.png", false, false);
    screen->showPopup(panel, false);
    screen->showWaiting(10);
    Director::getInstance()->getEventDispatcher()->key(KeyCode::BACK);
    step(30);
    EXPECT_FALSE(screen->isWaitingShown());
    EXPECT_FALSE(screen->getWaitingNode()->isVisible());
    EXPECT_EQ(screen->getPopupStack(), std::vector<Node*>{panel}) << "only the wait closes";
    // Closing the last popup now removes the shade, as no wait is left to hold it.
    screen->hidePopup(panel, false);
    EXPECT_FALSE(screen->getCoverLayer()->isVisible());
    // Eleven seconds is past the ten-second limit of the wait that was given up.
    advance(11);
    EXPECT_TRUE(openNotices().empty()) << "an abandoned wait does not time out later";

    screen->joinIntoLobby(1);
    EXPECT_TRUE(screen->isWaitingShown()) << "the next join is not ignored";
    EXPECT_TRUE(screen->isLobbySwitch());
    EXPECT_EQ(screen->getTargetZoneIndex(), 1);
}

// The ten-second limit is bracketed at 9.9 and 10.1 seconds. Once it passes, the indicator gives
// way to a notice whose OK button asks for the next screen.
TEST_F(FrameFixture, WaitingTimeOutShowsConnectionFailedAndLeads) {
    enterScreen();
    screen->showWaiting(10);
    advance(9.9);
    EXPECT_TRUE(openNotices().empty());
    advance(0.2);
    ASSERT_EQ(openNotices().size(), 1u);
    EXPECT_EQ(noticeText(openNotices()[0]), "Mất kết nối");
    EXPECT_FALSE(screen->isWaitingShown());
    advance(0.5);
    tapNode(openNotices()[0]->getChildByName("btnsubmit"));
    EXPECT_EQ(screensAsked, std::vector<SceneTag>{SceneTag::Login}) << "not connected: straight to login";
}

// The delay is whatever remains of five seconds since the last attempt: one second after it the
// notice waits 5-1 = 4 more, and ten seconds after it there is nothing left to wait for.
TEST_F(FrameFixture, ConnectionFailureIsReportedNoSoonerThanFiveSecondsAfterTheAttempt) {
    UtilsClock clock(1000);
    enterScreen();
    const struct {
        double sinceAttempt;
        double shownAfter;
    } cases[] = {{1, 4}, {10, 0}};
    for (const auto& c : cases) {
        utils->lastReconnectAttempt = clock.now() - c.sinceAttempt;
        hub->onConnectionFailed();
        if (c.shownAfter > 0) {
            // Checks at 3.9 and 4.1 seconds bracket the moment the notice should appear.
            advance(c.shownAfter - 0.1);
            EXPECT_TRUE(openNotices().empty()) << c.sinceAttempt;
            advance(0.2);
        }
        ASSERT_EQ(openNotices().size(), 1u) << c.sinceAttempt;
        advance(0.5);
        tapNode(openNotices()[0]->getChildByName("btnsubmit"));
        // Pressing OK counts as a new attempt and restarts the five-second window from the current
        // time.
        EXPECT_EQ(utils->lastReconnectAttempt, clock.now());
        // A fresh screen for the next case, so its count of open notices starts from none.
        enterScreen();
    }
    EXPECT_EQ(screensAsked.size(), 2u);
}

TEST_F(FrameFixture, PageSelectorMovesByBlocksAndSelectsPages) {
    enterScreen();
    Node* panel = Node::create();
    screen->getRootLayer()->addChild(panel, 600);
    std::vector<int32_t> pages;
    // The five page buttons carry the tags 1001 to 1005 and are reused for every block; a move
    // changes their titles, not the buttons.
    screen->addBtnChoosePage(560, 100, panel, [&](int32_t p) { pages.push_back(p); });
    auto button = [&](int i) { return panel->getChildByTag<Button*>(1001 + i); };
    auto titles = [&] {
        std::string out;
        for (int i = 0; i < 5; ++i) out += button(i)->getTitleText() + " ";
        return out;
    };
    auto selected = [&] {
        int count = 0;
        // Adds the comparison as 0 or 1. Counting all five catches a highlight left on an old
        // button as well as a missing one.
        for (int i = 0; i < 5; ++i) count += button(i)->getColor() == BaseScene::kPageSelectedColour;
        return count;
    };
    Button* back = nullptr;
    Button* forward = nullptr;
    for (Node* child : panel->getChildren())
        if (auto* b = dynamic_cast<Button*>(child)) {
            if (b->getTitleText() == "<<") back = b;
            if (b->getTitleText() == ">>") forward = b;
        }
    ASSERT_TRUE(back && forward);

    // Going back from the first block must stay there rather than produce pages below 1.
    tapNode(back);
    EXPECT_EQ(titles(), "1 2 3 4 5 ");
    tapNode(forward);
    tapNode(forward);
    EXPECT_EQ(titles(), "11 12 13 14 15 ");
    EXPECT_EQ(selected(), 0);
    // The second button in the block that starts at 11 stands for page 12.
    tapNode(button(1));
    EXPECT_EQ(pages, std::vector<int32_t>{12});
    // The chosen page is kept as the tag of this node, so it survives moves between blocks.
    EXPECT_EQ(panel->getChildByName("nodepage")->getTag(), 12);
    tapNode(button(1));
    EXPECT_EQ(pages.size(), 1u) << "the current page again does nothing";
    tapNode(back);
    tapNode(back);
    EXPECT_EQ(titles(), "1 2 3 4 5 ");
    // The highlight follows the page number, not the button: the button that showed 12 now shows 2
    // and must lose its colour, then regain it when its block returns.
    EXPECT_EQ(selected(), 0);
    tapNode(forward);
    tapNode(forward);
    EXPECT_EQ(selected(), 1);
    EXPECT_EQ(button(1)->getColor(), BaseScene::kPageSelectedColour);
}

TEST_F(FrameFixture, CropLabelAndToast) {
    enterScreen();
    Label* label = Label::createWithTTF("Nguyễn Văn Thành", "fonts/arial.ttf", 20);
    screen->getRootLayer()->addChild(label);
    const float full = label->getContentSize().width;
    BaseScene::cropLabel(label, full, true);
    EXPECT_EQ(label->getString(), "Nguyễn Văn Thành") << "a label that fits is left alone";
    // The flag asks for a trailing "..", so the result has to be shorter than the original even
    // with the two dots counted.
    BaseScene::cropLabel(label, full / 2, true);
    const std::string cropped = label->getString();
    // Stops the test if the text is shorter than the two characters taken off its end below.
    ASSERT_GE(cropped.size(), 2u);
    EXPECT_EQ(cropped.substr(cropped.size() - 2), "..");
    EXPECT_LT(cropped.size(), std::string("Nguyễn Văn Thành").size());
    Label* plain = Label::createWithTTF("Nguyễn", "fonts/arial.ttf", 20);
    // One unit is too narrow for any letter, and without the dots nothing remains.
    BaseScene::cropLabel(plain, 1, false);
    EXPECT_EQ(plain->getString(), "") << "whole characters only, never half of one";

    // A known code such as c1 is shown as its phrase, while text that is not a code is shown as
    // given.
    Node* toast = screen->showToast("seat1", "c1", Vec2(100, 100), Color3B::WHITE, Color3B::BLACK, 200);
    EXPECT_EQ(toast->getChildByName<Label*>("lbcontent")->getString(), "Chào cả làng");
    Node* again = screen->showToast("seat1", "just text", Vec2(100, 100), Color3B::WHITE, Color3B::BLACK, 200);
    EXPECT_EQ(again->getChildByName<Label*>("lbcontent")->getString(), "just text");
    int named = 0;
    for (Node* child : screen->getRootLayer()->getChildren()) named += child->getName() == "seat1";
    EXPECT_EQ(named, 1) << "a new toast of the same owner replaces the old one";
    // By now the toast must have removed itself from the layer, not merely have become invisible.
    advance(3.5);
    EXPECT_EQ(screen->getRootLayer()->getChildByName("seat1"), nullptr);
}

TEST_F(FrameFixture, TheScreenFitsTheWindowAtOneScaleAndFollowsItsResizes) {
    // 16:10 (the design), 4:3, 16:9, 21:9 and a tall window; each also reached by a resize.
    const struct {
        float frameW, frameH;
    } shapes[] = {{1120, 700}, {800, 600}, {1280, 720}, {1920, 800}, {700, 900}};
    // The frame size passed in serves only to label failures; the expected values come from the
    // director's visible area, which is measured in design units.
    auto check = [&](const char* how, float w, float h) {
        SCOPED_TRACE(std::string(how) + " " + std::to_string(int(w)) + "x" + std::to_string(int(h)));
        const Size visible = Director::getInstance()->getVisibleSize();
        const Vec2 origin = Director::getInstance()->getVisibleOrigin();
        Node* root = screen->getRootLayer();
        // The smaller ratio keeps the whole design in sight: a visible area of 933 x 700 gives
        // min(0.833, 1) = 0.833, leaving space above and below.
        const float fit = std::min(visible.width / 1120, visible.height / 700);
        EXPECT_FLOAT_EQ(root->getScaleX(), root->getScaleY()) << "not stretched";
        EXPECT_NEAR(root->getScaleX(), fit, 1e-4);
        // The design's corners lie in the window, touching two of its edges.
        const Vec2 lo = root->convertToWorldSpace(Vec2(0, 0)), hi = root->convertToWorldSpace(Vec2(1120, 700));
        EXPECT_GE(lo.x, origin.x - 0.01f);
        EXPECT_GE(lo.y, origin.y - 0.01f);
        EXPECT_LE(hi.x, origin.x + visible.width + 0.01f);
        EXPECT_LE(hi.y, origin.y + visible.height + 0.01f);
        // Without this check a root that was far too small would still pass the four bounds above.
        EXPECT_TRUE(std::fabs(hi.x - lo.x - visible.width) < 0.5f || std::fabs(hi.y - lo.y - visible.height) < 0.5f);
        EXPECT_EQ(screen->getScaleSmoothly(2), Vec2(2, 2)) << "no per-axis correction left";
    };
    for (const auto& c : shapes) {
        // The view is handed over to the director, so later code reaches it through getView(). It
        // is set before the screen is entered, because the first check expects the right layout
        // without a resize.
        auto view = std::make_unique<View>("test", Size(c.frameW, c.frameH));
        view->setDesignResolutionSize(1120, 700, ResolutionPolicy::NO_BORDER);
        Director::getInstance()->setView(std::move(view));
        enterScreen();
        check("entered at", c.frameW, c.frameH);
        // The window resized while the screen shows: the next frame lays it out again.
        for (const auto& to : shapes) {
            // Each resize starts from the shape before it, so the layout must be worked out afresh
            // and not scaled on top of the last one.
            Director::getInstance()->getView()->setFrameSize(to.frameW, to.frameH);
            // A little more than one frame of 1/60 s.
            advance(0.02);
            check("resized to", to.frameW, to.frameH);
        }
    }
}

TEST_F(FrameFixture, FramedPopupWaitsForTheMenuSheets) {
    // Set before entering, since the screen must already report its sheets as not ready.
    utils->gameConfig.pmE = true;  // payments on: the sheets come from the content server
    enterScreen();
    EXPECT_FALSE(screen->isSheetsReady());
    // A framed popup needs both sheets. Until they arrive the call returns null and shows the
    // waiting indicator, so callers have to check the result before using it.
    EXPECT_EQ(screen->createPopup("title_cuahang.png", false, true), nullptr);
    EXPECT_TRUE(screen->isWaitingShown());
    screen->hideWaiting();

    hub->onDownloadedPlistTexture(1);
    EXPECT_FALSE(screen->isSheetsReady()) << "one sheet is not enough";
    hub->onDownloadedPlistTexture(2);
    // With both sheets in, the same call succeeds. The popup comes back hidden and takes its place
    // in the stack only through showPopup().
    Node* popup = screen->createPopup("title_cuahang.png", false, true);
    ASSERT_NE(popup, nullptr);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_NE(popup->getChildByName("spbg"), nullptr);
    EXPECT_NE(popup->getChildByName("sptitle"), nullptr);
    screen->showPopup(popup, true);
    advance(0.5);
    tapNode(popup->getChildByName("btnclose"));
    advance(0.5);
    EXPECT_FALSE(popup->isVisible());
    EXPECT_TRUE(screen->getPopupStack().empty());
}
