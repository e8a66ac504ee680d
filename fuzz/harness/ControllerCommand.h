#pragma once
// How the controller target's input names a controller class and a command
// (shared with the seeds written for it).

#include <cstdint>

namespace fuzz {

enum class ControllerKind : std::uint8_t { Hid, OrcaHid, Vendor, Count };

enum class ControllerCommand : std::uint8_t {
    GetIdentity,
    IsHidClass,
    GetId,
    SetMode,
    WritePage,
    SetPage,
    Commit,
    GetStatus,
    Reset,
    ReadBlock,
    WriteBlock,
    RestoreDefaults,
    OpenChannel,
    CloseChannel,  // what the owning device does between commands
    Count,
};

}  // namespace fuzz
