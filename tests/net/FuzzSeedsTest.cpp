// Replays the client fuzz targets' seeds through their entry points, so every test run checks
// what the fuzzers check; the hostile documents of the fixes are among them.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/ClientFuzzEntries.h"

namespace {

using Entry = int (*)(const std::uint8_t*, std::size_t);

std::vector<std::uint8_t> bytesOf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(FuzzSeeds, EveryTargetRunsItsSeedsAndTheirTruncations) {
    const struct {
        const char* corpus;
        Entry entry;
    } targets[] = {{"remote_config", velmora::fuzz::FuzzRemoteConfig},
                   {"dynamic_config", velmora::fuzz::FuzzDynamicConfig},
                   {"plist", velmora::fuzz::FuzzPlist},
                   {"response", velmora::fuzz::FuzzResponse},
                   {"match_record", velmora::fuzz::FuzzMatchRecord}};
    for (const auto& target : targets) {
        SCOPED_TRACE(target.corpus);
        const auto dir = std::filesystem::path(VELMORA_SOURCE_DIR) / "fuzz" / "corpus" / target.corpus;
        std::size_t seeds = 0;
        for (const auto& file : std::filesystem::directory_iterator(dir)) {
            const auto bytes = bytesOf(file.path());
            // Every cut of the seed, so short reads at each field are covered too.
            for (std::size_t cut = 0; cut <= bytes.size(); ++cut) target.entry(bytes.data(), cut);
            ++seeds;
        }
        EXPECT_GT(seeds, 0u);
    }
    // The two crash inputs that started it: 200 KB of "[" and a plist nested 200 000 deep.
    const std::string brackets(200 * 1024, '[');
    velmora::fuzz::FuzzRemoteConfig(reinterpret_cast<const std::uint8_t*>(brackets.data()), brackets.size());
    std::string deep = "<plist><dict><key>k</key>";
    for (int i = 0; i < 200000; ++i) deep += "<array>";
    for (int i = 0; i < 200000; ++i) deep += "</array>";
    deep += "</dict></plist>";
    velmora::fuzz::FuzzPlist(reinterpret_cast<const std::uint8_t*>(deep.data()), deep.size());
}

}  // namespace
