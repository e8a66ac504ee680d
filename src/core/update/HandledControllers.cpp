/*
 * Keeps unique (port path, version) pairs. Add stores what a cycle left, and Holds needs an exact
 * match.
 */
#include "update/HandledControllers.h"

#include <algorithm>
#include <utility>

void HandledControllers::Add(const ControllerRecord& record) {
    // The version read back after the update wins; otherwise the version found before it.
    Entry left{record.before.portPath, record.versionAfter ? record.versionAfter : record.before.firmwareVersion};
    if (std::find(entries_.begin(), entries_.end(), left) == entries_.end()) entries_.push_back(std::move(left));
}

bool HandledControllers::Holds(const ControllerIdentity& found) const {
    const Entry entry{found.portPath, found.firmwareVersion};
    return std::find(entries_.begin(), entries_.end(), entry) != entries_.end();
}
