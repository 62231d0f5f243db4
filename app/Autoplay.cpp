/*
 * Plays the client as a person would, by finding visible nodes by name and sending taps, text and
 * back keys through a Hands object. Each tick checks the time limits, reports link and match
 * changes, waits out the gap after the last action, answers a notice, and then lets the current
 * step act. The step in step_ changes through go, which also restarts the step's clocks; a failure
 * text comes from fail. At the table, playTableTurn makes one move at a time, while checkingCards
 * may hold play still to compare the cards shown with the server's.
 */
#include "app/Autoplay.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <random>
#include <string_view>

#include "frame/BaseScene.h"
#include "platform/engine/Director.h"
#include "platform/engine/Button.h"
#include "platform/engine/EditBox.h"
#include "platform/engine/EventDispatcher.h"
#include "platform/engine/HttpClient.h"
#include "platform/engine/Label.h"
#include "net/SFSGEvent.h"
#include "net/SFSRequest.h"
#include "services/Utils.h"
#include "table/GameScene.h"

using namespace velmora::engine;

namespace {

// Actions a person could not do faster than this; also lets popup effects finish.
constexpr double kActionGap = 0.4;
// Seconds between a step first seeing its screen ready, kept in settledSince_, and acting on it.
constexpr double kSettle = 1.0;
constexpr double kNoticeRead = 2.0;

// Null before the hub exists. findVisible accepts a null root, so lookups through find need no
// check of their own.
BaseScene* showing() {
    Utils* u = Utils::getSingletonPtr();
    return u ? u->getCurrentScene() : nullptr;
}

// Walks up through the parents, so a visible button in a hidden panel counts as hidden. A null
// node gives true, which is why callers test the pointer first.
bool visibleChain(const Node* node) {
    for (const Node* n = node; n; n = n->getParent())
        if (!n->isVisible()) return false;
    return true;
}

// Searches depth first and returns the first match in child order. A hidden node ends the search
// of its whole subtree, so a result is visible all the way up to root; the parents above root are
// not looked at.
Node* findVisible(Node* root, const std::string& name) {
    if (!root || !root->isVisible()) return nullptr;
    if (root->getName() == name) return root;
    for (Node* child : root->getChildren())
        if (Node* found = findVisible(child, name)) return found;
    return nullptr;
}

Node* find(const std::string& name) { return findVisible(showing(), name); }

// Visible nodes under root named prefix followed by a number.
int countVisible(Node* root, const std::string& prefix) {
    if (!root || !root->isVisible()) return 0;
    int count = 0;
    const std::string& name = root->getName();
    // The size test makes sure there is a character after the prefix: with "table", the name
    // "table12" counts while "table" and "tablelist" do not. The cast is needed because isdigit is
    // undefined for negative char values.
    if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
        std::isdigit(static_cast<unsigned char>(name[prefix.size()])))
        ++count;
    // The walk goes on below a counted node too, so matches may be nested in one another.
    for (Node* child : root->getChildren()) count += countVisible(child, prefix);
    return count;
}

// Built on first use and kept until the program ends. It serves runs whose options bring no hands,
// and playTableTurn when it is given null.
Autoplay::Hands& dispatcherHands() {
    static Autoplay::Hands hands;
    return hands;
}

void tap(Autoplay::Hands& hands, Node* node) { hands.press(node); }

std::string seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", s);
    return text;
}

// Gives eight digits: the remainder is 0 to 89999999, so the sum is 10000000 to 99999999. The
// process id is mixed into the seed so that two runs at the same moment differ even if the device
// gives both the same value.
std::string freshSuffix() {
    std::random_device device;
    std::mt19937 random(device() ^ static_cast<unsigned>(::getpid()));
    return std::to_string(10000000 + random() % 90000000);
}

// Indexed by the integer value of Step with no range check, so the texts must stand in the order
// of the enum. A new step needs its text at the same position.
const char* stepName(int step) {
    static const char* names[] = {"wait for the login screen", "open the register panel", "fill the register panel",
                                  "wait for the registration", "log in", "wait for the main menu",
                                  "type the display name", "wait for the display name", "open a room group",
                                  "wait for the lobby", "wait for the tables", "wait for the room type",
                                  "sit at a table", "wait for the table", "wait for the deal", "play the match",
                                  "open the arena", "register for the tournament", "wait for the registration's answer",
                                  "wait for the tournament's start", "away until the game is killed",
                                  "wait for the way back", "away with the home key", "leave the table",
                                  "leave the lobby", "log out", "look at the second account's lobby",
                                  "look at the main menu's popups", "finished"};
    return names[step];
}

}  // namespace

// Goes through the engine's dispatcher instead of calling a button's handler, so a tap has to
// reach its node as a real touch would.
void Autoplay::Hands::tap(Vec2 world) { Director::getInstance()->getEventDispatcher()->tap(world); }

// Takes the middle of the node's content box in the node's own coordinates and converts it: a node
// of 100 by 40 is tapped at its local point (50, 20). The node must not be null.
void Autoplay::Hands::press(Node* node) {
    const Size size = node->getContentSize();
    tap(node->convertToWorldSpace(Vec2(size.width / 2, size.height / 2)));
}

void Autoplay::Hands::raiseCard(GameScene* table, int index) {
    const auto& fan = table->getHandFan();
    // An index outside the fan is ignored without a tap.
    if (index < 0 || index >= static_cast<int>(fan.size())) return;
    // The point comes from the card's rotation in the fan, in the main layer's coordinates, and
    // not from the middle of the card as in press.
    tap(table->getMainLayer()->convertToWorldSpace(GameScene::fanTouchPoint(fan[index]->getRotation())));
}

void Autoplay::Hands::choosePile(GameScene* table, int pile) {
    // Pile positions count from the point (560, 350) of the main layer: a pile at (-100, 20) is
    // tapped at (460, 370).
    tap(table->getMainLayer()->convertToWorldSpace(Vec2(560, 350) + table->getPile(pile)->getPosition()));
}

// Focuses the box with a tap, empties it one character at a time, inserts the text and presses
// return. The result is true when the box then holds exactly that text, so a text the box changed
// or cut counts as not typed.
bool Autoplay::Hands::type(EditBox* box, const std::string& text) {
    ::tap(*this, box);
    // Without the focus nothing is deleted or typed.
    if (EditBox::getFocused() != box) return false;
    while (!box->getText().empty()) box->deleteBackward();
    box->insertText(text);
    box->pressReturn();
    return box->getText() == text;
}

void Autoplay::Hands::back() { Director::getInstance()->getEventDispatcher()->key(KeyCode::BACK); }

// The hands are read from options_, since the parameter has been moved from by then; options_ must
// therefore stay declared before hands_ in the class. Hands given by the caller are not owned and
// must outlive the run.
Autoplay::Autoplay(Options options)
    : options_(std::move(options)), hands_(options_.hands ? options_.hands : &dispatcherHands()) {
    // One suffix serves all three names, which makes a run easy to follow: 12345678 gives the
    // account vp12345678, the password pw12345678 and the display name Ten1234567.
    const std::string suffix = freshSuffix();
    account_ = options_.account.empty() ? "vp" + suffix : options_.account;
    password_ = options_.password.empty() ? "pw" + suffix : options_.password;
    displayName_ = "Ten" + suffix.substr(0, 7);
}

// An unknown name returns false and leaves *goal as it was. Names are compared exactly, including
// case.
bool Autoplay::goalFromName(const std::string& name, Goal* goal) {
    if (name == "login") *goal = Goal::Login;
    else if (name == "main") *goal = Goal::Main;
    else if (name == "lobby") *goal = Goal::Lobby;
    else if (name == "seated") *goal = Goal::Seated;
    else if (name == "table") *goal = Goal::Table;
    else if (name == "settlement") *goal = Goal::Settlement;
    else return false;
    return true;
}

