#pragma once
// The card table: the player's fan of cards, the four seats, the deal and the choice of the
// stilt and the host, the player's actions and the table events of every player. The server
// judges every move; the table draws what the records say and resyncs when they disagree.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "frame/BaseScene.h"
#include "net/MatchRecord.h"
#include "net/TableRecords.h"
#include "platform/engine/Button.h"
#include "platform/engine/CheckBox.h"
#include "platform/engine/EditBox.h"
#include "platform/engine/Label.h"
#include "platform/engine/ProgressTimer.h"
#include "platform/engine/Sprite.h"
#include "table/UserNode.h"

class GameScene : public BaseScene {
public:
    using Sprite = velmora::engine::Sprite;
    using Vec2 = velmora::engine::Vec2;

    // One card of the fan: its id and the code of the group it belongs to.
    struct FanEntry {
        int card = 0;
        int code = 0;
        bool operator==(const FanEntry&) const = default;
    };

    static constexpr int kFanTag = 100;
    static constexpr int kRowTagBase = 200;
    static constexpr float kFlyTime = 0.35f;
    static constexpr int kMoveActionTag = 7100;
    static constexpr float kTableCardScale = 0.85f;
    static constexpr float kDrawnCardScale = 0.9f;
    static const Vec2 kSeatPositions[4];
    // The fan is held like a hand of long cards: a flat arc turning about a point far below the
    // table, to the right of the own avatar, each card showing the rank and suit in its corner.
    static const Vec2 kFanPivot;
    static const Vec2 kOwnDiscardOrigin;
    // The start countdown beside the ready button, below the verdict; the declaration's countdown
    // between the crest panel and the winner's cards.
    static const Vec2 kReadyCountdownPlace;
    static const Vec2 kCrestCountdownPlace;
    static const Vec2 kPlayedForYouPlace;  // the notice that the server played a turn that ran out
    static const Vec2 kMoneyChangeOffsets[4];
    // "Sẵn sàng" and "Chọn cái" of each seat (they never show together).
    static const Vec2 kMarkerPlaces[4];
    static constexpr float kFanRadius = 800;  // from the pivot to the cards' lower edge
    static constexpr float kFanStep = 1.7f;   // degrees between neighbours
    static constexpr float kFanScale = 1.2f;
    static constexpr float kFanRaise = 40;    // how far a raised card comes out of the fan
    static constexpr float kRowLineDrop = 34; // a long discard row's second line, below the first
    static const Vec2 kPileOffsets[5];
    static const Vec2 kPileDestinations[4];

    // ---- Card arithmetic ------------------------------------------------------------------------
    // Magnitude of a card byte read unsigned: 101..255 stand for 256 minus the value.
    static int cardMagnitude(int card);
    // Picture number: ten times the rank plus the suit; magnitude 0 gives 0.
    static int getCardName(uint8_t card);
    static std::string cardFrameName(int card);
    static int handCardCount(const CardHandData& hand);
    // The hand as the fan shows it, left to right.
    static std::vector<FanEntry> displayOrder(const CardHandData& hand);
    // Rotation of card i of a fan of n.
    static float fanAngle(int n, int i);
    // A point on the fan's cards at angle degrees, where a touch picks the card lying there.
    static Vec2 fanTouchPoint(float angle);
    // The anchor of a fan card at rest and raised (it depends on the card picture's height).
    static Vec2 fanAnchor(const Sprite* card, bool raised = false);

    // ---- Lifecycle ------------------------------------------------------------------------------------
    void onInit() override;
    void registerEventListenner() override;
    void unregisterEventListenner() override;
    bool onTouchBegan(velmora::engine::Touch* touch, velmora::engine::Event* event) override;

    // ---- Cards and the fan ------------------------------------------------------------------------------
    Sprite* getCardSprite(int card);
    void getCardSpriteToHand(int card, int groupCode, int order);
    void showMyCards(bool animate);
    void syncHandCard(const CardHandData& hand);
    void updateCardHand(const CardHandData& hand);
    // A touch on the fan in main-layer coordinates; false when it is not near the fan.
    bool touchHandAt(Vec2 point);
    // Removes the sprite showing card from the fan (the raised one first); null when none does.
    Sprite* takeCardFromFan(int card);

