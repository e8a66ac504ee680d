#include "update/HandledControllers.h"

#include <algorithm>

void HandledControllers::Add(const ControllerRecord& record) {
    const std::optional<std::uint16_t> version =
        record.versionAfter ? record.versionAfter : record.before.firmwareVersion;
    ControllerIdentity left = record.before;
    left.firmwareVersion = version;
    if (Holds(left)) return;
    entries_.push_back(Entry{record.before.portPath, version});
}

bool HandledControllers::Holds(const ControllerIdentity& found) const {
    return std::any_of(entries_.begin(), entries_.end(), [&found](const Entry& entry) {
        return entry.portPath == found.portPath && entry.version == found.firmwareVersion;
    });
}
