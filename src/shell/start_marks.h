#pragma once
// Start-up marks for the start-up benchmark. With VELLORAN_START_MARKS set, each mark is written
// to the standard error stream as "start-mark <name> <ms since exec>". Exec is the CLOCK_MONOTONIC
// time in nanoseconds given in VELLORAN_EXEC_NS by the program that started us, or else the
// process's start time from /proc/self/stat (to 10 ms). Without the variable a mark costs one test.

#include <string_view>

namespace vl::shell {

bool start_marks_enabled();
void start_mark(std::string_view name);
// Milliseconds since exec, on the marks' clock.
double ms_since_exec();
// The wall-clock time of exec in milliseconds since the epoch, to place the page's marks.
double exec_epoch_ms();

}  // namespace vl::shell
