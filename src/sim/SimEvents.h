#pragma once
// What a simulated run shows the user, in order, for the run's report.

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

using Event = std::variant<StatusEvent, BoxEvent, OpenFileEvent, ProgressEvent, ConsoleEvent, CloseEvent>;
using EventLog = std::vector<Event>;

}  // namespace sim