    // ---- Seats and snapshots ------------------------------------------------------------------------------
    int seatOf(int32_t sfsId);
    int seatOfUser(int32_t userId);
    // Gives every player a relative seat; answers (index in players, relative seat) pairs.
    std::vector<std::pair<std::size_t, int>> placePlayers(const std::vector<PlayerData>& players);
    void onRoomDataResponse(const RoomData& data);
    void onGamePlayingDataResponse(const PlayingTableData& data);
    void onGameSpectatorDataResponse(const std::vector<PlayerData>& spectators);
    void onGameMyReconnectDataResponse(const GameReconnectData& data);
    // Back at a match on the player's own turn: the buttons of the actions the snapshot leaves open.
    // moves: the server's bits of what it takes now, or -1 when it does not say.
    void offerSnapshotTurn(int moves);
    void onGameUserReconnectDataResponse(const std::vector<UserReconnectData>& list);
    void onTableResponse(const GameTableData& table);
    // The table's number in its room's name: "g1b12" is table 12.
    static std::string tableNumber(const std::string& room);
    void onUserExitRoom(int32_t sfsId);
    void onUserReadyResponse(int32_t userId, bool ready);
    void onJoinRoom(int32_t roomId, const std::string& roomName) override;
    void onLobbyListTableResponse(const LobbyListTable& list);
    void onTableReconnectDataResponse(const TableReconnectData& data);
    // The answer to a seat tap: the same player-information popup the header opens.
    void onUserDataResponse(const UserData& user);
    void reset();

    // ---- Match flow and the player's actions -------------------------------------------------------------------
    void onStartGameDataResponse(const StartGameData& data);
    void dealCards();
    // The piles lie ready: the chooser is asked for the stilt, the others see who chooses.
    void promptStiltChoice();
    void onChooseStilt(uint8_t pile);
    void onChooseHost(uint8_t pile, uint8_t flag, uint8_t second);
    void runTimeWaiting(int32_t sfsId, float seconds);
    void processWaitAction();
    void beatenNodeAndHide(Node* node, float scaleA, float scaleB, float period, float seconds);
    void disconnectToSync();
    void playSoundAction(int index);
    void onReady();
    void onUnready();
    void onBash();
    void onBashBack();
    void onHold();
    void onPick();
    void onForward();
    void onPenet();
    void dropPenet();
    void onWin();
    void dropWin();

    bool onConnectionLost(const std::string& reason) override;
    void onConnectionFailed() override;
    void onKeyHome() override;
    void onApplicationDidEnterBackground() override;
    void onApplicationWillEnterForeground() override;

    // ---- Table events --------------------------------------------------------------------------------------------
    bool bashCardDown(int fromSeat, int toSeat, uint8_t card, bool isMine);
    void changeZOrderAfterFly(Sprite* sprite, int z);
    void onUserBash(const BashData& data);
    void onUserBashToMe(const BashData& data);
    void onUserBashBack(const BashBackData& data);
    void onUserBashBackToMe(const BashBackData& data);
    void onUserPick(const PickData& data);
    void onUserPickToMe(const PickData& data);
    void onUserHold(const HoldData& data);
    void onUserPenet(const PenetData& data);
    void onUserForward(const ForwardData& data);
    void onPunishResponse(int32_t sfsId, const std::string& message);
    void onUserWin(int32_t sfsId, uint8_t sound);
    void onEndMatch(const EndMatchData& data);
    void onEndMatchTie(const std::vector<uint8_t>& cards);
    void onCrestResponse(const CrestResponseData& data);
    void onEndMatchMoney(const EndMatchMoneyData& data);

    // ---- Crests and settlement ------------------------------------------------------------------------------------
    // Further levels above a counted crest's base id (0 for the others).
    static int crestMaxLevel(int id);
    static std::string crestSoundName(int id);
    void onCrestButton(int id);
    void declareCrests();
    std::vector<uint8_t> selectedCrests() const;
    void showWinnerCards();
    void showStiltCards();
    void playSoundCuoc(int id);
    void showSystemNotice(const std::string& message);
    void showError(const std::string& message);
    void showCofferEffects(const std::string& amount);