// An empty name is accepted and means the plain route, whereas goalFromName refuses one. An
// unknown name leaves *route as it was.
bool Autoplay::routeFromName(const std::string& name, Route* route) {
    if (name.empty()) *route = Route::Play;
    else if (name == "tournament") *route = Route::Tournament;
    else if (name == "restart") *route = Route::Restart;
    else if (name == "switch-account") *route = Route::SwitchAccount;
    else return false;
    return true;
}

// Compares for equality, so a run passes the goals that are not its own and goes on. On a match
// the step becomes Finished and the caller returns Result::Done.
bool Autoplay::finishedAt(Goal goal, double now) {
    if (options_.until != goal) return false;
    go(Step::Finished, now);
    return true;
}

void Autoplay::say(const std::string& text) const {
    // Flushed line by line, because output to a pipe or file is otherwise held back in a buffer
    // and a script watching the run would see it late.
    std::printf("autoplay: %s\n", text.c_str());
    std::fflush(stdout);
}

// The wait for the deal can take a while (the start countdown, then the deal itself): say what
// the table is doing whenever that changes, and every few seconds while it does not.
void Autoplay::reportDealWait(const GameScene* table, double now) {
    // Stands for the table states that have no text of their own below.
    const char* phase = "the hand to open";
    switch (table->getTableState()) {
        case 1: phase = "the start countdown"; break;
        case 2: phase = "the players to be ready"; break;
        case 3:
        case 4: phase = "the deal"; break;
        case 5: phase = "the stilt pile to be chosen"; break;
        case 0:
        case 6: phase = "the host pile to be chosen"; break;
        default: break;
    }
    std::string status = "waiting for ";
    status.append(phase).append(" (").append(std::to_string(table->getPlayers().size())).append(" seated, ");
    status.append(std::to_string(table->getHandFan().size())).append(" cards in hand)");
    // A changed phase, seat count or card count is said at once; the same text is repeated only
    // after 5 s.
    if (status == lastDealWait_ && now - lastDealWaitAt_ < 5) return;
    lastDealWait_ = status;
    lastDealWaitAt_ = now;
    say(status);
}

// Restarts the step's time limit and clears settledSince_, so the next step times its own
// settling. lastAction_ is left alone, which keeps the gap between two actions across a change of
// step.
void Autoplay::go(Step next, double now) {
    step_ = next;
    stepStart_ = now;
    settledSince_ = -1;
}

// Only records the reason, with the text of the last notice, which often tells why a step got no
// further. It does not stop the run: the tick returns Result::Failed itself.
bool Autoplay::fail(const std::string& why) {
    failure_ = why;
    if (!lastNotice_.empty()) failure_ += " (last notice: \"" + lastNotice_ + "\")";
    return false;
}

// False means the node is not visible now. Steps mostly take that as not yet and try again on a
// later tick.
bool Autoplay::tapNamed(const std::string& name) {
    Node* node = find(name);
    if (!node) return false;
    tap(*hands_, node);
    return true;
}

// The cast gives null both for a missing node and for one that is no edit box, so either counts as
// not typed.
bool Autoplay::typeInto(const std::string& name, const std::string& text) {
    auto* box = dynamic_cast<EditBox*>(find(name));
    return box && hands_->type(box, text);
}

// True means a popup is still being read or has just been answered, and the tick ends there. False
// lets the step act, either because nothing is in the way or because the popup is a form.
bool Autoplay::dismissNotice(double now) {
    BaseScene* scene = showing();
    if (!scene) return false;
    const auto& stack = scene->getPopupStack();
    // Goes from the top of the stack down, since the topmost visible popup is the one a person
    // would answer. The waiting node and hidden popups are passed over.
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        Node* popup = *it;
        if (popup == scene->getWaitingNode() || !popup->isVisible()) continue;
        // A child named lbcontent is what marks a notice. The first visible popup without one ends
        // the search, so a notice below a form is left alone.
        auto* content = popup->getChildByName<Label*>("lbcontent");
        if (!content) return false;  // a form the step itself fills
        // A new popup, or new text in the same one, starts the reading time again and is said
        // once. lastNotice_ stays set after the notice is gone, for fail to quote.
        if (popup != noticeShown_ || lastNotice_ != content->getString()) {
            noticeShown_ = popup;
            noticeSince_ = now;
            lastNotice_ = content->getString();
            // A wait that ran out (or a link that could not be made) ends in this notice; the
            // checks after a fault run look for it.
            const bool timedOut = lastNotice_ == Utils::getSingleton().getStringForKey("connection_failed");
            say(std::string(timedOut ? "notice (a wait timed out): \"" : "notice: \"") + lastNotice_ + "\"");
        }
        // A person reads a notice before pressing OK.
        if (now - noticeSince_ < kNoticeRead) return true;
        // Forgotten before the answer, so that a later notice with the same text, even at the same
        // address, is said and timed afresh.
        noticeShown_ = nullptr;
        // A question (register for the tournament now? join it?) is declined: the run keeps to its
        // road; the one the step itself asked (log out?) is answered yes.
        Node* close = popup->getChildByName("btnclose");
        // What makes a question is a visible close button that carries a cancel title. A notice
        // without that title is answered with its submit button.
        const bool question = close && close->getChildByName("btncanceltitle") && visibleChain(close);
        Node* answer = question && !confirmNextQuestion_ ? close : popup->getChildByName("btnsubmit");
        // One yes is good for one question. Left set, it would also accept the next offer that
        // comes up.
        if (question) confirmNextQuestion_ = false;
        if (answer && visibleChain(answer)) tap(*hands_, answer);
        // Returned even when no button could be tapped, because the popup still stands before the
        // step's screen.
        return true;
    }
    return false;
}

namespace {

// True when the pump takes events and holds none back, so the table has been given what has
// arrived. No pump at all counts as nothing waiting.
bool eventsHandedOver() {
    const SFSGEvent* pump = SFSGEvent::getSingletonPtr();
    return !pump || (pump->isAccepting() && pump->pendingCount() == 0);
}

}  // namespace

