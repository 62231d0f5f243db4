/*
 * Maps cards and match events to positions in a fixed table of sound names. An event either names
 * its card, through a name built from rank and suit, or has a set phrase. Both are looked up by
 * text, and whatever has no entry gives the silent value.
 */
#include "server/rules/Sound.h"

#include <cstring>

namespace velmora::server::rules {
namespace {

// A sound's number is its position here, so inserting or reordering names renumbers the others.
// The names are not strictly sorted, so a binary search would miss some.
constexpr const char* kNames[kSoundCount] = {
    "anchoso", "angidanhnay", "angidanhnaychangmaymau", "anluon", "baovecheocanh", "batsach", "batvan", "batvanj",
    "bomdo", "bottom", "botomomleo", "cakheo", "caulai", "chayrothoi", "chichi", "chiuchiu", "chonggay",
    "chuachiroi", "cudida", "cuusach", "cuuvan", "cuuvanj", "danhcacaluon", "danhcailayaimau",
    "danhchingoichochidung", "dayroi", "dinotluon", "duoian", "duoidung", "duoiluon", "hetbatroi", "hetcuuroi",
    "hetlucroi", "hetnguroi", "hettamroi", "hetthatroi", "hetturoi", "lucsach", "lucvan", "lucvanj", "nguchua",
    "ngusach", "nguvan", "nguvangoichichi", "nguvanj", "nhairoi", "nhatdinhiu", "nhidao", "nhisach", "nhivan",
    "nhivanj", "nhoxa", "nhoxacaybat", "nhoxacaycuu", "nhoxacayluc", "nhoxacayngu", "nhoxacaythat",
    "nhoxacaytunhe", "nhoxacaynhi", "nhoxacaytam", "oihetnhiroi", "phatom", "phatom1", "quocdat", "rarongthoi",
    "tamsach", "tamvan", "tamvanj", "taydo", "thatsach", "thatvan", "thatvanj", "thatvong", "tubung", "tusach",
    "tuvan", "tuvanj", "tuxebo", "uluon", "unhanhnao", "uroi"};

// Needs an exact match; a misspelt name yields silence, not an error.
int indexOf(const char* name) {
  for (int i = 0; i < kSoundCount; ++i)
    if (std::strcmp(kNames[i], name) == 0) return i;
  return kNoSound;
}

}  // namespace

// Out-of-range numbers, kNoSound among them, give an empty string, never null.
const char* soundName(int index) { return index >= 0 && index < kSoundCount ? kNames[index] : ""; }

int cardSound(Card c) {
  // Answered first because its name is not made of a rank and a suit.
  if (c == kChiChi) return indexOf("chichi");
  if (!isCard(c)) return kNoSound;
  static constexpr const char* kRank[] = {"", "", "nhi", "tam", "tu", "ngu", "luc", "that", "bat", "cuu"};
  // Văn is spelt "van", Vạn "vanj" (the tone mark typed as j).
  static constexpr const char* kSuit[] = {"", "van", "vanj", "sach"};
  // The longest name, "thatsach", needs 9 bytes with its terminator. Bát Vạn becomes "bat" +
  // "vanj", which is entry 7.
  char name[16];
  std::strcpy(name, kRank[rankOf(c)]);
  std::strcat(name, kSuit[suitOf(c)]);
  return indexOf(name);
}

int eventSound(const Event& e) {
  switch (e.type) {
    case EventType::Discarded:
    case EventType::Answered:
    case EventType::Drawn: return cardSound(static_cast<Card>(e.card));
    case EventType::Taken: return indexOf("anluon");
    case EventType::Passed: return indexOf("duoiluon");
    case EventType::Penet: return indexOf("chiuchiu");
    case EventType::WinClaimed: return indexOf("uroi");
    default: return kNoSound;
  }
}

}  // namespace velmora::server::rules
