/*
 * Passes each libFuzzer input to the client's match record check.
 */
#include "fuzz/ClientFuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return velmora::fuzz::FuzzMatchRecord(data, size);
}
