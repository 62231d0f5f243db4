#pragma once

#include <string>

namespace velmora::assets {

// What a Chắn card face shows, by its picture number (ten times the rank plus the suit).
struct CardFace {
  std::string rank;      // "Nhị" … "Cửu", "Chi chi"
  std::string suit;      // "Văn", "Vạn", "Sách"; empty for Chi chi
  std::string numeral;   // the rank in its Chinese numeral, 二 … 九; empty for Chi chi
  std::string suitMark;  // 文, 萬 or 索; empty for Chi chi
  bool red = false;      // printed in red ink: Chi chi, Bát and Cửu of Vạn and Sách
  bool used = false;     // one of the deck's 25 faces
};
CardFace cardFace(int pictureNumber);

// Red cards also carry a solid corner in their ink at the top left, the part a fan leaves in
// view: a cue that holds when red and black look alike. The corner is the triangle inside the
// card's inner frame whose legs, from (kRedMarkInset, kRedMarkInset), are kRedMarkLeg long.
constexpr float kRedMarkInset = 2.5f;
constexpr float kRedMarkLeg = 13.0f;

}  // namespace velmora::assets
