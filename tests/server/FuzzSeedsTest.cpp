// The server fuzz targets' seeds, replayed through their entry points: each runs to its end with
// the sanitizers watching.

#include "fuzz/ServerFuzzEntries.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

int replay(const std::string& folder, int (*entry)(const std::uint8_t*, std::size_t)) {
  int files = 0;
  for (const auto& file : std::filesystem::directory_iterator(std::string(VELMORA_SOURCE_DIR) + "/fuzz/seeds/" + folder)) {
    std::ifstream in(file.path(), std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    entry(bytes.data(), bytes.size());
    ++files;
  }
  return files;
}

TEST(FuzzSeeds, ServerRequestsRunThrough) { EXPECT_GT(replay("server_requests", velmora::fuzz::FuzzServerRequests), 0); }

TEST(FuzzSeeds, MatchLogsRunThrough) { EXPECT_GT(replay("match_log", velmora::fuzz::FuzzMatchLog), 0); }

TEST(FuzzSeeds, ContentRequestsRunThrough) {
  EXPECT_GT(replay("content_requests", velmora::fuzz::FuzzContentRequest), 0);
}

}  // namespace
