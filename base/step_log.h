#pragma once
// Marks along a capture's way, for the benchmarks: where the program was started with
// ZOL_STEP_LOG naming a file, each mark appends one line, "<step> <seconds>", the seconds
// read from the monotonic clock (the clock a benchmark's own timings use). Without it a mark
// costs one test of a flag.

namespace zol {

// Opens the log named by ZOL_STEP_LOG, if any; once, at start, before any mark.
void openStepLogFromEnvironment();

// `step` is a fixed text without spaces.
void markStep(const char* step);

}  // namespace zol
