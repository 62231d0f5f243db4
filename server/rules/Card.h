#pragma once
// Cards of the 100-card deck and their one-byte ids.
//
// id m = 3 * (rank - 1) + (suit - 1); rank is the card's number (Chi chi counts as 1),
// suit 1 = Văn, 2 = Vạn, 3 = Sách. Chi chi is rank 1 suit 2, so m = 1; 0, 2 and 27+ are no card.

#include <array>
#include <cstdint>
#include <vector>

namespace velmora::server::rules {

using Card = std::uint8_t;

inline constexpr int kCardSlots = 27;  // ids 0..26; only 25 of them are cards
inline constexpr int kDeckSize = 100;
inline constexpr Card kChiChi = 1;
// Which Ngũ shows the boat is not settled; one constant so it can change.
inline constexpr Card kBoatCard = 14;

constexpr bool isCard(int m) { return m == 1 || (m >= 3 && m <= 26); }
constexpr int rankOf(Card c) { return c / 3 + 1; }
constexpr int suitOf(Card c) { return c % 3 + 1; }
constexpr Card cardOf(int rank, int suit) { return static_cast<Card>(3 * (rank - 1) + (suit - 1)); }
constexpr bool isRed(Card c) { return c == 1 || c == 22 || c == 23 || c == 25 || c == 26; }
// Picture number of the face: ten times the rank plus the suit ("93.png").
constexpr int frameOf(Card c) { return 10 * rankOf(c) + suitOf(c); }

// The signed byte rows use for a card drawn from the stilt, read unsigned on the wire.
constexpr std::uint8_t drawnByte(Card c) { return static_cast<std::uint8_t>(256 - c); }
constexpr int8_t signedDrawn(Card c) { return static_cast<int8_t>(-static_cast<int>(c)); }

// The 25 kinds in increasing id.
constexpr std::array<Card, 25> kKinds = {1,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
                                         15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26};

// Four copies of every kind, in id order (shuffle before use).
std::vector<Card> makeDeck();

// Per-id card counts of a set of cards.
using Counts = std::array<std::uint8_t, kCardSlots>;
int countCards(const Counts& c);

// Deterministic generator (splitmix64), the same sequence on every platform.
class Rng {
public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [0, n), n > 0, without modulo bias.
  std::uint32_t below(std::uint32_t n) {
    const std::uint64_t limit = UINT64_MAX - UINT64_MAX % n;
    std::uint64_t v;
    do v = next();
    while (v >= limit);
    return static_cast<std::uint32_t>(v % n);
  }
  template <class T>
  void shuffle(std::vector<T>& v) {
    for (std::size_t i = v.size(); i > 1; --i) std::swap(v[i - 1], v[below(static_cast<std::uint32_t>(i))]);
  }

private:
  std::uint64_t state_;
};

}  // namespace velmora::server::rules
