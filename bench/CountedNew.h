#pragma once
// Heap allocations made by this program so far, counted by the replaced operator new in
// CountedNew.cpp (linked into the benchmarks that report "allocs").
#include <cstdint>

std::int64_t allocationsSoFar();
