/*
 * Works out which crests a win holds and turns a declaration into points. trueCrests rebuilds the
 * full hand from the context and lists the ids that hold; judgeDeclaration checks each declared id
 * against that list, keeps the strongest per family, and has scoreCrests and chickensOf price what
 * is left. Families tie these steps together: a weaker id is accepted when a stronger one of its
 * family holds. No state is kept between calls.
 */
#include "server/rules/Crest.h"

#include <algorithm>

#include "server/rules/Win.h"

namespace velmora::server::rules {
namespace {

struct Value {
  int points, dich;
};

// Counted crests carry their level in the id, as base + level - 1. Id 19 lies inside the range but
// has no levels, so it is left out.
bool counted(int id) { return id >= 11 && id <= 31 && id != kKinhTuChi; }

Value valueOf(int id) {
  // Levels share the value of their base, so id 13 is looked up as kLeo; the units are multiplied
  // in later by scoreCrests.
  switch (counted(id) ? crestFamily(id) : id) {
    case kBachThu: return {4, 1};
    case kBachThuChi: return {6, 3};
    case kThapThanh: return {12, 9};
    case kBachDinh: return {7, 4};
    case kTamDo: return {8, 5};
    case kLeo: return {5, 2};
    case kTom: return {4, 1};
    case kKinhTuChi: return {12, 9};
    case kHoaRoiCuaPhat:
    case kCaLoiSanDinh:
    case kCaNhayDauThuyen:
    case kChuaDoNatHoa: return {20, 17};
    case kNhaLauXeHoi:
    case kNguOngBatCa: return {40, 37};
    case kXuong: return {2, 0};
    default: return {3, 1};  // Thông, Thiên ù, Địa ù, Chì, Chíu ù, Ù bòn, Có thiên khai/bòn/chíu
  }
}

bool isPicture(int id) {
  return id == kHoaRoiCuaPhat || id == kCaLoiSanDinh || id == kCaNhayDauThuyen || id == kNhaLauXeHoi ||
         id == kChuaDoNatHoa || id == kNguOngBatCa;
}

bool has(const std::vector<int>& v, int id) { return std::find(v.begin(), v.end(), id) != v.end(); }

// Strength inside a family, to keep the best right id of several.
int strength(int id) { return counted(id) ? crestUnits(id) : crestPoints(id); }

}  // namespace

// Levels go to their base and the stronger of a pair to the weaker, so two ids can be compared by
// family first and by strength second.
int crestFamily(int id) {
  if (id >= 11 && id <= 14) return kLeo;
  if (id >= 15 && id <= 18) return kTom;
  if (id >= 20 && id <= 23) return kThienKhai;
  if (id >= 24 && id <= 27) return kBon;
  if (id >= 28 && id <= 31) return kCoChiu;
  if (id == kBachThuChi) return kBachThu;
  if (id == kNhaLauXeHoi) return kHoaRoiCuaPhat;
  if (id == kNguOngBatCa) return kCaNhayDauThuyen;
  if (id == kThienU2) return kThienU;
  return id;
}

// Id 13 is 13 - 11 + 1 = 3 units of kLeo.
int crestUnits(int id) { return counted(id) ? id - crestFamily(id) + 1 : 1; }
int crestPoints(int id) { return valueOf(id).points; }
int crestDich(int id) { return valueOf(id).dich; }

std::vector<int> trueCrests(const WinContext& ctx) {
  std::vector<int> out;
  const bool thien = ctx.mode == WinMode::Thien;
  Counts free = ctx.concealed;
  // For Thiên ù the concealed cards are already the whole hand and there is no winning card to
  // add.
  if (!thien) ++free[ctx.winning];
  Counts all = free;
  addCards(all, ctx.taken);
  const int chan = bestChan(free) + fixedChan(ctx.taken);
  int red = 0;
  for (Card k : kKinds)
    if (isRed(k)) red += all[k];

  if (ctx.thong) out.push_back(kThong);
  if (thien) out.push_back(kThienU);
  if (!thien && ctx.stiltDraws <= 1) out.push_back(kDiaU);
  const bool chi = !thien && ctx.inOwnDoor;
  if (chi) out.push_back(kChi);

  int bachThu = -1;
  if (thien) {
    // With no winning card there is no wait to examine, so the number of chắn decides instead.
    if (chan == kWinChan) bachThu = kBachThu;
  } else if (singleWaitOn(ctx.concealed, fixedChan(ctx.taken), ctx.winning)) {
    bachThu = ctx.winning == kChiChi ? kBachThuChi : kBachThu;
  }
  if (bachThu >= 0) out.push_back(bachThu);
  if (ctx.mode == WinMode::Chiu) out.push_back(kChiuU);
  // One copy in hand, the drawn one and a taken chắn make all four of the kind.
  if (ctx.mode == WinMode::Drawn && ctx.concealed[ctx.winning] == 1) {
    for (const auto& g : ctx.taken)
      if (g.kind == GroupKind::Chan && g.cards[0] == ctx.winning) {
        out.push_back(kUBon);
        break;
      }
  }
  if (chan == 10) out.push_back(kThapThanh);
  if (red == 0) out.push_back(kBachDinh);
  if (red == 8) out.push_back(kTamDo);
  // The scarcest of the three cards sets the number of full sets: counts 2, 3, 2 give k = 2 and id
  // 12.
  if (int k = std::min({all[25], all[23], all[kChiChi]}); k > 0) out.push_back(kLeo + std::min(k, 4) - 1);
  if (int k = std::min({all[7], all[8], all[18]}); k > 0) out.push_back(kTom + std::min(k, 4) - 1);
  // Chi chi is itself red, so four reds with four Chi chi means no other red card.
  if (all[kChiChi] == 4 && red == 4) out.push_back(kKinhTuChi);
  int fours = 0;
  // Looks at the hand before the winning card, so a fourth copy that arrives with the win does not
  // count.
  for (Card k : kKinds)
    if (ctx.concealed[k] == 4) ++fours;
  if (fours) out.push_back(kThienKhai + fours - 1);
  int bon = 0, chiu = 0;
  for (Card k : kKinds) {
    int chanGroups = 0;
    for (const auto& g : ctx.taken)
      if (g.kind == GroupKind::Chan && g.cards[0] == k) ++chanGroups;
    if (chanGroups >= 2) ++bon;
  }
  for (const auto& g : ctx.taken)
    if (g.kind == GroupKind::Chiu) ++chiu;
  if (bon) out.push_back(kBon + std::min(bon, 4) - 1);
  if (chiu) out.push_back(kCoChiu + std::min(chiu, 4) - 1);

  // Picture crests need both Chì and a single wait; the winning card then selects which ones are
  // possible.
  if (chi && bachThu >= 0) {
    const Card w = ctx.winning;
    if (w == 4) {
      if (all[13] >= 2 && all[10] >= 2) out.push_back(kNhaLauXeHoi);
      else if (all[13] >= 1) out.push_back(kHoaRoiCuaPhat);
    } else if (w == 22) {
      if (all[13] >= 1) out.push_back(kCaLoiSanDinh);
      // The two boat crests are one family, so only the stronger is listed; the crest above is a
      // separate family and can stand beside either.
      if (all[kChiChi] >= 2 && all[kBoatCard] >= 2) out.push_back(kNguOngBatCa);
      else if (all[kBoatCard] >= 2) out.push_back(kCaNhayDauThuyen);
    } else if (w == 13 && all[4] >= 1) {
      out.push_back(kChuaDoNatHoa);
    }
  }
  if (out.empty()) out.push_back(kXuong);
  return out;
}

int scoreCrests(const std::vector<int>& crests) {
  // Every unit adds its dịch; the best unit adds its points instead.
  int best = 0, bestDich = 0, dichSum = 0;
  // Chì (3, 1) with kLeo at level 2 (5, 2 twice) gives best 5 and a dịch sum of 5, so 5 + 5 - 2 =
  // 8.
  for (int id : crests) {
    const auto v = valueOf(id);
    for (int u = 0; u < crestUnits(id); ++u) {
      dichSum += v.dich;
      if (v.points > best) best = v.points, bestDich = v.dich;
    }
  }
  return crests.empty() ? 0 : best + dichSum - bestDich;
}

int chickensOf(const std::vector<int>& c, const CrestOptions& o) {
  const bool bt = has(c, kBachThu) || has(c, kBachThuChi);
  int n = 0;
  if (has(c, kThapThanh)) ++n;
  if (has(c, kKinhTuChi)) ++n;
  if (has(c, kUBon) && bt) ++n;
  if (o.gaBachDinh && has(c, kBachDinh)) ++n;
  if (o.gaTamDo && has(c, kTamDo)) ++n;
  if (o.gaBachThuChi && has(c, kBachThuChi)) ++n;
  const bool picture = std::any_of(c.begin(), c.end(), isPicture);
  // Chì bạch thủ and a picture share one award, so holding both does not pay twice.
  if ((has(c, kChi) && bt) || picture) n += o.gaChiBachThu;
  return n;
}

Judgement judgeDeclaration(const WinContext& ctx, const std::vector<std::uint8_t>& declared,
                           const CrestOptions& opts) {
  const auto truth = trueCrests(ctx);
  auto right = [&](int id) {
    // Declared ids are raw bytes and may lie beyond the last crest.
    if (id < 0 || id >= kCrestCount) return false;
    const int fam = crestFamily(id);
    for (int t : truth) {
      if (crestFamily(t) != fam) continue;
      // Claiming less than the truth is right, claiming more is wrong: with id 12 true, 11 passes
      // and 13 fails.
      if (counted(id)) return crestUnits(t) >= crestUnits(id);
      return t == id || strength(t) >= strength(id);
    }
    return false;
  };
  Judgement j;
  // Xuông claims a plain win: it scores 2 whatever else the list holds.
  if (std::find(declared.begin(), declared.end(), kXuong) != declared.end()) {
    j.scored = {kXuong};
    j.points = scoreCrests(j.scored);
    return j;
  }
  std::vector<int> best;  // per family, the strongest right id
  for (auto raw : declared) {
    const int id = raw;
    if (!right(id)) {
      j.wrong.push_back(id);
      continue;
    }
    auto it = std::find_if(best.begin(), best.end(), [&](int b) { return crestFamily(b) == crestFamily(id); });
    if (it == best.end()) best.push_back(id);
    else if (strength(id) > strength(*it)) *it = id;
  }
  // One wrong id costs the whole declaration: scored stays empty and no chickens are counted.
  if (!j.wrong.empty()) {
    j.points = -kWrongDeclarationPoints;
    return j;
  }
  // An empty declaration is treated as Xuông and scores 2.
  if (best.empty()) best.push_back(kXuong);
  j.scored = best;
  j.points = scoreCrests(best);
  j.chickens = chickensOf(best, opts);
  j.points += j.chickens * opts.pointsPerChicken;
  return j;
}

std::vector<std::uint8_t> honestDeclaration(const WinContext& ctx) {
  std::vector<std::uint8_t> out;
  for (int id : trueCrests(ctx)) out.push_back(static_cast<std::uint8_t>(id));
  return out;
}

// The order is the priority when several apply. Bạch thủ chi is tested before Chì, so the last
// test needs only plain Bạch thủ.
int jackpotCrest(const std::vector<int>& c) {
  if (has(c, kThapThanh)) return kThapThanh;
  if (has(c, kBachThuChi)) return kBachThuChi;
  if (std::any_of(c.begin(), c.end(), isPicture) || (has(c, kChi) && has(c, kBachThu))) return kChi;
  return -1;
}

const char* jackpotCrestName(int crest) {
  switch (crest) {
    case kThapThanh: return "Thập thành";
    case kBachThuChi: return "Bạch thủ chi";
    case kChi: return "Chì bạch thủ";
    default: return "";
  }
}

}  // namespace velmora::server::rules
