#pragma once
// A rule a fuzz target checks on every input. A broken rule prints what broke
// and aborts, so libFuzzer keeps the input as a crash like any sanitizer report.

#include <cstdio>
#include <cstdlib>

namespace fuzz {

[[noreturn]] inline void RuleBroken(const char* rule, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: rule broken: %s\n", file, line, rule);
    std::abort();
}

}  // namespace fuzz

#define ZQ_FUZZ_CHECK(rule) ((rule) ? static_cast<void>(0) : ::fuzz::RuleBroken(#rule, __FILE__, __LINE__))
