#include "server/rules/Win.h"

#include <algorithm>

namespace velmora::server::rules {
namespace {

struct RankChoice {
  int best = -1;       // most chắn at this rank, -1 if it cannot be paired
  int chan[3] = {};    // chắn per suit of one best choice
};

// Leftovers l0..l2 pair up as cạ iff their sum is even and no suit exceeds half of it.
bool caPairable(int a, int b, int c) {
  const int sum = a + b + c;
  return sum % 2 == 0 && 2 * std::max({a, b, c}) <= sum;
}

RankChoice solveRank(const Counts& f, int rank) {
  RankChoice rc;
  const int n[3] = {f[cardOf(rank, 1)], f[cardOf(rank, 2)], f[cardOf(rank, 3)]};
  for (int a = 0; a <= n[0] / 2; ++a)
    for (int b = 0; b <= n[1] / 2; ++b)
      for (int c = 0; c <= n[2] / 2; ++c) {
        if (!caPairable(n[0] - 2 * a, n[1] - 2 * b, n[2] - 2 * c)) continue;
        if (a + b + c > rc.best) {
          rc.best = a + b + c;
          rc.chan[0] = a, rc.chan[1] = b, rc.chan[2] = c;
        }
      }
  return rc;
}

bool validSlots(const Counts& f) { return f[0] == 0 && f[2] == 0; }

}  // namespace

int bestChan(const Counts& f) {
  if (!validSlots(f) || f[kChiChi] % 2) return -1;
  int total = f[kChiChi] / 2;
  for (int r = 2; r <= 9; ++r) {
    const auto rc = solveRank(f, r);
    if (rc.best < 0) return -1;
    total += rc.best;
  }
  return total;
}

bool singleWaitOn(const Counts& concealed, int fixed, Card w) {
  if (!isCard(w) || concealed[w] % 2 == 0 || hasBaDau(concealed)) return false;
  // With no ba đầu, w's rank has one odd suit; when it is w's, taking one w out leaves
  // nothing but chắn there, so the best arrangement's single is w.
  Counts rest = concealed;
  --rest[w];
  return bestChan(rest) + fixed == kWinChan - 1;
}

bool isWinning(const Counts& f, int fixed) {
  const int b = bestChan(f);
  return b >= 0 && b + fixed >= kWinChan;
}

std::vector<Card> waits(const Counts& concealed, int fixed) {
  std::vector<Card> out;
  Counts c = concealed;
  for (Card k : kKinds) {
    if (c[k] >= 4) continue;
    ++c[k];
    if (isWinning(c, fixed)) out.push_back(k);
    --c[k];
  }
  return out;
}

bool hasBaDau(const Counts& c) {
  for (int r = 2; r <= 9; ++r)
    if (c[cardOf(r, 1)] % 2 && c[cardOf(r, 2)] % 2 && c[cardOf(r, 3)] % 2) return true;
  return false;
}

std::vector<std::pair<Card, Card>> winPairs(const Counts& f) {
  std::vector<std::pair<Card, Card>> out;
  if (bestChan(f) < 0) return out;
  for (int i = 0; i < f[kChiChi] / 2; ++i) out.emplace_back(kChiChi, kChiChi);
  for (int r = 2; r <= 9; ++r) {
    const auto rc = solveRank(f, r);
    int left[3];
    for (int s = 1; s <= 3; ++s) {
      for (int i = 0; i < rc.chan[s - 1]; ++i) out.emplace_back(cardOf(r, s), cardOf(r, s));
      left[s - 1] = f[cardOf(r, s)] - 2 * rc.chan[s - 1];
    }
    // Pair the two largest leftovers until none remain.
    for (;;) {
      int hi = 0, mid = -1;
      for (int s = 1; s < 3; ++s)
        if (left[s] > left[hi]) hi = s;
      for (int s = 0; s < 3; ++s)
        if (s != hi && (mid < 0 || left[s] > left[mid])) mid = s;
      if (left[hi] == 0) break;
      --left[hi], --left[mid];
      const int a = std::min(hi, mid) + 1, b = std::max(hi, mid) + 1;
      out.emplace_back(cardOf(r, a), cardOf(r, b));
    }
  }
  return out;
}

}  // namespace velmora::server::rules