    // ---- Chat, invitations, kick, ga pot, settings and leaving --------------------------------------------
    static constexpr const char* kCodePrefix = "codedata::";
    // Strips every leading code prefix from a typed text that is longer than the prefix.
    static std::string stripCodePrefix(std::string text);
    void showMenuButtons();
    void hideMenuButtons();
    void showChat();
    void sendChat();
    void onPublicMessage(int32_t senderId, const std::string& text);
    void onLobbyUserResponse(const std::vector<UserData>& users);
    void showKickConfirm(int relative);
    void onRoomDataGaResponse(bool hasGa, double amount);
    void showSettings();
    void submitSettings();
    void onTourRoomMatch(int32_t match);
    void onTourTimeWaitPlayer(int32_t seconds);
    bool onErrorResponse(uint8_t code, const std::string& message) override;
    void joinIntoTour() override;
    velmora::engine::Vec2 compactPromptPlace() const override;
    bool onKeyBack() override;
    // Left/Right along the fan, Up raises or lowers the card there; digits choose a pile.
    bool onKeyPressed(velmora::engine::KeyCode key, char character) override;
    void onBackScene() override;

    // ---- Watching a kept match again ------------------------------------------------------------------------------
    // The table plays the record with its own widgets, every hand open; it sends nothing, and
    // back calls `onBack` (the history, or leaving the game).
    void startReplay(std::shared_ptr<const MatchRecord> record, std::function<void()> onBack);
    bool replaying() const { return replay_ != nullptr; }
    void showReplayStep(std::size_t step);
    std::size_t replayStep() const { return replayStep_; }
    bool replayPlaying() const { return replayPlaying_; }
    void replayPlayPause();
    void replayStepBy(int delta);
    void setReplaySpeed(int times);  // 1, 2 or 4
    int replaySpeed() const { return replaySpeed_; }
    // Seconds between two moves played at ×1.
    static constexpr float kReplayMoveSeconds = 1.2f;
    void editBoxReturn() {}

