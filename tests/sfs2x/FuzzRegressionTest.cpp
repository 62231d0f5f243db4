// Runs the fuzz entry points over the reference vectors, hostile seeds and simple mutations of
// them, so every test run exercises what the fuzzers check (they abort on a broken invariant).

#include <gtest/gtest.h>

#include "fuzz/Sfs2xFuzzEntries.h"
#include "sfs2x/Vectors.h"

namespace velmora::sfs2x {
namespace {

std::vector<std::vector<std::uint8_t>> Seeds() {
  std::vector<std::vector<std::uint8_t>> seeds;
  for (const auto& v : testing::Vectors().GetArray()) seeds.push_back(testing::HexOf(v));
  for (const char* hex : {"", "12", "127fff", "1200010001 6b 0a 7fffffff", "88 ffffffff 12", "a00004 789c0300",
                          "11 0001 11 0001 11 0001 11 0000", "1200010001 6b 14 80000000"}) {
    seeds.push_back(json::FromHex(hex));
  }
  return seeds;
}

void Both(const std::vector<std::uint8_t>& bytes) {
  fuzz::FuzzSfsObject(bytes.data(), bytes.size());
  fuzz::FuzzSfsPacket(bytes.data(), bytes.size());
  fuzz::FuzzSfsEncryptedPacket(bytes.data(), bytes.size());
}

TEST(FuzzRegression, SeedsAndTheirMutationsKeepTheInvariants) {
  for (const auto& seed : Seeds()) {
    Both(seed);
    if (seed.size() > 600) continue;  // mutate the small ones only
    // Every truncation and every single-byte change to a few telling values.
    for (std::size_t cut = 0; cut < seed.size(); ++cut) Both({seed.begin(), seed.begin() + cut});
    for (std::size_t i = 0; i < seed.size(); ++i) {
      for (std::uint8_t value : {0x00, 0x01, 0x13, 0x7f, 0x80, 0xff}) {
        auto mutated = seed;
        mutated[i] = value;
        Both(mutated);
        // The object decoder sees the envelope directly, past the packet header.
        if (mutated.size() > 3 && (mutated[0] & 0x80)) Both({mutated.begin() + 3, mutated.end()});
      }
    }
  }
}

}  // namespace
}  // namespace velmora::sfs2x