// Returns true while the run must hold still and false when play may go on. In state 7, on the
// player's own turn, it sends the server one question about the cards; later ticks pick up the
// answer from cards_ and compare it. A difference is said but does not fail the run, and a check
// that comes to nothing ends through giveUp, so play is not blocked for good.
bool Autoplay::checkingCards(GameScene* table, double now) {
    if (options_.cardsCheckUrl.empty() || table->getTableState() != 7) return false;
    CardsCheck& c = *cards_;
    auto giveUp = [&](const std::string& why) {
        say("cards not compared: " + why);
        // Marks these cards as dealt with, so the same picture is not asked about again. It has to
        // come before the reset on the next line, which clears c.shown.
        cardsCompared_ = c.shown;
        c = {};
        return false;
    };
    // An answer that waited while the game was elsewhere (a lost link, the login screen) is about
    // another moment of the table: ask again.
    if (c.pending && c.answered && now - c.askedAt > 2) c = {};
    // A question is on its way or has been answered. Without an answer the run holds still for up
    // to 5 s and then gives up.
    if (c.pending) {
        if (!c.answered) return now - c.askedAt < 5 ? true : giveUp("the server did not answer");
        if (c.code == 200 && c.answer.rfind("turn ", 0) == 0) {
            // The server holds still on this turn: the table as it is now, once it has shown every
            // event that came, must be the server's.
            if (!eventsHandedOver()) return now - c.askedAt < 5 ? true : giveUp("the events kept coming");
            // Read again now instead of using the text from the time of the question, because
            // events may have changed the table in between.
            c.shown = shownCards(table);
            // Drops the five characters of "turn ". The rest must have the very format that
            // shownCards builds, since the two are compared as plain text.
            const std::string server = c.answer.substr(5);
            if (server == c.shown)
                say("cards shown match the server's");
            else
                say("cards shown differ from the server's: shown \"" + c.shown + "\", server \"" + server + "\"");
            cardsCompared_ = c.shown;
            c = {};
            return false;
        }
        // Lets the question be asked again while askedAt and since keep their values: askedAt
        // spaces the questions 0.3 s apart, and since ends the attempts after 3 s on the same
        // cards.
        c.pending = c.answered = false;
        if (c.code != 200) return giveUp("the server answered " + std::to_string(c.code) + " " + c.answer);
        // Someone else may still answer the card: the table can move, so look again shortly.
        if (now - c.since > 3) return giveUp("the table did not hold still");
        return true;
    }
    // Any one of these five buttons shows that the player is to move. The buttons for a win or a
    // chíu do not count here.
    bool myTurn = false;
    for (const char* name : {"btnbash", "btnbashback", "btnhold", "btnpick", "btnforward"})
        myTurn = myTurn || findVisible(table, name);
    // The fan opens after the deal's animation; the turn may come before it does. The table takes
    // one event a frame: while some wait (after the background) it shows an earlier moment.
    // A table about to rebuild itself (back after a long absence, a resync) shows the old picture.
    if (!myTurn || table->getHandFan().empty() || !eventsHandedOver() || table->isResyncing() ||
        table->isReconnecting())
        return false;
    const std::string shown = shownCards(table);
    // Each picture of the cards is compared once. Without this the same question would follow its
    // own answer and the move would never be made.
    if (shown == cardsCompared_) return false;
    // The answer to the player's own move comes over the game link (through a proxy in the soak),
    // the server's view straight away: give the move's answer time to arrive first.
    if (now - movedAt_ < 1.0) return true;
    // Restarts the 3 s limit when the cards differ from those last asked about; asking again about
    // the same cards does not.
    if (c.shown != shown) c.since = now;
    if (now - c.askedAt < 0.3) return true;
    c.shown = shown;
    c.pending = true;
    c.askedAt = now;
    // The counter lives outside the check, so resetting the check never brings an old number back.
    c.serial = ++cardsAsked_;
    HttpRequest request;
    request.url = options_.cardsCheckUrl + "?user=" + Utils::getSingleton().getUserDataMe().userName;
    request.tag = "cards-check";
    // The answer can come after the run is gone, so the callback holds the check weakly. An answer
    // to a question since given up, reset or replaced is dropped, because nothing is pending then
    // or the serial differs.
    request.callback = [weak = std::weak_ptr<CardsCheck>(cards_), serial = c.serial](const HttpResponse& response) {
        const auto check = weak.lock();
        if (!check || !check->pending || check->serial != serial) return;
        check->answered = true;
        check->code = response.responseCode;
        check->answer = response.body;
    };
    HttpClient::getInstance()->send(std::move(request));
    return true;
}

// Says the balance, the link's state and the current screen's tag, with -1 for no screen. Nothing
// is said before the hub exists.
void Autoplay::report() const {
    Utils* u = Utils::getSingletonPtr();
    if (!u) return;
    const UserData& me = u->getUserDataMe();
    char line[160];
    std::snprintf(line, sizeof line, "balance of %s: silver %.0f gold %.0f", me.userName.c_str(), me.silver, me.gold);
    say(line);
    BaseScene* scene = showing();
    say(std::string("link ") + (SFSRequest::getSingletonPtr() && SFSRequest::getSingleton().IsConnected() ? "up" : "down") +
        ", screen " + std::to_string(scene ? static_cast<int>(scene->getSceneTag()) : -1));
}

// Compares the showing screen with those the current step can work on. After more than 8 s on
// another one it moves to the step that fits the screen and returns true; otherwise it returns
// false and the step goes on.
bool Autoplay::resumeElsewhere(int tagValue, double now) {
    const auto tag = static_cast<SceneTag>(tagValue);
    bool expected = true;
    switch (step_) {
        case Step::WaitMain: case Step::TypeDisplayName: case Step::WaitDisplayName: case Step::LookAtMenuPopups:
        case Step::OpenGroup:
        case Step::OpenArena: case Step::RegisterTour: case Step::WaitTourRegistered: case Step::WaitTourPlay:
        case Step::LogOut:
            expected = tag == SceneTag::Main;
            break;
        case Step::WaitResume:
            expected = tag != SceneTag::Main;
            break;
        case Step::LeaveLobby: case Step::CheckSecondAccount:
            // Two screens are accepted where the step itself causes the change from one to the
            // other.
            expected = tag == SceneTag::Lobby || tag == SceneTag::Main;
            break;
        case Step::LeaveTable:
            expected = tag == SceneTag::Game || tag == SceneTag::Lobby;
            break;
        // While the game is away, or about to be killed, any screen will do.
        case Step::AwayUntilKilled: case Step::AwayBriefly:
            break;
        case Step::WaitLobby:
            expected = tag == SceneTag::Main || tag == SceneTag::Lobby;
            break;
        case Step::WaitTables: case Step::WaitRoomType: case Step::JoinTable:
            expected = tag == SceneTag::Lobby;
            break;
        case Step::WaitTable:
            expected = tag == SceneTag::Lobby || tag == SceneTag::Game;
            break;
        case Step::WaitDeal: case Step::PlayMatch:
            expected = tag == SceneTag::Game;
            break;
        default:
            break;
    }
    if (expected) {
        // Being back on an expected screen clears the clock, so short detours do not add up: 5 s
        // away, back, and 5 s away again never reach the 8 s.
        elsewhereSince_ = -1;
        return false;
    }
    // The game's own reconnection passes through other screens; give it time to come back.
    if (elsewhereSince_ < 0) elsewhereSince_ = now;
    if (now - elsewhereSince_ < 8) return false;
    elsewhereSince_ = -1;
    // The texts must follow the order of the SceneTag values. The mask with 3 keeps the index
    // within the four of them.
    const char* names[] = {"login screen", "main menu", "lobby", "table"};
    say(std::string("the game is at the ") + names[static_cast<int>(tag) & 3] + "; going on from there");
    // The steps chosen here read the state of their screen themselves. WaitLogin, for one, logs in
    // with a saved account or goes on to register, and PlayMatch copes with a match that is
    // already over.
    switch (tag) {
        case SceneTag::Login: go(Step::WaitLogin, now); break;
        case SceneTag::Main: go(Step::WaitMain, now); break;
        case SceneTag::Lobby: go(Step::WaitTables, now); break;
        case SceneTag::Game: go(Step::PlayMatch, now); break;
    }
    return true;
}

// Takes one picture for each name in a run. The brackets keep one name from matching inside
// another: "[table]" is not found in "[table-back]". Without a screenshot function nothing is
// recorded either, so a step must not wait for the record then.
void Autoplay::shotOnce(const std::string& screen, double) {
    if (!options_.screenshot || shotsTaken_.find("[" + screen + "]") != std::string::npos) return;
    shotsTaken_ += "[" + screen + "]";
    options_.screenshot(screen);
}