    // ---- State the tests and the autoplay read ----------------------------------------------------------------------
    int32_t getTableState() const { return tableState_; }
    int32_t getMySeat() const { return mySeat_; }
    int32_t getMySfsId() const { return mySfsId_; }
    int32_t getSelectedIndex() const { return selectedIndex_; }
    // The fan card the arrow keys stand on, -1 before the first arrow.
    int32_t getFanFocus() const { return fanFocus_; }
    int32_t getMissedOffers() const { return missedOffers_; }
    int32_t getHostSeat() const { return hostSeat_; }
    int32_t getStiltPile() const { return stiltPile_; }
    bool isPunished() const { return punished_; }
    bool isResyncing() const { return resyncing_; }
    bool isWatching() const { return mySeat_ < 0; }
    bool isChooser() const { return mySfsId_ >= 0 && startData_.chooserSfsId == mySfsId_; }
    // The host: the first to play, who holds twenty cards at the deal.
    bool isFirstToPlay() const { return mySfsId_ >= 0 && startData_.firstTurnSfsId == mySfsId_; }
    const CardHandData& getMyHand() const { return myHand_; }
    const std::vector<Sprite*>& getHandFan() const { return handFan_; }
    const std::vector<Sprite*>& getCardPool() const { return cardPool_; }
    const std::vector<PlayerData>& getPlayers() const { return players_; }
    UserNode* getSeat(int relative) const { return seats_[relative]; }
    int getRowCount(int row) const { return rowCounts_[row]; }
    Vec2 getRowOrigin(int row) const { return rowOrigins_[row]; }
    Sprite* getCurrentTableCard() const { return currentTableCard_; }
    velmora::engine::Layer* getMainLayer() const { return mainLayer_; }
    velmora::engine::ProgressTimer* getTurnTimer() const { return turnTimer_; }
    velmora::engine::Label* getTimerLabel() const { return timerLabel_; }
    velmora::engine::Label* getStiltLabel() const { return stiltLabel_; }
    Node* getStiltNode() const { return stiltNode_; }
    Node* getPile(int index) const { return piles_[index]; }
    Sprite* getReadyMarker(int relative) const { return readyMarkers_[relative]; }
    Sprite* getInviteSprite(int relative) const { return inviteSprites_[relative]; }
    Sprite* getPunishedMarker(int relative) const { return punishedMarkers_[relative]; }
    velmora::engine::Label* getMoneyChangeLabel(int relative) const { return moneyLabels_[relative]; }
    Node* getKickButton(int relative) const { return kickButtons_[relative]; }
    Node* getTableInfo() const { return tableInfo_; }
    Node* getCrestPanel() const { return crestPanel_; }
    Node* getResultPanel() const { return resultPanel_; }
    Node* getCardsDisplay() const { return cardsDisplay_; }
    Node* getDimLayer() const { return dimLayer_; }
    velmora::engine::Label* getCrestLabel() const { return crestLabel_; }
    Node* getChatPopup() const { return chatPopup_; }
    Node* getInvitePopup() const { return invitePopup_; }
    Node* getSettingsPopup() const { return settingsPopup_; }
    // The boxes of rule 4-11 (tag 0), auto ready (3) and sound (4); quick or slow is the choice bar.
    velmora::engine::CheckBox* getSettingsBox(int tag) const { return settingBoxes_[tag]; }
    Node* getSpeedChoice() const { return speedChoice_; }
    Sprite* getGaButton() const { return btnGa_; }
    velmora::engine::Label* getGaLabel() const { return gaLabel_; }
    bool isLeaveAtEnd() const { return leaveAtEnd_; }
    bool isAutoReady() const { return autoReady_; }
    bool isQuickTable() const { return quickTable_; }
    bool isRule411() const { return rule411_; }
    bool isInviteListRequested() const { return inviteListRequested_; }
    bool isLeftByError() const { return leftByError_; }
    bool isTourJoinPending() const { return tourJoinPending_; }
    bool isOwner() const { return mySeat_ == 0; }
    bool isWaiting() const { return tableState_ == 1 || tableState_ == 2; }

private:
    velmora::engine::Button* makeActionButton(const std::string& frame, const std::string& name, Vec2 position,
                                              Callback callback);
    void buildSeats();
    void buildMiddle();
    void buildButtons();
    // Hot keys and their hints on the action and crest buttons.
    void buildKeys();
    // Raises the fan card (lowering the one up), or lowers it when it is the one up.
    void toggleFanCard(int index);
    void showFanFocus();
    void hideActionButtons();
    // The chooser's prompt and the others' marker: gone once the table moves past the choice.
    void hideChoosing();
    void stopOffer(Node* button);
    void hideTimer();
    // A record of a move the player did not send in time: the server made it for them.
    void tellIfPlayedForMe(int32_t actorSfsId);
    // Where a new card of row lands, squeezing the row when it is full; counts the card in.
    Vec2 placeInRow(int row);
    // Where card (or taken group) index of a row of count lies.
    Vec2 rowPlace(int row, int index, int count) const;
    // The drawing order of that card (the first of that group) in its row.
    int rowZ(int row, int index, int count) const;
    void setCurrentTableCard(Sprite* sprite);
    Vec2 fanCardPosition(const Sprite* sprite) const;
    void showOffer(velmora::engine::Button* offer, velmora::engine::Button* decline, float a, float b, float period,
                   float seconds, Callback toMe);
    void finishDealNow();
    // Removes what the deal and the host choice left: decks, card backs, the host card, timed steps.
    void clearDeal();
    void gatherDealIntoPiles(bool scatter);
    bool rowsEmpty() const;
    Sprite* raisedCard() const;
    // The raised card; with none the player is told to choose one.
    Sprite* raisedCardOrAsk();
    void findMe(const std::vector<PlayerData>& players);
    void showPlayerAt(const PlayerData& player, int relative);
    void clearRows();
    void loseRowCount(const Sprite* tableCard);
    void offerWin(Callback toMe);
    void offerPenet(Callback toMe);
    // The offer a record allows (the win before the penet), else straight on to `toMe`; true
    // when an offer waits for the player.
    bool offerOrGoOn(bool canWin, bool canPenet, Callback toMe);
    // A record by someone the table places in the player's own seat: the picture is off, resync.
    bool resyncIfOwnSeat(bool mine, int seat);
    void followMyHand(bool fanHeldCard, bool isMine, const CardHandData& hand);
    void restoreFanScale();
    // Flies a row card to its place; a later squeeze of the row takes the flight over.
    void flyToRow(Sprite* sprite, int row, int index, Vec2 place);
    void carryPilesToPlayers();
    void showMoneyChanges();
    // The verdict and the money changes stay until the next match starts or "Tiếp tục".
    void hideSettlement();
    void startCountdown(int seconds, velmora::engine::Color3B colour, float scale, Vec2 place,
                        const std::string& caption = "");
    void buildEndOfMatch();
    void resetEndOfMatch();
    Sprite* displayCard(int byte, float x, float y, int z, bool tintDrawn);
    void leaveToLobby();
    void buildMenu();
    void buildChat();
    void buildSettings();
    void buildInvitePopup();
    void buildTourInfo();
    // A notice without a close button whose OK takes the player back to the lobby.
    void noticeThenLobby(const std::string& message);
    bool touchGa(velmora::engine::Touch* touch);

