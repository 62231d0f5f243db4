#pragma once
// Crests (cước) of a win: what the hand truly holds, and the judgement of a declaration.

#include <cstdint>
#include <vector>

#include "server/rules/Hand.h"

namespace velmora::server::rules {

enum Crest : int {
  kThong = 0, kThienU = 1, kDiaU = 2, kChi = 3, kBachThu = 4, kBachThuChi = 5, kChiuU = 6, kUBon = 7,
  kThapThanh = 8, kBachDinh = 9, kTamDo = 10, kLeo = 11, kTom = 15, kKinhTuChi = 19, kThienKhai = 20,
  kBon = 24, kCoChiu = 28, kHoaRoiCuaPhat = 32, kXuong = 33, kCaLoiSanDinh = 34, kCaNhayDauThuyen = 35,
  kNhaLauXeHoi = 36, kThienU2 = 37, kChuaDoNatHoa = 38, kNguOngBatCa = 39,
};
inline constexpr int kCrestCount = 40;
// The village penalty for a wrong declaration, in points.
inline constexpr int kWrongDeclarationPoints = 12;

enum class WinMode : std::uint8_t { Drawn, Chiu, Thien };

struct WinContext {
  Counts concealed{};              // before the winning card; all 20 dealt cards for Thiên ù
  std::vector<TakenGroup> taken;
  Card winning = 0;                // 0 for Thiên ù
  WinMode mode = WinMode::Drawn;
  bool inOwnDoor = false;          // the winning card lay in the winner's own cửa
  int stiltDraws = 0;              // cards drawn from the stilt so far, this one included
  bool thong = false;              // the winner also won the previous match, validly
};

struct CrestOptions {
  bool gaBachDinh = true;
  bool gaTamDo = true;
  bool gaBachThuChi = true;
  int gaChiBachThu = 1;
  int pointsPerChicken = 0;  // some tables add points per chicken instead of paying from the pot
};

// Every crest that holds, strongest form only (counted crests as base + count - 1);
// {Xuông} when nothing else holds.
std::vector<int> trueCrests(const WinContext& ctx);

int crestPoints(int id);  // of one level; a counted crest's levels each count once
int crestDich(int id);
// Base id of the crest's family (levels of a counted crest, weaker/stronger pairs).
int crestFamily(int id);
// Number of units the id stands for (the level of a counted crest, else 1).
int crestUnits(int id);

// Highest points + the dịch of every other unit.
int scoreCrests(const std::vector<int>& crests);
int chickensOf(const std::vector<int>& crests, const CrestOptions& opts);

struct Judgement {
  std::vector<int> wrong;   // declared ids judged wrong
  std::vector<int> scored;  // right ids that count, one per family
  int points = 0;           // score, or -kWrongDeclarationPoints when any id is wrong
  int chickens = 0;
  bool valid() const { return wrong.empty(); }
};

Judgement judgeDeclaration(const WinContext& ctx, const std::vector<std::uint8_t>& declared,
                           const CrestOptions& opts = {});

// The crest of a scored win that earns a share of the server-wide jackpot (Thập thành, Bạch thủ
// chi, Chì bạch thủ or a picture crest, which holds Chì bạch thủ), or -1.
int jackpotCrest(const std::vector<int>& scored);
const char* jackpotCrestName(int crest);

// The crests a truthful player would declare (the strongest form of each true crest).
std::vector<std::uint8_t> honestDeclaration(const WinContext& ctx);

}  // namespace velmora::server::rules
