#pragma once
// Plays the game the way a person would: looks at the showing screen, taps its buttons and types
// into its boxes. Registers a fresh account (or logs in with the saved one), names the player,
// opens a room group, looks at the lobby's tables and picks another room type, or sits at a table,
// waits for the deal and plays its own turns to the settlement. Each step is printed as it happens.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/engine/Types.h"

namespace velmora::engine {
class EditBox;
class Node;
}
class GameScene;

class Autoplay {
public:
    enum class Goal { Login, Main, Lobby, Seated, Table, Settlement };
    // The way into a match: a room group's table, the tournament from the main menu, back after a
    // restart, or a second account on the same device after the first logged out.
    enum class Route { Play, Tournament, Restart, SwitchAccount };
    enum class Result { Running, Done, Failed };

    // How the autoplay's finger and keys reach the game: by default straight into the engine's
    // event dispatcher; a run in a real window hands them to a driver that sends X input.
    class Hands {
    public:
        virtual ~Hands() = default;
        virtual void tap(velmora::engine::Vec2 world);
        // Presses a button, box or row; by default a tap at its centre.
        virtual void press(velmora::engine::Node* node);
        // Raises (or lowers) the fan card at index, and chooses pile p (0..4); by default a tap on it.
        virtual void raiseCard(GameScene* table, int index);
        virtual void choosePile(GameScene* table, int pile);
        // Focuses the box, clears it, types the text and presses Return; false when that failed.
        virtual bool type(velmora::engine::EditBox* box, const std::string& text);
        virtual void back();
        // Something done is still on its way to the game: the autoplay looks again later.
        virtual bool busy() const { return false; }
    };

    struct Options {
        Goal until = Goal::Lobby;
        Route route = Route::Play;
        // Presses the home key (again: back from the background); none: the route cannot use it.
        std::function<void()> pressHome;
        double timeout = 90;          // seconds for the whole play
        double stepTimeout = 30;      // seconds for one step
        std::string account;          // empty: a fresh one
        int matches = 1;              // matches played when the goal is the settlement
        std::string password;         // empty: one made up with the account
        // Called once a screen has settled, with a short name ("login", "main", "lobby").
        std::function<void(const std::string&)> screenshot;
        Hands* hands = nullptr;       // not owned; null: the dispatcher's
        // The server's answer for the cards of the player's match ("/soak/table" of a server
        // with soak hooks); when set, every own turn first compares the table with it.
        std::string cardsCheckUrl;
        // Seconds the autoplay holds still after it says a new moment of the match, so that a
        // fault run can put its fault into that very moment.
        double momentPause = 0;
        // At the main menu, opens each of its popups once for a picture (with screenshot set).
        bool menuPopups = false;
    };

    explicit Autoplay(Options options);

    // One look at the screen per frame; now is the wall clock in seconds.
    Result tick(double now);
    const std::string& failure() const { return failure_; }
    // Prints what a check after the play compares with the server: the balances, the link, the screen.
    void report() const;
    static bool goalFromName(const std::string& name, Goal* goal);
    static bool routeFromName(const std::string& name, Route* route);
    // One look at the table: chooses a pile, raises a card, or presses the button that plays it.
    // Takes a pair when it can, answers every chíu and claims every win; otherwise draws, and
    // passes when it may. Says what it did, or "".
    static std::string playTableTurn(GameScene* table, Hands* hands = nullptr);
    // The kind of move a description of playTableTurn names ("take", "discard back", ...), or ""
    // for a step that plays nothing (raising a card, choosing a pile).
    static std::string moveKind(const std::string& did);
    // "take 2, chíu 0, ...": every kind in a fixed order with its count.
    static std::string movesSummary(const std::map<std::string, int>& counts);
    // The cards the table shows: "hand:1,3,3 | NAME row:4,7 taken:5,5 | ...", every list sorted,
    // the players sorted by name; the same form the server's soak hook answers.
    static std::string shownCards(GameScene* table);
    // Where the player is in the match, as the fault runs name it ("own-turn", "host-pile-as-host",
    // ...); "" for a passing state. matchesPlayed tells the settlement from the first wait.
    static std::string momentOf(const GameScene* table, int matchesPlayed);

private:
    enum class Step {
        WaitLogin,
        OpenRegister,
        TypeRegister,
        WaitRegistered,
        PressLogin,
        WaitMain,
        TypeDisplayName,
        WaitDisplayName,
        OpenGroup,
        WaitLobby,
        WaitTables,
        WaitRoomType,
        JoinTable,
        WaitTable,
        WaitDeal,
        PlayMatch,
        // The tournament route.
        OpenArena,
        RegisterTour,
        WaitTourRegistered,
        WaitTourPlay,
        // The restart route: away with the home key until the game is killed, then back.
        AwayUntilKilled,
        WaitResume,
        // The switch-account route.
        AwayBriefly,
        LeaveTable,
        LeaveLobby,
        LogOut,
        CheckSecondAccount,
        // Each popup of the main menu opened once for its picture, then closed.
        LookAtMenuPopups,
        Finished
    };