    // Table state (see getTableState): 1/2 waiting, 3 started, 4 deal, 5 stilt, 6/0 host pile,
    // 7 play, 8 win declared, 9 settled.
    int32_t tableState_ = 1;
    int32_t mySfsId_ = -1;
    int32_t myUserId_ = -1;
    int32_t mySeat_ = -1;
    PlayerData myPlayer_;
    std::map<int32_t, int> seatBySfs_;
    std::map<int32_t, int> seatByUser_;
    std::vector<PlayerData> players_;

    CardHandData myHand_;
    std::vector<Sprite*> handFan_;
    int32_t selectedIndex_ = -1;
    int32_t fanFocus_ = -1;
    velmora::engine::RefPtr<Node> fanMarker_;
    std::vector<Sprite*> cardPool_;

    int startCountdown_ = 0;
    int countdownLeft_ = 0;
    std::string countdownCaption_;  // what the count counts, before its number
    int chooseTime_ = 0;
    int turnTime_ = 0;
    uint8_t roomByte1_ = 0;
    bool rule411_ = false;
    int32_t missedOffers_ = 0;
    bool punished_ = false;
    bool leaveAtEnd_ = false;
    bool autoReady_ = false;
    bool soloTable_ = false;
    bool tourTable_ = false;
    bool tourJoinPending_ = false;
    bool reconnectToLobby_ = false;
    // The server named a seat this player holds since the last zone login.
    bool seatOffered_ = false;
    bool resyncing_ = false;
    double homeTime_ = 0;
    EndMatchMoneyData moneyChanges_;

    StartGameData startData_;
    std::vector<Sprite*> dealtCards_;
    std::array<Node*, 2> decks_{};
    Node* matchClock_ = nullptr;  // carries every timed step of a match; a reset stops them all
    int32_t stiltPile_ = -1;
    int32_t hostPile_ = -1;
    int32_t hostSeat_ = -1;
    Sprite* hostCard_ = nullptr;
    int32_t pendingAction_ = -1;

    std::array<Vec2, 8> rowOrigins_{};
    std::array<float, 8> rowSteps_{};
    std::array<int, 8> rowCapacities_{};
    std::array<int, 8> rowCounts_{};
    Sprite* currentTableCard_ = nullptr;
    // Where a row card lies: its place in the row (its group, in taken rows) and its height offset.
    struct RowPlace {
        int index = 0;
        float dy = 0;
    };
    std::map<const Sprite*, RowPlace> rowPlaces_;
    std::array<Sprite*, 4> lastCards_{};
    // The turn a snapshot handed to this player. A snapshot does not say whether the card on the
    // table is the player's own draw (take or pass) or another's (take or draw); when it cannot be
    // told, both are offered, and the one the server refuses (it answers with a new snapshot) goes.
    struct SnapshotTurn {
        int32_t turnSfsId = -1;
        int stiltLeft = -1;
        int sent = -1;     // 0 draw, 1 pass: sent from a turn where both were offered
        int refused = -1;  // the one the server refused on this very turn
    };
    SnapshotTurn snapshotTurn_;

    velmora::engine::Layer* mainLayer_ = nullptr;
    std::array<UserNode*, 4> seats_{};
    std::array<Sprite*, 4> inviteSprites_{};
    std::array<Sprite*, 4> readyMarkers_{};
    std::array<Sprite*, 4> punishedMarkers_{};
    std::array<velmora::engine::Label*, 4> moneyLabels_{};
    std::array<Sprite*, 4> circles_{};
    std::array<velmora::engine::Label*, 4> circleLabels_{};
    std::array<velmora::engine::Button*, 4> kickButtons_{};
    Sprite* hostIcon_ = nullptr;
    Node* pileContainer_ = nullptr;
    std::array<Node*, 5> piles_{};
    Node* stiltNode_ = nullptr;
    velmora::engine::Button* stiltButton_ = nullptr;
    velmora::engine::Label* stiltLabel_ = nullptr;
    velmora::engine::Label* countdownLabel_ = nullptr;
    velmora::engine::ProgressTimer* turnTimer_ = nullptr;
    velmora::engine::Label* timerLabel_ = nullptr;
    int timerSecondsLeft_ = 0;
    bool ownTurnRanOut_ = false;  // the server then plays the turn: the player is told so
    velmora::engine::Label* chooseLabel_ = nullptr;
    Sprite* chooserMarker_ = nullptr;
    Node* tableInfo_ = nullptr;

