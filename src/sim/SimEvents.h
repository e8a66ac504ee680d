#pragma once
// What a simulated run shows the user, in order, for the run's report.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace sim {

struct StatusEvent {
    std::string text;
};
struct BoxEvent {
    std::string caption;
    std::string text;
    std::string type;    // "ok" or "yesno"
    std::string answer;  // "ok", "yes" or "no"
};
struct OpenFileEvent {
    std::optional<std::string> path;
};  // null: cancelled
struct ProgressEvent {
    int position = 0;
};
struct ConsoleEvent {
    std::string text;
};
struct CloseEvent {};
// A controller plugged in while the run waited (arrivesAtMs), by name.
struct ArrivalEvent {
    std::string controller;
};
// An auto-detect run starts an update cycle (from 1).
struct CycleEvent {
    std::uint32_t cycle = 0;
};

using Event = std::variant<StatusEvent, BoxEvent, OpenFileEvent, ProgressEvent, ConsoleEvent, CloseEvent, ArrivalEvent,
                           CycleEvent>;
using EventLog = std::vector<Event>;

}  // namespace sim
