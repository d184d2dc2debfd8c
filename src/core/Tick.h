#pragma once
// Monotonic millisecond tick counts (the steady clock; unaffected by changes of the wall clock).

#include <cstdint>

// Milliseconds since an arbitrary start; never goes back.
uint64_t GetTickCount64();

// The low 32 bits of GetTickCount64: wraps after about 49.7 days. Differences of two such ticks taken
// as uint32_t stay right across one wrap.
uint32_t GetTickCount32();
