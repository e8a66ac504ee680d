#pragma once
// What a simulated run's report says about its outcome, in the form the
// virtual-machine runs are compared in: the exit status as a POSIX shell sees
// it (the low 8 bits) and one controller's summary line.

#include "vm/guest/EmulatedController.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vm {

struct ReportOutcome {
    int shellExitStatus = 0;
    ControllerSnapshot controller;
};

// None, with a one-line reason in `error`, when the text is not a report or
// has no controller `index`.
std::optional<ReportOutcome> ReadReportOutcome(std::string_view reportJson, std::size_t index, std::string& error);

// "exit=N " followed by the controller's summary line.
std::string OutcomeLine(const ReportOutcome& outcome);

}  // namespace vm
