#pragma once

namespace weft {

// Timestamps of the start's steps for the benchmarks (bench/startup_profile.py). Only builds
// configured with TEVLORA_STARTUP_MARKS (the bench preset's) write them; elsewhere a call
// returns at once. Then each call appends "<ms since exec> <step>" on the monotonic clock to
// the file named by WEFT_STARTUP_MARKS, taking the exec time from WEFT_EXEC_NS
// (bench/time_to_map sets it); without those variables it does nothing either.
void mark_startup(const char* step);

} // namespace weft