// Does at most one step's work and returns at once; it is meant to be called every frame with the
// time in seconds. Running asks for another call, while Done and Failed end the play.
Autoplay::Result Autoplay::tick(double now) {
    // A negative start_ means the run has not begun, so the times passed in must not be negative.
    if (start_ < 0) {
        start_ = now;
        stepStart_ = now;
        say("step: " + std::string(stepName(static_cast<int>(step_))));
    }
    if (now - start_ > options_.timeout) {
        fail("the whole play took longer than " + std::to_string(static_cast<int>(options_.timeout)) + " s");
        return Result::Failed;
    }
    // Sitting down and the deal wait for bots, a countdown and the animation.
    const bool atTable = step_ == Step::WaitTable || step_ == Step::WaitDeal || step_ == Step::PlayMatch ||
                         step_ == Step::WaitTourPlay || step_ == Step::LeaveTable || step_ == Step::AwayUntilKilled;
    // Steps at the table get at least 90 s: a stepTimeout of 30 becomes 90 there, and one of 120
    // stays 120. PlayMatch also restarts this clock with each move.
    if (now - stepStart_ > (atTable ? std::max(options_.stepTimeout, 90.0) : options_.stepTimeout)) {
        std::string where;
        if (auto* table = dynamic_cast<GameScene*>(showing()))
            where = " at table state " + std::to_string(table->getTableState()) + " with " +
                    std::to_string(table->getHandFan().size()) + " cards in the fan";
        fail("step \"" + std::string(stepName(static_cast<int>(step_))) + "\" timed out" + where);
        return Result::Failed;
    }
    // Seen every frame, not only when the next action may come, so the figure is exact.
    if (step_ == Step::WaitDeal && readyAt_ >= 0 && dealAt_ < 0) {
        auto* table = dynamic_cast<GameScene*>(showing());
        if (table && table->getTableState() == 4) {
            // Set once, as readyAt_ is, so the figure is that of the first deal.
            dealAt_ = now;
            say("the deal starts " + seconds(now - readyAt_) + " after the last ready");
        }
    }
    // Link changes are said as they happen, every frame, so a fault run can time the way back
    // even while the autoplay holds still.
    // A quick reconnection can lose and bring back the link between two frames (a loaded machine):
    // the pump's count of lost links says so where the link's state alone shows nothing.
    if (SFSRequest* requests = SFSRequest::getSingletonPtr()) {
        const int up = requests->IsConnected() ? 1 : 0;
        const SFSGEvent* pump = SFSGEvent::getSingletonPtr();
        const uint64_t lost = pump ? pump->linksLost() : 0;
        const bool lostMeanwhile = lost != linksLost_;
        // With linkUp_ at 1, the link up and the count gone from 2 to 3, both lines are said in
        // the same tick. A linkUp_ below 0 means no earlier state is known, and then neither is
        // said.
        if (linkUp_ == 1 && (!up || lostMeanwhile)) say("link lost");
        if (linkUp_ >= 0 && up && (linkUp_ == 0 || lostMeanwhile)) say("link back");
        // A question asked before the link went says nothing of the table after.
        if (!up || lostMeanwhile) *cards_ = {};
        linkUp_ = up;
        linksLost_ = lost;
    }
    // Each new moment of the match is said as it comes, so a fault run can aim at it.
    if (auto* table = dynamic_cast<GameScene*>(showing())) {
        const std::string moment = momentOf(table, matchesPlayed_);
        // An empty moment is passed over and moment_ stays, so a moment that comes back after a
        // gap without a name is not said twice.
        if (!moment.empty() && moment != moment_) {
            moment_ = moment;
            say("moment " + moment);
            // Sets lastAction_ ahead so that the gap test below ends the pause on time: at 10 s
            // with a pause of 3 s it becomes 12.6, and with the gap of 0.4 s the next action comes
            // at 13. The maximum keeps a longer wait that is already running.
            if (options_.momentPause > 0) lastAction_ = std::max(lastAction_, now + options_.momentPause - kActionGap);
        }
    }
    // What was done has not reached the game yet; the gap starts when it has.
    if (hands_->busy()) {
        lastAction_ = now;
        return Result::Running;
    }
    if (now - lastAction_ < kActionGap) return Result::Running;

    BaseScene* scene = showing();
    if (!scene) return Result::Running;
    const SceneTag tag = scene->getSceneTag();
    Utils& u = Utils::getSingleton();

    // Comes before the step, because a popup lies over the buttons the step would tap.
    if (dismissNotice(now)) {
        lastAction_ = now;
        return Result::Running;
    }
    if (step_ != Step::Finished && resumeElsewhere(static_cast<int>(tag), now)) return Result::Running;
    // Remembered so that a change of step is said once, after the switch.
    const Step before = step_;
    switch (step_) {
        case Step::WaitLogin:
            if (tag == SceneTag::Main) {
                // Play against the computer logs in by itself.
                say("logged in to the computer's server as " + u.getUserName());
                go(Step::WaitMain, now);
                break;
            }
            // The screen is ready once the configuration is loaded and no waiting sign is shown.
            if (tag != SceneTag::Login || !u.gameConfig.isLoaded() || scene->isWaitingShown()) break;
            if (settledSince_ < 0) settledSince_ = now;
            if (now - settledSince_ < kSettle) break;
            say("login screen: configuration loaded, connected to " + u.gameConfig.host);
            shotOnce("login", now);
            if (finishedAt(Goal::Login, now)) return Result::Done;
            {
                // A returning player finds the saved account filled in and just logs in.
                auto* name = dynamic_cast<EditBox*>(find("tfusername"));
                auto* password = dynamic_cast<EditBox*>(find("tfpassword"));
                if (name && password && !name->getText().empty() && !password->getText().empty()) {
                    // The saved name replaces the one made up at the start, so that later messages
                    // name the account really used.
                    account_ = name->getText();
                    say("the saved account " + account_ + " is filled in");
                    // On the restart route, a filled-in account is the sign of the second start.
                    // resumeRun_ then sends PressLogin to WaitResume and keeps routeStepAtTable
                    // from going away once more.
                    if (options_.route == Route::Restart && !resumeRun_) {
                        resumeRun_ = true;
                        say("started again after the game was killed: the way back to the table");
                    }
                    go(Step::PressLogin, now);
                } else {
                    go(Step::OpenRegister, now);
                }
            }
            break;
        case Step::OpenRegister:
            // Once, the back key closes the panel again, as a player having second thoughts.
            if (find("registernode")) {
                // backOut_ is 0 before the back key, 1 until the panel is seen closed, and 2 from
                // then on. At 2 the panel is opened again and filled in, and since the value
                // stays, a second account skips this detour.
                if (backOut_ == 1) {
                    fail("the back key left the register panel open");
                    return Result::Failed;
                }
                if (backOut_ == 0) {
                    say("back key on the register panel");
                    hands_->back();
                    backOut_ = 1;
                    lastAction_ = now;
                    break;
                }
                go(Step::TypeRegister, now);
            } else if (backOut_ == 1) {
                say("the register panel closed");
                backOut_ = 2;
            } else if (tapNamed("btnregister")) {
                say("tap Register");
                lastAction_ = now;
            }
            break;
        case Step::TypeRegister:
            // Stops at the first box that does not take its text, and the run fails there instead
            // of sending a form half filled.
            if (!typeInto("tfregusername", account_) || !typeInto("tfregpassword", password_) ||
                !typeInto("tfregretype", password_)) {
                fail("cannot type into the register panel");
                return Result::Failed;
            }
            say("register account " + account_);
            tapNamed("btnregsubmit");
            lastAction_ = now;
            go(Step::WaitRegistered, now);
            break;
        case Step::WaitRegistered: {
            auto* name = dynamic_cast<EditBox*>(find("tfusername"));
            // Success shows in the login panel, whose name field then holds the new account.
            // Otherwise the step runs into its time limit, and the last notice goes into the
            // failure text.
            if (name && name->getText() == account_ && !scene->isWaitingShown()) {
                say("registered; the login panel holds the new account");
                go(Step::PressLogin, now);
            }
            break;
        }
        case Step::PressLogin:
            if (tapNamed("btnlogin")) {
                say("tap Login as " + account_);
                lastAction_ = now;
                // A resumed run has to land at its table, not at the main menu.
                go(resumeRun_ ? Step::WaitResume : Step::WaitMain, now);
            }
            break;
        case Step::WaitMain:
            if (tag != SceneTag::Main) break;
            if (settledSince_ < 0) settledSince_ = now;
            if (now - settledSince_ < kSettle) break;
            say("main menu: " + std::string(find("popupdisplayname") ? "asked for a display name" : "ready"));
            // This popup has to be filled in before the menu can be used, so it comes before the
            // picture and the goal.
            if (find("popupdisplayname")) {
                go(Step::TypeDisplayName, now);
                break;
            }
            shotOnce("main", now);
            if (finishedAt(Goal::Main, now)) return Result::Done;
            // The tour of the popups needs the screenshot function, because it waits for each
            // picture to be recorded. With menuPopup_ above 0 it has begun before, and a return to
            // the menu does not start it again.
            go(options_.menuPopups && options_.screenshot && menuPopup_ == 0 ? Step::LookAtMenuPopups : Step::OpenGroup, now);
            break;
        case Step::TypeDisplayName: {
            Node* popup = find("popupdisplayname");
            if (!popup) break;
            if (!typeInto("tfdisplayname", displayName_)) {
                fail("cannot type the display name");
                return Result::Failed;
            }
            say("display name " + displayName_);
            // Looked up in this popup instead of the whole screen, since notices have a btnsubmit
            // as well.
            if (Node* submit = popup->getChildByName("btnsubmit")) tap(*hands_, submit);
            lastAction_ = now;
            go(Step::WaitDisplayName, now);
            break;
        }
        case Step::WaitDisplayName: {
            if (find("popupdisplayname") || scene->isWaitingShown()) break;
            auto* shown = dynamic_cast<Label*>(find("lbdisplayname"));
            say("display name set: " + std::string(shown ? shown->getString() : ""));
            if (settledSince_ < 0) settledSince_ = now;
            shotOnce("main", now);
            if (finishedAt(Goal::Main, now)) return Result::Done;
            go(options_.menuPopups && options_.screenshot && menuPopup_ == 0 ? Step::LookAtMenuPopups : Step::OpenGroup, now);
            break;
        }
        case Step::LookAtMenuPopups: {
            // The bar's entries and the header's: every popup a player can open from the menu.
            static const char* const kEntries[] = {"btnguide", "btncharge", "btnshop",     "btnevent", "btnnews",
                                                   "btnmail",  "btngiftcode", "btnavatar", "btnrank",  "btnsettings",
                                                   "btngold",  "btnloidai"};
            const auto& stack = scene->getPopupStack();
            // The waiting node sits on the same stack but is no popup to look at.
            const bool open = !stack.empty() && stack.back() != scene->getWaitingNode();
            // A menuPopupAt_ of 0 or more is the time when the current entry was tapped; the entry
            // is not finished until it is set back to -1.
            if (menuPopupAt_ >= 0) {
                // Skips the three letters "btn": btnshop gives popup-shop.
                const std::string shot = std::string("popup-") + (kEntries[menuPopup_] + 3);
                const bool taken = shotsTaken_.find("[" + shot + "]") != std::string::npos;
                if (open && !taken) {
                    // A moment for its answer from the server, then its picture, then back.
                    if (now - menuPopupAt_ < 1.5 || scene->isWaitingShown()) break;
                    shotOnce(shot, now);
                    hands_->back();
                    lastAction_ = now;
                    break;
                }
                if (open || (!taken && now - menuPopupAt_ < 3)) break;  // closing, or not open yet
                // Reached when the popup has closed after its picture, or when none has opened
                // within 3 s. Either way the next entry follows.
                menuPopupAt_ = -1;
                ++menuPopup_;
                break;
            }
            if (open) {
                hands_->back();  // something the last one left
                lastAction_ = now;
                break;
            }
            if (menuPopup_ >= std::size(kEntries)) {
                go(Step::OpenGroup, now);
                break;
            }
            Node* entry = find(kEntries[menuPopup_]);
            // Without payments the arena is a room group, not a popup: it would leave the menu.
            const bool leaves = std::string_view(kEntries[menuPopup_]) == "btnloidai" && !u.ispmE();
            if (!entry || !visibleChain(entry) || leaves) {
                ++menuPopup_;
                break;
            }
            say(std::string("open the menu's ") + (kEntries[menuPopup_] + 3));
            tap(*hands_, entry);
            menuPopupAt_ = now;
            lastAction_ = now;
            // Restarts the time limit, which thus applies to each entry and not to all twelve
            // together.
            stepStart_ = now;
            break;
        }
        case Step::OpenGroup:
            // The tournament route parts from the others here, after the main menu, and joins them
            // again in WaitTable.
            if (options_.route == Route::Tournament) {
                go(Step::OpenArena, now);
                break;
            }
            // The second account opens another room group than the first one's table.
            if (secondAccount_ ? tapNamed("btndinhlang") : tapNamed("btnnhatranh")) {
                say(secondAccount_ ? "tap the room group San Dinh" : "tap the room group Nha Tranh");
                lastAction_ = now;
                go(Step::WaitLobby, now);
            }
            break;
        case Step::WaitLobby:
            // The second account has chosen no table yet, so a table showing up here can only be
            // one it did not ask for.
            if (tag == SceneTag::Game && secondAccount_) {
                fail("the second account was seated at " + u.currentRoomName + ", a table it never chose");
                return Result::Failed;
            }
            if (tag == SceneTag::Lobby) {
                say("lobby of " + u.getCurrentZoneName());
                go(secondAccount_ ? Step::CheckSecondAccount : Step::WaitTables, now);
            }
            break;
        case Step::WaitTables: {
            const int tables = countVisible(find("scrolltable"), "table");
            const int seated = countVisible(find("scrolltable"), "seat");
            // No table counted means the list is not there yet. A missing scrolltable counts as 0
            // too.
            if (tables == 0 || scene->isWaitingShown()) break;
            if (settledSince_ < 0) settledSince_ = now;
            if (now - settledSince_ < kSettle) break;
            const int types = countVisible(find("scrollroomtype"), "roomtype");
            say("lobby shows " + std::to_string(types) + " room types and " + std::to_string(tables) +
                " tables with " + std::to_string(seated) + " seated players");
            shotOnce("lobby", now);
            // The goals beyond the lobby sit down now. For the lobby goal the run looks at one
            // more room type, if there is one, and ends.
            if (options_.until == Goal::Seated || options_.until == Goal::Table || options_.until == Goal::Settlement) {
                go(Step::JoinTable, now);
                break;
            }
            // Then the next room type, as a player looking around would.
            if (types > 1 && tapNamed("roomtype1")) {
                say("tap the second room type");
                lastAction_ = now;
                go(Step::WaitRoomType, now);
                break;
            }
            go(Step::Finished, now);
            return Result::Done;
        }
        case Step::WaitRoomType: {
            if (scene->isWaitingShown()) break;
            if (settledSince_ < 0) settledSince_ = now;
            if (now - settledSince_ < kSettle) break;
            say("room type 2 shows " + std::to_string(countVisible(find("scrolltable"), "table")) + " tables");
            go(Step::Finished, now);
            return Result::Done;
        }
        case Step::JoinTable:
            if (tapNamed("table1")) {
                say("tap table 1");
                lastAction_ = now;
                go(Step::WaitTable, now);
            }
            break;
        case Step::WaitTable: {
            auto* table = dynamic_cast<GameScene*>(scene);
            // Back in the lobby after a lost link, the seat given to someone else: sit again.
            if (!table && scene->getSceneTag() == SceneTag::Lobby && now - lastAction_ > 5) {
                say("back in the lobby without a seat: choosing a table again");
                go(Step::WaitTables, now);
                break;
            }
            // A negative seat means the player is not placed yet.
            if (!table || table->getMySeat() < 0) break;
            int seats = 0;
            // All four places must be visible before the wait for the deal begins.
            for (int s = 0; s < 4; ++s) seats += table->getSeat(s)->isVisible() ? 1 : 0;
            if (seats < 4) break;
            say("table " + u.currentRoomName + " shows 4 seats, mine is seat " + std::to_string(table->getMySeat()));
            if (finishedAt(Goal::Seated, now)) return Result::Done;
            dealMoves_ = 0;
            go(Step::WaitDeal, now);
            break;
        }
        case Step::WaitDeal: {
            auto* table = dynamic_cast<GameScene*>(scene);
            if (!table) break;
            // The bots sit ready; the player's own ready is the last one.
            if (readyAt_ < 0 && tapNamed("btnready")) {
                readyAt_ = now;
                say("tap Ready");
                lastAction_ = now;
                break;
            }
            // Before the turn, because a move would change the cards being compared.
            if (checkingCards(table, now)) break;
            // Turns are played in this step too: the piles are chosen before the hand opens, and
            // the player may be to move before the fan has settled.
            const std::string did = playTableTurn(table, hands_);
            if (!did.empty()) {
                played(did, now);
                // Choosing a pile comes before there is a hand, so it is not counted. Six other
                // moves are taken below as proof that play is well under way.
                if (did.rfind("choose pile", 0) != 0) ++dealMoves_;
                break;
            }
            // A table rebuilt after a lost link may come back in the middle of the match, with
            // cards already taken, or at its end (a later match's wait sees the last verdict).
            if ((table->getTableState() == 9 && matchesPlayed_ == 0) ||
                (table->getTableState() == 7 && dealMoves_ >= 6)) {
                say("the match is under way with " + std::to_string(table->getHandFan().size()) + " cards in hand");
                shotOnce("table", now);  // the table's picture whichever way the deal was passed
                go(Step::PlayMatch, now);
                break;
            }
            // Ready at once: a table where everyone is ready starts without its countdown.
            if (table->isWaiting() && tapNamed("btnready")) {
                say("ready");
                lastAction_ = now;
                break;
            }
            // A match can end before its fan has settled (a quick win of a bot): it is still one
            // of the matches played.
            reportDealWait(table, now);
            const int state = table->getTableState();
            // At the start of a later match the table may still show the last verdict. An end in
            // state 8 or 9 therefore counts only once state 7 has been seen since the last
            // settlement.
            if (state == 7) dealSeen_ = true;
            if (dealSeen_ && (state == 8 || state == 9)) {
                go(Step::PlayMatch, now);
                break;
            }
            // The fan may already be smaller than dealt: the player can take before it settles.
            if (state != 7 || table->getHandFan().empty()) break;
            if (settledSince_ < 0) settledSince_ = now;
            if (now - settledSince_ < 2.5) break;  // the fan opens card by card
            // The time given runs to settledSince_, when the open hand was first seen, so the 2.5
            // s of waiting are not part of it.
            say("dealt " + std::to_string(table->getHandFan().size()) + " cards" +
                (readyAt_ >= 0 ? ", in hand " + seconds(settledSince_ - readyAt_) + " after the last ready" : ""));
            shotOnce("table", now);
            if (finishedAt(Goal::Table, now)) return Result::Done;
            go(Step::PlayMatch, now);
            break;
        }
        case Step::PlayMatch: {
            auto* table = dynamic_cast<GameScene*>(scene);
            if (!table) break;
            // State 9 is the verdict. The match is counted and summed up here, before deciding
            // whether to leave, play on or finish.
            if (table->getTableState() == 9) {
                ++matchesPlayed_;
                dealSeen_ = false;
                say("settlement: the match is over");
                say("match " + std::to_string(matchesPlayed_) + " moves: " + movesSummary(matchMoves_));
                matchMoves_.clear();
                shotOnce("settlement", now);
                // The first account leaves after this match, whatever number of matches was asked
                // for.
                if (options_.route == Route::SwitchAccount && !secondAccount_) {
                    go(Step::LeaveTable, now);
                    break;
                }
                // matchesPlayed_ is at least 1 by now, so WaitDeal does not take the verdict still
                // on the table for a match it came into late.
                if (matchesPlayed_ < options_.matches) {
                    dealMoves_ = 0;
                    go(Step::WaitDeal, now);
                    break;
                }
                if (options_.matches > 1)
                    say("all " + std::to_string(matchesPlayed_) + " matches moves: " + movesSummary(allMoves_));
                go(Step::Finished, now);
                return Result::Done;
            }
            // The order matters: the cards are compared before anything changes them, then the
            // route may press a key, and the turn is played last.
            if (checkingCards(table, now)) break;
            if (routeStepAtTable(table, now)) break;
            const std::string did = playTableTurn(table, hands_);
            if (!did.empty()) {
                played(did, now);
                stepStart_ = now;  // a match lasts as long as the players keep moving
            }
            break;
        }
        case Step::OpenArena: {
            if (tag != SceneTag::Main || scene->isWaitingShown()) break;
            if (settledSince_ < 0) settledSince_ = now;
            if (now - settledSince_ < kSettle) break;
            auto* countdown = dynamic_cast<Label*>(find("lbtourtime"));
            say(std::string("the arena ") +
                (countdown ? "counts down the registration: " + countdown->getString() : "shows no countdown"));
            if (tapNamed("btnloidai")) {
                say("tap the arena");
                lastAction_ = now;
                go(Step::RegisterTour, now);
            }
            break;
        }
        case Step::RegisterTour: {
            if (!find("popuptour")) break;
            auto* reg = dynamic_cast<Button*>(find("btnregister"));
            // While registration cannot be pressed the step keeps waiting. A join button here is a
            // failure, since this run has not registered yet.
            if (!reg || !reg->isEnabled()) {
                if (find("btnjoin")) {
                    fail("the panel shows the join button to a player who never registered");
                    return Result::Failed;
                }
                break;
            }
            if (settledSince_ < 0) settledSince_ = now;
            if (now - settledSince_ < kSettle) break;
            shotOnce("tour-registration", now);
            say("the tournament panel offers registration; tap Register");
            tap(*hands_, reg);
            lastAction_ = now;
            go(Step::WaitTourRegistered, now);
            break;
        }
        case Step::WaitTourRegistered: {
            // The join button appearing is the sign that the registration went through; it need
            // not be enabled yet.
            if (scene->isWaitingShown() || !find("btnjoin")) break;
            if (settledSince_ < 0) settledSince_ = now;
            if (now - settledSince_ < kSettle) break;
            char line[96];
            std::snprintf(line, sizeof line, "registered: gold %.0f, the join button waits for the start",
                          u.getUserDataMe().gold);
            say(line);
            shotOnce("tour-registered", now);
            go(Step::WaitTourPlay, now);
            break;
        }
        case Step::WaitTourPlay: {
            auto* join = dynamic_cast<Button*>(find("btnjoin"));
            // The button becomes enabled when the tournament starts, so until then the step waits.
            if (!join || !join->isEnabled() || scene->isWaitingShown()) break;
            shotOnce("tour-play", now);
            say("the tournament has started; tap Join");
            tap(*hands_, join);
            lastAction_ = now;
            go(Step::WaitTable, now);
            break;
        }
        // Nothing to do but wait for the process to be ended from outside. If that does not
        // happen, the step's time limit fails the run.
        case Step::AwayUntilKilled:
            break;
        case Step::WaitResume: {
            // After a restart the login has to lead straight to the table, so the main menu is a
            // failure at once.
            if (tag == SceneTag::Main) {
                fail("the main menu opened instead of the match's table");
                return Result::Failed;
            }
            auto* table = dynamic_cast<GameScene*>(scene);
            // A table still reconnecting, or one without a seat for the player, is not back yet.
            if (!table || table->getMySeat() < 0 || table->isReconnecting()) break;
            say("back at the table " + u.currentRoomName + " without passing the main menu");
            shotOnce("table-back", now);
            go(Step::Finished, now);
            return Result::Done;
        }
        case Step::AwayBriefly:
            // The same function is called to go away and, at least 2 s later, to come back.
            if (now - stepStart_ < 2 || !options_.pressHome) break;
            options_.pressHome();
            say("back from the home key");
            lastAction_ = now;
            go(Step::PlayMatch, now);
            break;
        case Step::LeaveTable: {
            if (tag == SceneTag::Lobby) {
                say("the first account left the table for the lobby");
                go(Step::LeaveLobby, now);
                break;
            }
            auto* table = dynamic_cast<GameScene*>(scene);
            // Asked during the match, the table leaves once it is over; a waiting table leaves at once.
            if (table && table->isWaiting() && (!leaveAsked_ || now - lastAction_ > 5)) {
                leaveAsked_ = true;
                hands_->back();
                say("back key at the waiting table");
                lastAction_ = now;
            }
            break;
        }
        case Step::LeaveLobby:
            if (tag == SceneTag::Main) {
                say("main menu; the back key logs out");
                go(Step::LogOut, now);
                break;
            }
            if (tag != SceneTag::Lobby || scene->isWaitingShown()) break;
            if (settledSince_ < 0) settledSince_ = now;
            // At least 3 s lie between two presses, so that one still being carried out is not
            // followed by another.
            if (now - settledSince_ < kSettle || now - lastAction_ < 3) break;
            hands_->back();
            say("back key in the lobby");
            lastAction_ = now;
            break;
        case Step::LogOut:
            if (tag == SceneTag::Login) {
                if (!u.gameConfig.isLoaded() || scene->isWaitingShown()) break;
                if (settledSince_ < 0) settledSince_ = now;
                if (now - settledSince_ < kSettle) break;
                // Kept before account_ is replaced, for the closing message. The new suffix gives
                // names that start with vq and Hai, so the two accounts are easy to tell apart in
                // the output.
                firstAccount_ = account_;
                const std::string suffix = freshSuffix();
                account_ = "vq" + suffix;
                password_ = "pw" + suffix;
                displayName_ = "Hai" + suffix.substr(0, 7);
                secondAccount_ = true;
                say("logged out of " + firstAccount_ + "; a second account on the same device: " + account_);
                // Goes straight to registration, because WaitLogin would log in again with the
                // first account if its name and password are still filled in.
                go(Step::OpenRegister, now);
                break;
            }
            if (tag != SceneTag::Main || scene->isWaitingShown()) break;
            if (settledSince_ < 0) settledSince_ = now;
            if (now - settledSince_ < kSettle || now - lastAction_ < 3) break;
            hands_->back();
            say("back key on the main menu, and yes to logging out");
            // The back key brings up a question, and dismissNotice would decline it without this.
            confirmNextQuestion_ = true;
            lastAction_ = now;
            break;
        case Step::CheckSecondAccount: {
            if (tag == SceneTag::Game) {
                fail("the second account was seated at " + u.currentRoomName + ", a table it never chose");
                return Result::Failed;
            }
            // Five seconds in the lobby give a seat left over from the first account time to show
            // itself; the test above runs during that time as well.
            if (now - stepStart_ < 5) break;
            if (u.getUserDataMe().userName != account_) {
                fail("the lobby shows " + u.getUserDataMe().userName + ", not the second account");
                return Result::Failed;
            }
            // Both belong to the hub, which lives on across the logout, so they must be empty for
            // the new account.
            if (!u.pendingPurchases.empty() || !u.tableReconnect.roomName.empty()) {
                fail("the first account's purchases or table followed the second account");
                return Result::Failed;
            }
            say("the second account " + account_ + " stays in the lobby of " + u.getCurrentZoneName() +
                " at no table; nothing of " + firstAccount_ + " followed");
            go(Step::Finished, now);
            return Result::Done;
        }
        case Step::Finished:
            return Result::Done;
    }
    if (step_ != before && step_ != Step::Finished) say("step: " + std::string(stepName(static_cast<int>(step_))));
    return Result::Running;
}

