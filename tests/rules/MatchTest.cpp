/*
 * Drives the match engine move by move, from rigged or seeded deals, and checks the phase, the
 * seat to act, the events and the money that come out. Rigged tests get their deck through
 * rigged(), mostly pass the two pile choices with begin(), and then submit moves with act();
 * others fill a MatchConfig themselves or move the clock on. A match keeps its state between
 * moves, so they have to come in game order, and a refused move must leave it as it was. Card
 * accounting is rechecked along the way to catch a card that a move loses or doubles.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "Fixtures.h"
#include "server/rules/Bot.h"

using namespace rules_test;

namespace {

// The cái card is a Chi chi, of rank 1, so counting from chooser 0 the host is (0 + 1 - 1) % 4 =
// seat 0. That card comes on top of the host's 19, so a host hand listed with one Chi chi starts
// with a pair of them.
Match rigged(std::array<std::vector<Card>, 4> hands, std::vector<Card> draws, bool rule411 = false) {
  MatchConfig cfg;
  cfg.deck = rigDeck(std::move(hands), kChiChi, std::move(draws));
  cfg.rule411 = rule411;
  return Match(cfg);
}

// Submits at time 0, so the clock stands still between moves, and with an empty declaration list;
// a test that names crests has to call submit() itself.
StepResult act(Match& m, ActionType t, int seat, int card = 0) { return m.submit(Action{t, seat, card, {}}, 0); }

// Chooses the piles; seat 0 (the chooser) is the host and must discard.
void begin(Match& m) {
  m.start(0);
  // A failed ASSERT leaves this helper but not the calling test, which then runs on with the match
  // in an earlier phase. The two choices name different piles, because choosing the stilt pile
  // again makes the match use a random one.
  ASSERT_TRUE(act(m, ActionType::ChooseStilt, 0, 1).accepted());
  ASSERT_TRUE(act(m, ActionType::ChooseHost, 0, 2).accepted());
  ASSERT_EQ(m.phase(), Phase::AwaitDiscard);
  ASSERT_EQ(m.actor(), 0);
}

// Gives the first event of that type, or nullptr when there is none. The pointer leads into the
// given vector, so the step's result must stay in a variable while it is used.
const Event* find(const std::vector<Event>& evs, EventType t) {
  for (const auto& e : evs)
    if (e.type == t) return &e;
  return nullptr;
}

// Four copies of X = Lục Sách; D = Nhị Văn is what the chíu player answers with.
constexpr Card X = C(6, Sach), D = C(2, Van), Y = C(2, Sach);

}  // namespace

TEST(Match, DealsTwentyNineteenAndTheStiltForTwoToFourPlayers) {
  for (int players : {2, 3, 4})
    for (int chooser = 0; chooser < players; ++chooser) {
      MatchConfig cfg;
      cfg.players = players;
      cfg.chooser = chooser;
      // The seeds run from 120 to 143 without a repeat, so no two combinations of players and
      // chooser share one.
      cfg.seed = 100 + players * 10 + chooser;
      Match m(cfg);
      const auto evs = m.start(0);
      // Dealing is done by start() itself: hands, host and stilt can be read before a pile has
      // been chosen.
      ASSERT_EQ(evs.size(), 1u);
      // Counts round the table from the chooser by the first card's rank. With 3 players, chooser
      // 1 and a card of rank 5 the host is (1 + 5 - 1) % 3 = seat 2.
      EXPECT_EQ(m.host(), (chooser + rankOf(m.firstCard()) - 1) % players);
      EXPECT_EQ(evs[0].next, m.host());
      for (int s = 0; s < players; ++s) EXPECT_EQ(countCards(m.hand(s)), s == m.host() ? 20 : 19);
      // Of the 100 cards, 19 go to each player and one more to the host, which leaves 61 for two
      // players, 42 for three and 23 for four.
      EXPECT_EQ(m.stiltLeft(), 100 - 19 * players - 1);
      EXPECT_GE(m.hand(m.host())[m.firstCard()], 1);
      EXPECT_TRUE(m.cardsAccounted());
      EXPECT_EQ(m.handGroups(0).counts(), m.hand(0));
    }
}

TEST(Match, TheAnswerAfterAChiuGoesWhereTheRulesSay) {
  struct Case {
    const char* name;
    std::array<std::vector<Card>, 4> hands;
    std::vector<Card> draws;
    bool drawFirst;  // the host throws Y and seat 1 draws X; else the host throws X
    // The seat dealt three X, which can therefore chíu the fourth when it appears.
    int penet;
    // The seat whose row receives the answer card, and the seat that moves after it. They are the
    // same when the chíu was on a fresh draw, since the drawer then gets the answer to take or
    // pass.
    int target, next;
    bool pass;
    Phase after;
  };
  // The deals use up the four copies of X, D and Y. In the first, X is split 1 and 3 between seats
  // 0 and 2, D is 1 with seat 2 and 3 in the stilt, and Y is 1 with the host and 3 in the stilt.
  // The shuffled fill therefore cannot hand one of them to another seat and change who may react.
  const Case cases[] = {
      {"on a discard, answered into the discarder's cửa", {{{X, Y}, {}, {X, X, X, D}, {}}}, {D, D, D, Y, Y, Y},
       false, 2, 0, 1, false, Phase::AwaitTakeOrDraw},
      {"on a fresh draw, back to the drawer, who may pass", {{{Y}, {}, {}, {X, X, X, D}}}, {X, D, D, D, Y, Y, Y},
       true, 3, 1, 1, true, Phase::AwaitTakeOrPass},
      {"by the rightful taker, into their own cửa", {{{X, Y}, {X, X, X, D}, {}, {}}}, {D, D, D, Y, Y, Y}, false, 1,
       1, 2, false, Phase::AwaitTakeOrDraw},
  };
  for (const auto& c : cases) {
    Match m = rigged(c.hands, c.draws);
    begin(m);
    if (c.drawFirst) {
      ASSERT_TRUE(act(m, ActionType::Discard, 0, Y).accepted()) << c.name;
      ASSERT_EQ(m.phase(), Phase::AwaitTakeOrDraw) << c.name;
      const auto r = act(m, ActionType::Draw, 1);
      ASSERT_TRUE(r.accepted()) << c.name;
      EXPECT_TRUE(find(r.events, EventType::Drawn)->offers[c.penet].penet) << c.name;
    } else {
      const auto r = act(m, ActionType::Discard, 0, X);
      ASSERT_TRUE(r.accepted()) << c.name;
      EXPECT_TRUE(find(r.events, EventType::Discarded)->offers[c.penet].penet) << c.name;
    }
    ASSERT_EQ(m.phase(), Phase::Reaction) << c.name;
    // The next seat round holds no X, so it has no offer to use. The refusal must leave the
    // reaction open for the seat that does, which acts on the following line.
    EXPECT_FALSE(act(m, ActionType::Penet, (c.penet + 1) % 4).accepted()) << c.name;
    ASSERT_TRUE(act(m, ActionType::Penet, c.penet).accepted()) << c.name;
    ASSERT_EQ(m.phase(), Phase::AwaitAnswer) << c.name;
    EXPECT_FALSE(act(m, ActionType::Discard, c.penet, D).accepted()) << c.name;  // it must be an answer
    const auto r = act(m, ActionType::Answer, c.penet, D);
    ASSERT_TRUE(r.accepted()) << c.name;
    const Event* ans = find(r.events, EventType::Answered);
    ASSERT_NE(ans, nullptr) << c.name;
    EXPECT_EQ(ans->target, c.target) << c.name;
    EXPECT_EQ(ans->next, c.next) << c.name;
    EXPECT_EQ(ans->passAllowed, c.pass) << c.name;
    EXPECT_EQ(m.phase(), c.after) << c.name;
    EXPECT_EQ(m.actor(), c.next) << c.name;
    // Row entries are compared without their sign, so this checks which card landed there and
    // nothing else about the entry.
    EXPECT_EQ(std::abs(m.row(c.target).back()), D) << c.name;
    EXPECT_EQ(m.taken(c.penet).back().kind, GroupKind::Chiu) << c.name;
    EXPECT_TRUE(m.cardsAccounted() && m.holdingsConsistent()) << c.name;
  }
}

TEST(Match, RefusesMovesThatAreNotAllowedNow) {
  // The four D are placed in the stilt, so the fill cannot slip one into the host's hand and make
  // the case of a card not held legal.
  Match m = rigged({{{X, Y}, {C(7, Van), C(6, Van)}, {}, {}}}, {D, D, D, D, Y, Y, Y});
  begin(m);
  struct Case {
    const char* name;
    ActionType type;
    int seat, card;
  };
  const Case beforeDiscard[] = {
      {"another seat discards", ActionType::Discard, 1, C(7, Van)},
      {"a card the host does not hold", ActionType::Discard, 0, D},
      {"no such card", ActionType::Discard, 0, 2},
      {"out of range", ActionType::Discard, 0, 200},
      {"drawing instead", ActionType::Draw, 0, 0},
      {"an answer without a chíu", ActionType::Answer, 0, X},
  };
  // One match serves the whole table, so a refused move that changed anything would spoil the
  // cases after it and the legal discard of X below.
  for (const auto& c : beforeDiscard) EXPECT_FALSE(act(m, c.type, c.seat, c.card).accepted()) << c.name;
  EXPECT_EQ(m.allowed(0), (std::vector<ActionType>{ActionType::Discard}));
  EXPECT_TRUE(m.allowed(1).empty());
  ASSERT_TRUE(act(m, ActionType::Discard, 0, X).accepted());
  ASSERT_EQ(m.phase(), Phase::AwaitTakeOrDraw);
  const Case afterDiscard[] = {
      {"not the rightful taker", ActionType::Take, 2, X},
      {"a card of another rank", ActionType::Take, 1, C(7, Van)},
      {"passing with nothing drawn", ActionType::Pass, 1, 0},
      {"discarding out of turn", ActionType::Discard, 1, C(7, Van)},
      {"the discarder takes it back", ActionType::Take, 0, Y},
  };
  for (const auto& c : afterDiscard) EXPECT_FALSE(act(m, c.type, c.seat, c.card).accepted()) << c.name;
  // The vectors are compared in order, so Take has to be listed before Draw.
  EXPECT_EQ(m.allowed(1), (std::vector<ActionType>{ActionType::Take, ActionType::Draw}));
  EXPECT_TRUE(m.cardsAccounted() && m.holdingsConsistent());
  // The legal take: Lục Văn with Lục Sách makes a cạ.
  const auto r = act(m, ActionType::Take, 1, C(6, Van));
  ASSERT_TRUE(r.accepted());
  EXPECT_EQ(m.taken(1).back().kind, GroupKind::Ca);
  EXPECT_EQ(m.phase(), Phase::AwaitDiscard);
  EXPECT_EQ(m.actor(), 1);
}

namespace {

// Seat 2 waits on Ngũ Văn, which seat 1 draws first.
std::vector<Card> waitingHand() {
  // Five chắn, four cạ and a single make 10 + 8 + 1 = 19 cards. A second Ngũ Văn gives the sixth
  // chắn that a win needs; another Ngũ would pair as a cạ and leave it at five.
  return {kChiChi, kChiChi, C(2, Van), C(2, Van), C(3, Vn), C(3, Vn), C(5, Sach), C(5, Sach), C(7, Van), C(7, Van),
          C(6, Van), C(6, Vn), C(8, Van), C(8, Sach), C(9, Van), C(9, Vn), C(4, Vn), C(4, Sach), C(5, Van)};
}
Match waitingMatch(bool rule411) {
  // The other three Ngũ Văn lie in the stilt, so seat 2 alone holds one in hand. The host's Y is
  // harmless to throw: a third Nhị beside seat 2's two Nhị Văn would leave a single card over.
  return rigged({{{Y}, {}, waitingHand(), {}}}, {C(5, Van), Y, Y, Y, C(5, Van), C(5, Van), D},
                rule411);
}

}  // namespace

TEST(Match, AFreeTableClaimsTheWinOnADrawForThePlayer) {
  Match m = waitingMatch(false);
  begin(m);
  ASSERT_TRUE(act(m, ActionType::Discard, 0, Y).accepted());
  const auto r = act(m, ActionType::Draw, 1);
  ASSERT_TRUE(r.accepted());
  EXPECT_FALSE(find(r.events, EventType::Drawn)->offers[2].win);  // never offered at a free table
  const Event* win = find(r.events, EventType::WinClaimed);
  ASSERT_NE(win, nullptr);
  EXPECT_EQ(win->seat, 2);
  EXPECT_EQ(win->card, C(5, Van));
  ASSERT_EQ(m.phase(), Phase::Declare);
  EXPECT_FALSE(act(m, ActionType::Declare, 1).accepted());
  // The win is already filled in while the match waits in Declare, so the declaration can be
  // worked out from it before the match is settled.
  const auto declared = honestDeclaration(m.result().win);
  ASSERT_TRUE(m.submit(Action{ActionType::Declare, 2, 0, declared}, 0).accepted());
  ASSERT_EQ(m.phase(), Phase::Settled);
  const MatchResult& res = m.result();
  EXPECT_TRUE(res.validWin);
  EXPECT_EQ(res.outcome, WinOutcome::Paying);
  const auto pairs = m.winnerPairs();
  ASSERT_EQ(pairs.size(), 10u);
  int chan = 0;
  for (auto [a, b] : pairs) {
    EXPECT_TRUE(formsChan(a, b) || formsCa(a, b));
    chan += a == b;
  }
  // This win has 6 chắn and 4 cạ, just at the minimum; the test above it asks that the ten pairs
  // be real chắn or cạ.
  EXPECT_GE(chan, 6);
  EXPECT_GT(res.delta[2], 0);
  // The winner's gain is exactly what the other seats lose. Money{0} makes the sum run in Money
  // and not in int.
  EXPECT_EQ(std::accumulate(res.delta.begin(), res.delta.end(), Money{0}), 0);
  EXPECT_TRUE(m.cardsAccounted() && m.holdingsConsistent());
}

TEST(Match, AFourElevenTableOffersTheWinAndHoldsTheTakersMove) {
  Match m = waitingMatch(true);
  begin(m);
  ASSERT_TRUE(act(m, ActionType::Discard, 0, Y).accepted());
  const auto drawn = act(m, ActionType::Draw, 1);
  ASSERT_TRUE(find(drawn.events, EventType::Drawn)->offers[2].win);
  // Here the draw stops in Reaction and waits for seat 2, where the free table goes straight to
  // Declare.
  ASSERT_EQ(m.phase(), Phase::Reaction);
  // The drawer passes at once; that waits until the offer is answered.
  EXPECT_EQ(act(m, ActionType::Pass, 1).verdict, Verdict::Held);
  EXPECT_EQ(m.phase(), Phase::Reaction);
  const auto r = act(m, ActionType::DropWin, 2);
  ASSERT_TRUE(r.accepted());
  // The held pass is carried out inside the step that turns the offer down, so its event comes
  // back from seat 2's move and not from the drawer's.
  EXPECT_NE(find(r.events, EventType::Passed), nullptr);
  EXPECT_EQ(m.phase(), Phase::AwaitTakeOrDraw);
  EXPECT_EQ(m.actor(), 2);
}

TEST(Match, AWrongDeclarationPaysTheVillage) {
  Match m = waitingMatch(false);
  begin(m);
  act(m, ActionType::Discard, 0, Y);
  act(m, ActionType::Draw, 1);
  // The two moves above are not checked one by one; reaching Declare shows that both went through.
  ASSERT_EQ(m.phase(), Phase::Declare);
  ASSERT_TRUE(m.submit(Action{ActionType::Declare, 2, 0, {kThapThanh}}, 0).accepted());
  const MatchResult& res = m.result();
  EXPECT_EQ(res.judgement.wrong, (std::vector<int>{kThapThanh}));
  EXPECT_EQ(res.points, -12);
  EXPECT_FALSE(res.validWin);
  // The 12 points are paid to each of the other three seats, so the declarer loses 3 x 12 = 36.
  EXPECT_EQ(res.delta, (std::vector<Money>{12, 12, -36, 12}));
}

TEST(Match, AFaultIsPunishedAndThePlayerPlaysOnAutomatically) {
  // Seat 1 takes Tứ Văn as a chắn and then throws Tứ Vạn: the same rank right after a take.
  const Card t = C(4, Van), same = C(4, Vn);
  // Seat 1 needs its own Tứ Văn to take the thrown one as a chắn, and a Tứ Vạn to commit the
  // fault. The remaining copies of both go into the stilt, out of reach of the fill.
  Match m = rigged({{{t}, {t, same}, {}, {}}}, {t, t, same, same, same, D, D, D});
  begin(m);
  ASSERT_TRUE(act(m, ActionType::Discard, 0, t).accepted());
  ASSERT_TRUE(act(m, ActionType::Take, 1, t).accepted());
  const auto r = act(m, ActionType::Discard, 1, same);
  // A fault does not make the move illegal: the discard is accepted and the punishment arrives as
  // an event of the same step.
  ASSERT_TRUE(r.accepted());
  const Event* p = find(r.events, EventType::Punished);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->seat, 1);
  EXPECT_EQ(p->message, faultMessage(Fault::SameRankAfterTake));
  EXPECT_TRUE(m.punished(1));
  // Seats 2, 3 and 0 draw and pass; then seat 1 draws and passes by itself.
  bool sawAutomatic = false;
  // Three seats drawing and passing take 6 rounds of the loop, so 12 leaves room for reactions
  // while still ending a match that gets stuck.
  for (int guard = 0; guard < 12 && !sawAutomatic && !m.finished(); ++guard) {
    if (m.phase() == Phase::Reaction) {
      // Both refusals are tried because the loop does not look at which offer a seat has; the one
      // that does not apply may be rejected, so neither result is checked.
      for (int s : m.seatsToAct()) {
        act(m, ActionType::DropWin, s);
        act(m, ActionType::DropPenet, s);
      }
      continue;
    }
    // The match must not stop to wait for the punished seat. Its moves come out among the events
    // of another seat's step, where the loop below looks for them.
    ASSERT_NE(m.actor(), 1);
    const auto step = act(m, m.phase() == Phase::AwaitTakeOrDraw ? ActionType::Draw : ActionType::Pass, m.actor());
    ASSERT_TRUE(step.accepted());
    for (const auto& e : step.events) {
      if (e.seat == 1 && e.automatic) sawAutomatic = true;
      EXPECT_FALSE(e.offers[1].any());
    }
  }
  EXPECT_TRUE(sawAutomatic);
  EXPECT_FALSE(act(m, ActionType::Take, 1, D).accepted());
}

TEST(Match, TheStiltRunningOutIsATie) {
  MatchConfig cfg;
  cfg.rule411 = true;  // wins are offered, so they can be declined
  cfg.gaPot = true;
  cfg.bet = 10;
  cfg.balances = {100, 100, 100, 100};
  cfg.seed = 5;
  Match m(cfg);
  m.start(0);
  std::vector<Event> last;
  Card lastDrawn = 0;
  // Nobody takes a card and offers are declined, so the stilt shrinks draw by draw until the match
  // ends; the bound keeps a stuck match from looping on.
  for (int guard = 0; guard < 500 && !m.finished(); ++guard) {
    StepResult r;
    switch (m.phase()) {
      case Phase::ChooseStilt: r = act(m, ActionType::ChooseStilt, m.actor(), 3); break;
      case Phase::ChooseHost: r = act(m, ActionType::ChooseHost, m.actor(), 4); break;
      case Phase::AwaitDiscard:
      case Phase::AwaitAnswer: {
        const auto v = m.view(m.actor());
        // A chíu answer and an ordinary discard share this branch, and the flag tells
        // chooseDiscard which of the two it is picking a card for.
        const bool answer = m.phase() == Phase::AwaitAnswer;
        r = act(m, answer ? ActionType::Answer : ActionType::Discard, m.actor(),
                chooseDiscard(*v.hand, *v.history, *v.faults, answer));
        break;
      }
      case Phase::AwaitTakeOrDraw: r = act(m, ActionType::Draw, m.actor()); break;
      case Phase::AwaitTakeOrPass: r = act(m, ActionType::Pass, m.actor()); break;
      case Phase::Reaction:
        for (int s : m.seatsToAct()) {
          act(m, ActionType::DropWin, s);
          r = act(m, ActionType::DropPenet, s);
        }
        break;
      default: FAIL() << "unexpected phase";
    }
    for (const auto& e : r.events)
      if (e.type == EventType::Drawn) lastDrawn = static_cast<Card>(e.card);
    last = r.events;
    ASSERT_TRUE(m.cardsAccounted());
  }
  ASSERT_EQ(m.phase(), Phase::Tie);
  EXPECT_EQ(m.stiltLeft(), 0);
  // The whole stilt of a four-player deal is drawn: 100 - 4 x 19 - 1 = 23.
  EXPECT_EQ(m.stiltDraws(), 23);
  const Event* tie = find(last, EventType::Tie);
  ASSERT_NE(tie, nullptr);
  EXPECT_EQ(tie->card, lastDrawn);
  EXPECT_TRUE(m.result().tie);
  EXPECT_EQ(m.result().delta, (std::vector<Money>{-10, -10, -10, -10}));  // only the pot was fed
  // Four seats put in a bet of 10 each, which makes 40, and with a tie nobody collects it.
  EXPECT_EQ(m.result().potAfter, 40);
}

TEST(Match, ThienUIsClaimedForTheHostWhenItPays) {
  // Both are the host's 20 dealt cards. The first is also a Bạch thủ (5 points); the second has
  // seven chắn and no other crest, so Thiên ù alone makes 3 points.
  const std::vector<Card> bachThu = {kChiChi, 3, 3, 6, 6, 9, 9, 12, 12, 15, 15, 4, 5, 10, 11, 13, 14, 16, 17};
  const std::vector<Card> plain = {kChiChi, 3, 3, 6, 6, 9, 9, 12, 12, 15, 15, 18, 18, 4, 5, 10, 11, 16, 17};
  struct Case {
    const char* name;
    std::vector<Card> hand;
    bool rule411, claimed;
  };
  const Case cases[] = {
      {"free table", plain, false, true},
      {"4-11 table, under 4 points", plain, true, false},
      {"4-11 table, 5 points", bachThu, true, true},
  };
  for (const auto& c : cases) {
    Match m = rigged({{c.hand, {}, {}, {}}}, {}, c.rule411);
    m.start(0);
    act(m, ActionType::ChooseStilt, 0, 5);
    const auto r = act(m, ActionType::ChooseHost, 0, 5);  // the stilt pile: a random one is used
    ASSERT_TRUE(r.accepted()) << c.name;
    const Event* win = find(r.events, EventType::WinClaimed);
    EXPECT_EQ(win != nullptr, c.claimed) << c.name;
    // The claim has to come with the choice of the host's pile, before a discard. When the win is
    // not claimed the host simply goes on to discard.
    EXPECT_EQ(m.phase(), c.claimed ? Phase::Declare : Phase::AwaitDiscard) << c.name;
    if (c.claimed) {
      // A Thiên ù is made by the dealt hand, so there is no winning card to report and the event
      // carries 0.
      EXPECT_EQ(win->card, 0) << c.name;
      EXPECT_EQ(m.result().win.mode, WinMode::Thien) << c.name;
    }
  }
}

TEST(Match, TheServerPlaysForLatePlayersUntilTheMatchEnds) {
  for (std::uint64_t seed : {1u, 2u, 3u, 4u}) {
    MatchConfig cfg;
    cfg.seed = seed;
    cfg.rule411 = seed % 2 == 0;  // offers that run out are declined
    Match m(cfg);
    m.start(0);
    TimeMs now = 0;
    int automatic = 0;
    for (int guard = 0; guard < 500 && !m.finished(); ++guard) {
      // A match in progress must have a deadline, or the time-outs could not carry it forward. The
      // clock jumps exactly to it, which also checks that a deadline counts as reached at that
      // very moment.
      ASSERT_TRUE(m.deadline());
      now = *m.deadline();
      for (const auto& e : m.advance(now)) automatic += e.automatic;
      ASSERT_TRUE(m.cardsAccounted() && m.holdingsConsistent());
    }
    ASSERT_TRUE(m.finished()) << seed;
    EXPECT_GT(automatic, 0);
    int missed = 0;
    for (int s = 0; s < 4; ++s) missed += m.missedTurns(s);
    EXPECT_GT(missed, 0);
    if (!m.result().tie) {
      // When the declaration runs out too, the one made for the winner scores nothing but kXuong.
      EXPECT_EQ(m.result().judgement.scored, (std::vector<int>{kXuong})) << seed;
    }
  }
}

// A seat whose player has gone is played for at once, as its time-out would, and the next
// seat's deadline counts from then; nobody else can be played for this way.
TEST(Match, PlayingForAnAbsentSeatIsItsTimeOutBroughtForward) {
  MatchConfig cfg;
  cfg.seed = 5;
  Match m(cfg);
  m.start(0);
  ASSERT_TRUE(act(m, ActionType::ChooseStilt, 0, 1).accepted());
  ASSERT_TRUE(act(m, ActionType::ChooseHost, 0, 2).accepted());
  // The deal is seeded and not rigged, so the host may be any seat and is read from the match;
  // begin() would insist on seat 0.
  const int host = m.actor();
  EXPECT_TRUE(m.playFor((host + 1) % 4, 100).empty()) << "not that seat's turn";
  const auto evs = m.playFor(host, 100);
  ASSERT_FALSE(evs.empty());
  EXPECT_EQ(evs[0].type, EventType::Discarded);
  EXPECT_TRUE(evs[0].automatic);
  EXPECT_EQ(m.missedTurns(host), 1);
  ASSERT_TRUE(m.deadline());
  // The limit is counted from 100, the moment the move was played for the host.
  EXPECT_LE(*m.deadline(), 100 + cfg.timing.turn);
  EXPECT_TRUE(m.cardsAccounted() && m.holdingsConsistent());
}

namespace {

// Seat 2 holds a wide wait on Nhị Vạn (a chắn of it and the Nhị Văn single; no other crest) and
// draws it itself as the second stilt card, after seat 1 drew and passed a Cửu Văn.
MatchConfig wideWaitAtTheSecondDraw() {
  // Six chắn, three cạ and the single Nhị Văn make 19 cards. With six chắn already there, the
  // single may be completed by a Nhị of any suit, which is what makes the wait wide.
  const std::vector<Card> wide = {kChiChi, kChiChi, C(2, Vn), C(2, Vn), C(3, Van), C(3, Van), C(4, Van),
                                  C(4, Van),        C(5, Van), C(5, Van), C(6, Van), C(6, Van), C(2, Van),
                                  C(4, Vn),         C(4, Sach), C(5, Vn), C(5, Sach), C(6, Vn), C(6, Sach)};
  MatchConfig cfg;
  const Card z = C(9, Van);
  // With two Cửu Văn at the host and one in the stilt, a single copy is left for the fill, so no
  // other seat can hold the three that a chíu on seat 1's draw would take.
  cfg.deck = rigDeck({{{Y, z, z}, {}, wide, {}}}, kChiChi, {z, C(2, Vn), Y, Y, Y});
  return cfg;
}

void playToTheSecondDraw(Match& m) {
  begin(m);
  // Y is a Nhị and would also fit seat 2's hand, yet play is expected to run on past this discard
  // to the draws.
  ASSERT_TRUE(act(m, ActionType::Discard, 0, Y).accepted());
  ASSERT_TRUE(act(m, ActionType::Draw, 1).accepted());
  ASSERT_TRUE(act(m, ActionType::Pass, 1).accepted());
  ASSERT_TRUE(act(m, ActionType::Draw, 2).accepted());
}

}  // namespace

TEST(Match, ABotAtAFourElevenTableCountsItsWinAsItWillBeScored) {
  // Chì alone is 3 points: declined. With Thông (it also won the previous match) it is 4: claimed.
  for (bool thong : {false, true}) {
    MatchConfig cfg = wideWaitAtTheSecondDraw();
    cfg.rule411 = true;
    cfg.previousWinner = thong ? 2 : 1;
    cfg.previousWinValid = true;
    Match m(cfg);
    playToTheSecondDraw(m);
    ASSERT_EQ(m.phase(), Phase::Reaction);
    const PlayerView v = m.view(2);
    ASSERT_TRUE(v.offer.win);
    // Seat 1's draw counts as well, so seat 2's winning card is the second from the stilt.
    EXPECT_EQ(v.winContext.stiltDraws, 2);
    Rng rng(1);
    EXPECT_EQ(botDecide(v, rng)->type, thong ? ActionType::Win : ActionType::DropWin) << thong;
  }
}

TEST(Match, AFalseBachThuDeclarationOnAWideWinIsWrongAndLeavesThePot) {
  MatchConfig cfg = wideWaitAtTheSecondDraw();
  cfg.gaPot = true;
  cfg.pot = 500;
  cfg.bet = 10;
  Match m(cfg);
  playToTheSecondDraw(m);
  ASSERT_EQ(m.phase(), Phase::Declare);
  ASSERT_TRUE(m.submit(Action{ActionType::Declare, 2, 0, {kChi, kBachThu}}, 0).accepted());
  const MatchResult& res = m.result();
  // The hand has three winning cards and not one, so kBachThu is wrong while kChi stands.
  EXPECT_EQ(res.judgement.wrong, (std::vector<int>{kBachThu}));
  EXPECT_EQ(res.outcome, WinOutcome::WrongDeclaration);
  EXPECT_EQ(res.potAfter, 540);  // the pot stays, fed by this match
  // At a bet of 10, 12 points are 120 for each other seat; less the 10 put into the pot that is
  // 110. The declarer pays 3 x 120 + 10 = 370. The deltas sum to -40, which is what the pot
  // gained.
  EXPECT_EQ(res.delta, (std::vector<Money>{110, 110, -370, 110}));
}
