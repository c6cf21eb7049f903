// The process-wide millisecond tick and the clocks every layer reads for "now".
// The tick is the steady clock in milliseconds (low 32 bits), read when asked, so keeping it
// current costs nothing while nobody looks. Tests and simulations may set it instead: from
// setTickMs or advanceTickMs on it holds the value they give until followSteadyClock(). All
// values are atomics, so any thread may call any function here.
#pragma once

#include <cstdint>

namespace Pelorvane {

// The 32-bit millisecond tick: one clock reading (or a relaxed load while set by hand).
uint32_t getTickMs();

// Sets the tick, the 100 ms count (ms / 100) and the millisecond within it (ms % 100), and holds
// them there.
void setTickMs(uint32_t ms);

// One simulated millisecond from the current value, held. After a wrap the tick reads 1, never 0.
void advanceTickMs();

// The tick follows the steady clock again (what a runtime asks for when it starts).
void followSteadyClock();

// Milliseconds from `since` to the tick, right across the 32-bit wrap.
uint32_t elapsedTickMs(uint32_t since);

// The count of 100 ms steps kept beside the tick (freshness windows of the value store).
uint32_t tick100Ms();

// The millisecond within the current 100 ms step, 0 to 99.
uint8_t tickSub100Ms();

// Monotonic milliseconds since the process started; never steps back with the wall clock.
uint64_t processClockMs();

// Current UTC time in 100 ns units since 1 January 1601.
uint64_t preciseSystemTime();

}  // namespace Pelorvane