// ---- At the table --------------------------------------------------------------------------------------

namespace {

// The kinds of move, in the order the summaries list them, with the start of their descriptions.
constexpr std::pair<const char*, const char*> kMoveKinds[] = {
    {"take", "take "},       {"chíu", "chíu"},           {"discard back", "discard back "},
    {"discard", "discard "}, {"draw", "draw from"},       {"pass", "pass"},
    {"win", "claim the win"}, {"declare", "declare the crests"},
};

}  // namespace

// Names the moment of the match from the table's state and from what is visible. An empty text
// means there is no moment to report, as for a watcher. The const_cast is there because
// findVisible takes a plain Node; the table is only read.
std::string Autoplay::momentOf(const GameScene* table, int matchesPlayed) {
    if (!table || table->isWatching()) return "";
    auto visible = [table](const char* name) { return findVisible(const_cast<GameScene*>(table), name) != nullptr; };
    switch (table->getTableState()) {
        // The same two states come before the first match and between matches; the count of
        // matches played tells them apart.
        case 1:
        case 2: return matchesPlayed > 0 ? "settlement" : "waiting";
        case 3:
        case 4: return "deal";
        case 5:
        case 6:
        case 0:
            // A negative stilt pile means none is chosen yet. After that the name depends on the
            // player's part: chooser, first to play, or neither.
            if (table->getStiltPile() < 0) return "stilt-choice";
            if (table->isChooser()) return "host-pile-as-chooser";
            return table->isFirstToPlay() ? "host-pile-as-host" : "host-pile-as-neither";
        case 7: {
            // Offers are tested before the timer, and a win before a chíu, so that an offer is not
            // reported as a plain turn.
            if (visible("btnwin")) return "win-offer";
            if (visible("btnpenet")) return "chiu-offer";
            const auto* timer = table->getTurnTimer();
            if (!timer->isVisible()) return "";
            // Tag 0 on the timer stands for the player's own seat.
            return timer->getTag() == 0 ? "own-turn" : "others-turn";
        }
        // The crest panel is visible to the one who declares, which marks the winner.
        case 8: return table->getCrestPanel()->isVisible() ? "declaration-as-winner" : "declaration-as-loser";
        case 9: return "verdict";
        default: return "";
    }
}

