#pragma once
// For benchmarks only: with VELLORAN_BENCH_GC set, the page may call "bench.collect_garbage",
// which has the web process collect its JavaScript garbage, so that a memory figure counts what
// the page holds rather than what it has not yet collected. Without the variable the command is
// neither registered nor admitted.

#include <cstdlib>
#include <string_view>

namespace vl::shell {

inline constexpr std::string_view BENCH_GC_COMMAND = "bench.collect_garbage";

inline bool bench_gc_enabled() { return std::getenv("VELLORAN_BENCH_GC") != nullptr; }

}  // namespace vl::shell
