/*
 * Turns a picture number into the words, marks and ink of its card through tables indexed by its
 * two digits; a number outside the deck returns the default face with `used` false.
 */
#include "tools/assetgen/CardFaces.h"

namespace velmora::assets {

CardFace cardFace(int n) {
  static const char* ranks[] = {"", "Chi chi", "Nhị", "Tam", "Tứ", "Ngũ", "Lục", "Thất", "Bát", "Cửu"};
  static const char* numerals[] = {"", "", "二", "三", "四", "五", "六", "七", "八", "九"};
  static const char* suits[] = {"", "Văn", "Vạn", "Sách"};
  static const char* marks[] = {"", "文", "萬", "索"};
  CardFace face;
  // 82 gives rank 8 and suit 2: Bát of Vạn, in red.
  int rank = n / 10, suit = n % 10;
  if (rank < 1 || rank > 9 || suit < 1 || suit > 3) return face;
  if (rank == 1 && suit != 2) return face;  // only Chi chi carries rank 1
  face.used = true;
  face.rank = ranks[rank];
  if (rank > 1) {
    face.suit = suits[suit];
    face.numeral = numerals[rank];
    face.suitMark = marks[suit];
  }
  face.red = (rank == 1) || ((rank == 8 || rank == 9) && suit != 1);
  return face;
}

}  // namespace velmora::assets