    EndMatchData endData_;
    std::vector<uint8_t> crestBase_;
    std::vector<uint8_t> crestLevel_;
    Node* crestPanel_ = nullptr;
    velmora::engine::Label* crestLabel_ = nullptr;
    std::vector<velmora::engine::Button*> crestButtons_;
    velmora::engine::Button* btnDeclare_ = nullptr;
    Node* resultPanel_ = nullptr;
    velmora::engine::Label* resultWinner_ = nullptr;
    velmora::engine::Label* resultWrong_ = nullptr;
    velmora::engine::Label* resultScore_ = nullptr;
    velmora::engine::Label* resultNote1_ = nullptr;
    velmora::engine::Label* resultNote2_ = nullptr;
    velmora::engine::Layer* dimLayer_ = nullptr;
    velmora::engine::Layer* cofferDim_ = nullptr;
    Node* cofferNode_ = nullptr;
    Sprite* cofferLight_ = nullptr;
    Node* cardsDisplay_ = nullptr;
    velmora::engine::Button* btnViewStilt_ = nullptr;
    velmora::engine::Button* btnViewWinner_ = nullptr;

    bool quickTable_ = false;
    bool inviteListRequested_ = false;
    bool leftByError_ = false;
    Node* chatPopup_ = nullptr;
    velmora::engine::EditBox* chatInput_ = nullptr;
    Node* invitePopup_ = nullptr;
    std::vector<Node*> inviteRows_;
    Node* settingsPopup_ = nullptr;
    std::array<velmora::engine::CheckBox*, 5> settingBoxes_{};
    Node* speedChoice_ = nullptr;  // tag 0 quick, 1 slow
    Sprite* btnGa_ = nullptr;
    velmora::engine::Label* gaLabel_ = nullptr;
    std::array<velmora::engine::Button*, 2> menuButtons_{};  // settings, chat
    velmora::engine::Button* btnExpand_ = nullptr;
    velmora::engine::Button* btnCollapse_ = nullptr;
    velmora::engine::Button* btnBack_ = nullptr;
    Vec2 menuCorner_;
    int32_t tourWaitSeconds_ = 0;
    double tourTimeLeft_ = 0;
    Node* exitNotice_ = nullptr;  // the open notice whose OK takes the player to the lobby

    velmora::engine::Button* btnReady_ = nullptr;
    velmora::engine::Button* btnUnready_ = nullptr;
    velmora::engine::Button* btnBash_ = nullptr;
    velmora::engine::Button* btnBashBack_ = nullptr;
    velmora::engine::Button* btnHold_ = nullptr;
    velmora::engine::Button* btnPick_ = nullptr;
    velmora::engine::Button* btnForward_ = nullptr;
    velmora::engine::Button* btnPenet_ = nullptr;
    velmora::engine::Button* btnDropPenet_ = nullptr;
    velmora::engine::Button* btnWin_ = nullptr;
    velmora::engine::Button* btnDropWin_ = nullptr;

    // Replay.
    void beginReplay();
    void buildReplayBar();
    void showOpenHand(int relative, const std::vector<int>& cards);
    bool touchReplaySlider(Vec2 point);
    // A point of the table (drawn smaller in a replay) in the screen's own coordinates.
    Vec2 tableToScreen(Vec2 point) const;
    std::shared_ptr<const MatchRecord> replay_;
    std::function<void()> replayBack_;
    std::size_t replayStep_ = 0;
    bool replayPlaying_ = false;
    int replaySpeed_ = 1;
    float replayClock_ = 0;
    Node* replayBar_ = nullptr;
    std::array<Node*, 4> openHands_{};
};