// The first matching start wins, so "discard back " must stand before "discard " in the table:
// "discard back 12" begins with both. Raising a card or choosing a pile has no kind and gives an
// empty text.
std::string Autoplay::moveKind(const std::string& did) {
    for (const auto& [kind, start] : kMoveKinds)
        if (did.rfind(start, 0) == 0) return kind;
    return "";
}

// Goes through the table of kinds and not through the counts, so the order is fixed and a kind
// never played shows as 0, as in "take 2, chíu 0, discard back 1".
std::string Autoplay::movesSummary(const std::map<std::string, int>& counts) {
    std::string out;
    for (const auto& [kind, start] : kMoveKinds) {
        const auto it = counts.find(kind);
        if (!out.empty()) out += ", ";
        out += std::string(kind) + " " + std::to_string(it == counts.end() ? 0 : it->second);
    }
    return out;
}

// Each action is said and starts the gap, but only those with a kind enter the counts. movedAt_
// makes checkingCards wait a second before it asks about the new cards.
void Autoplay::played(const std::string& did, double now) {
    say(did);
    lastAction_ = now;
    movedAt_ = now;
    const std::string kind = moveKind(did);
    if (kind.empty()) return;
    ++matchMoves_[kind];
    ++allMoves_[kind];
}

// Writes the visible cards as one text, such as "hand:3,12 | A row:5 taken:7,7". Cards are sorted
// by number and players by name, so that the text depends on what lies on the table and not on the
// order of the sprites; checkingCards compares it with the server's.
std::string Autoplay::shownCards(GameScene* table) {
    auto list = [](std::vector<int> cards) {
        std::sort(cards.begin(), cards.end());
        std::string out;
        for (int c : cards) {
            if (!out.empty()) out += ',';
            out += std::to_string(c);
        }
        return out;
    };
    // A card sprite's name holds its number.
    auto number = [](const Node* n) { return std::atoi(n->getName().c_str()); };
    std::vector<int> hand;
    // The remainder drops the group code: a card named 2034 is listed as 34.
    for (const Sprite* s : table->getHandFan()) hand.push_back(number(s) % 1000);  // the group code above
    std::map<std::string, std::string> players;  // sorted by name
    for (int r = 0; r < 4; ++r) {
        const UserNode* seat = table->getSeat(r);
        if (!seat->isVisible()) continue;
        const auto& all = table->getPlayers();
        // Seats and players are matched by their id. A hidden seat, or one with no player to it,
        // is left out of the text.
        const auto p = std::find_if(all.begin(), all.end(), [&](const auto& q) { return q.sfsId == seat->getSfsId(); });
        if (p == all.end()) continue;
        std::vector<int> row, taken;
        for (const Sprite* s : table->getCardPool()) {
            if (!s->isVisible()) continue;
            // Each seat has two tags, an even step for its row and the next one for the cards
            // taken: seat 2 uses the base plus 4 and plus 5.
            if (s->getTag() == GameScene::kRowTagBase + 2 * r) row.push_back(number(s));
            if (s->getTag() == GameScene::kRowTagBase + 2 * r + 1) taken.push_back(number(s));
        }
        players[p->userName] = "row:" + list(row) + " taken:" + list(taken);
    }
    std::string out = "hand:" + list(hand);
    for (const auto& [name, cards] : players) out += " | " + name + " " + cards;
    return out;
}


