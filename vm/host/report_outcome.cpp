// Prints what a simulated run's report says about its outcome, in the form
// the virtual-machine runs are compared in ("exit=N mode=... ...").
// Usage: zq_vm_report_outcome REPORT.json [CONTROLLER_INDEX]

#include "vm/host/ReportOutcome.h"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

// Exits 2 on usage errors, on a bad index and on an unreadable file. It exits 1 when the text is
// not a usable report, and 0 after printing the line.
int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s REPORT.json [CONTROLLER_INDEX]\n", argv[0]);
        return 2;
    }
    std::size_t index = 0;
    if (argc == 3) {
        const std::string text = argv[2];
        // from_chars takes plain decimal digits only, so "-1", "+1", " 1" and "1x" are rejected.
        // Without the argument the index stays 0.
        const auto [stop, fault] = std::from_chars(text.data(), text.data() + text.size(), index);
        if (fault != std::errc{} || stop != text.data() + text.size()) {
            std::fprintf(stderr, "%s: not a controller index\n", argv[2]);
            return 2;
        }
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot read\n", argv[1]);
        return 2;
    }
    // Reads the whole file unchanged, in binary mode, so the JSON parser sees the exact bytes.
    const std::string report((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string error;
    const std::optional<vm::ReportOutcome> outcome = vm::ReadReportOutcome(report, index, error);
    if (!outcome) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 1;
    }
    std::printf("%s\n", vm::OutcomeLine(*outcome).c_str());
    return 0;
}