    void say(const std::string& text) const;
    void reportDealWait(const GameScene* table, double now);
    void go(Step next, double now);
    // At the goal the run is finished; true then.
    bool finishedAt(Goal goal, double now);
    bool fail(const std::string& why);
    bool tapNamed(const std::string& name);
    bool typeInto(const std::string& name, const std::string& text);
    // Closes a notice that stands in the way; true when one was closed.
    bool dismissNotice(double now);
    void shotOnce(const std::string& screen, double now);
    // Says what the table turn did and counts it among the match's moves.
    void played(const std::string& did, double now);
    // Holds the turn while the table is compared with the server's cards; true while it waits.
    bool checkingCards(GameScene* table, double now);
    bool routeStepAtTable(GameScene* table, double now);
    // After a fault the game may show another screen than the step waits on: go on from there.
    bool resumeElsewhere(int tag, double now);

    Options options_;
    Hands* hands_;
    Step step_ = Step::WaitLogin;
    double start_ = -1;
    double stepStart_ = 0;
    double lastAction_ = 0;
    double settledSince_ = -1;
    std::string lastDealWait_;
    double lastDealWaitAt_ = 0;
    double readyAt_ = -1;  // the player's ready, the last at a table of bots
    double dealAt_ = -1;
    std::string account_;
    std::string password_;
    std::string displayName_;
    std::string failure_;
    std::string lastNotice_;
    const velmora::engine::Node* noticeShown_ = nullptr;  // compared only, never followed
    double noticeSince_ = 0;
    int dealMoves_ = 0;  // moves of the match made while the deal was awaited
    std::string shotsTaken_;
    std::size_t menuPopup_ = 0;  // the next of the main menu's popups to look at
    double menuPopupAt_ = -1;    // when it was opened; -1 before
    std::map<std::string, int> matchMoves_;
    std::map<std::string, int> allMoves_;
    int matchesPlayed_ = 0;
    bool dealSeen_ = false;  // the current match has reached its play
    double elsewhereSince_ = -1;
    std::string moment_;  // the last moment said
    int linkUp_ = -1;  // what the last look saw of the game server link; -1 before the first
    uint64_t linksLost_ = 0;  // the pump's count of lost links at the last look
    struct CardsCheck {
        bool pending = false;
        bool answered = false;
        long code = 0;
        std::string answer;  // the server's, once answered
        std::string shown;   // the table's when asked
        double since = -1;   // the first ask for this picture
        double askedAt = 0;
        unsigned serial = 0;  // the question an answer belongs to
    };
    // Shared with the request in flight, whose answer is dropped once the autoplay is gone.
    std::shared_ptr<CardsCheck> cards_ = std::make_shared<CardsCheck>();
    std::string cardsCompared_;  // the last picture compared (or given up on)
    unsigned cardsAsked_ = 0;
    double movedAt_ = -1;  // the player's last move on the table
    int backOut_ = 0;  // the register panel: 1 once the back key was pressed on it, 2 once it closed
    // Routes.
    bool resumeRun_ = false;     // restart: this run started with the saved account, to come back
    bool wentAway_ = false;      // switch-account: the home key was pressed during the first match
    bool leaveAsked_ = false;    // switch-account: the back key asked to leave the table
    bool secondAccount_ = false; // switch-account: the first account has logged out
    bool confirmNextQuestion_ = false;  // the next question is the step's own: answer yes
    std::string firstAccount_;
};