// Makes at most one tap and returns what it was, or an empty text when there is nothing to do.
// Longer moves take several calls: a discard first raises a card, and a later call, finding it
// raised, presses the button. In state 7 the order is win, chíu, discard, take, draw, pass.
std::string Autoplay::playTableTurn(GameScene* table, Hands* handsOrNull) {
    Hands& hands = handsOrNull ? *handsOrNull : dispatcherHands();
    if (!table || table->isWaitingShown()) return "";
    // An open popup other than the waiting node lies over the table, so no move is made.
    for (Node* popup : table->getPopupStack())
        if (popup->isVisible() && popup != table->getWaitingNode()) return "";
    const int state = table->getTableState();

    // The chooser picks the first pile for the stilt, then the next one for the host.
    if (table->isChooser() && (state == 5 || state == 6)) {
        for (int p = 0; p < 5; ++p) {
            Node* pile = table->getPile(p);
            if (!pile->isVisible() || p == table->getStiltPile()) continue;
            // The stilt is chosen but the table has not moved on to state 6 yet; a second tap now
            // would pick another pile.
            if (state == 5 && table->getStiltPile() >= 0) return "";
            // In state 6, with pile 0 as the stilt, the first one left is pile 1, which the text
            // calls pile 2.
            hands.choosePile(table, p);
            return state == 5 ? "choose pile " + std::to_string(p + 1) + " as the stilt"
                              : "choose pile " + std::to_string(p + 1) + " for the host";
        }
        return "";
    }
    // The winner declares: nothing is chosen, the server judges the hand.
    if (state == 8) {
        if (Node* declare = findVisible(table, "btnxuong")) {
            tap(hands, declare);
            return "declare the crests";
        }
        return "";
    }
    if (state != 7) return "";

    auto shown = [table](const std::string& name) { return findVisible(table, name); };
    if (Node* win = shown("btnwin")) {
        tap(hands, win);
        return "claim the win";
    }
    if (Node* penet = shown("btnpenet")) {
        tap(hands, penet);
        return "chíu";
    }
    for (const char* name : {"btnbash", "btnbashback"}) {
        Node* button = shown(name);
        if (!button) continue;
        const auto& fan = table->getHandFan();
        if (fan.empty()) return "";
        // No card is raised yet, so this call raises one and leaves the button for a later call.
        if (table->getSelectedIndex() < 0) {
            // A single card goes first; without one, the last card of the fan.
            std::size_t pick = fan.size() - 1;
            // Names shorter than four characters have no group code: 34 is a single card, 2034 is
            // part of a group.
            for (std::size_t i = 0; i < fan.size(); ++i)
                if (fan[i]->getName().size() < 4) {
                    pick = i;
                    break;
                }
            hands.raiseCard(table, static_cast<int>(pick));
            return "raise card " + fan[pick]->getName();
        }
        // Read before the tap, which may change the fan and the selection.
        const std::string card = fan[table->getSelectedIndex()]->getName();
        tap(hands, button);
        return std::string(name == std::string("btnbash") ? "discard " : "discard back ") + card;
    }
    // A single matching the card on the table makes a pair: take it.
    if (Node* take = shown("btnhold")) {
        const auto& fan = table->getHandFan();
        Sprite* open = table->getCurrentTableCard();
        for (std::size_t i = 0; open && i < fan.size(); ++i) {
            // Whole names are compared, so a card whose name carries a group code does not match a
            // plain card on the table.
            if (fan[i]->getName() != open->getName()) continue;
            if (table->getSelectedIndex() != static_cast<int>(i)) {
                if (table->getSelectedIndex() >= 0) break;  // lower the other card first: no guessing
                hands.raiseCard(table, static_cast<int>(i));
                return "raise card " + fan[i]->getName();
            }
            tap(hands, take);
            return "take " + open->getName();
        }
    }
    // Reached when no card on the table was worth taking. Drawing is preferred, and passing is
    // what remains when there is nothing to draw.
    if (Node* draw = shown("btnpick")) {
        tap(hands, draw);
        return "draw from the stilt";
    }
    if (Node* pass = shown("btnforward")) {
        tap(hands, pass);
        return "pass";
    }
    return "";
}

