#pragma once
// The controllers a run has handled, known by where they are plugged in and
// the firmware version they were left with: a controller found again at the
// same port with that version is the same one; another version there is a
// newcomer. Controllers whose port cannot be told match on the version alone.

#include "update/RunRecord.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class HandledControllers {
public:
    // Remembers the controller of `record` as the cycle left it.
    void Add(const ControllerRecord& record);
    bool Holds(const ControllerIdentity& found) const;

private:
    struct Entry {
        std::string portPath;
        std::optional<std::uint16_t> version;
        bool operator==(const Entry&) const = default;
    };
    std::vector<Entry> entries_;
};
