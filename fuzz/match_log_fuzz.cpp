/*
 * Passes each libFuzzer input to the stored match log check.
 */
#include "fuzz/ServerFuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return velmora::fuzz::FuzzMatchLog(data, size);
}