// ---- Routes ----------------------------------------------------------------------------------------------

// The routes' moves at the table, before the turn is played; true when one was made.
bool Autoplay::routeStepAtTable(GameScene* table, double now) {
    // Without a home key function there is no route to follow. The others make sure that the key
    // is pressed over an open hand in a running match and not while the table is being rebuilt.
    if (table->getTableState() != 7 || table->getHandFan().empty() || table->isReconnecting() ||
        table->isResyncing() || !options_.pressHome)
        return false;
    Utils& u = Utils::getSingleton();
    // Once per run: after the restart resumeRun_ is set and this branch is passed over.
    if (options_.route == Route::Restart && !resumeRun_) {
        options_.pressHome();
        say("home key at the table " + u.currentRoomName + "; the game may now be killed");
        go(Step::AwayUntilKilled, now);
        return true;
    }
    if (options_.route != Route::SwitchAccount || secondAccount_) return false;
    // The first visit sends the game away once; AwayBriefly brings it back and returns to
    // PlayMatch, which calls this method again for the next move of the route.
    if (!wentAway_) {
        wentAway_ = true;
        options_.pressHome();
        say("home key at the table " + u.currentRoomName);
        lastAction_ = now;
        go(Step::AwayBriefly, now);
        return true;
    }
    // Waits until the events that came during the absence are handed over, so that the key meets
    // the table as it is now. LeaveTable follows at the settlement.
    if (!leaveAsked_ && eventsHandedOver()) {
        leaveAsked_ = true;
        hands_->back();
        say("back key: leave the table when the match ends");
        lastAction_ = now;
        return true;
    }
    // Nothing left for the route to do, so the caller plays the turn.
    return false;
}
