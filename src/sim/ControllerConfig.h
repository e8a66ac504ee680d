#pragma once
// How one simulated controller is set up: what it reports, how it behaves over
// time and which of its transfers go wrong. Plain settings, filled from a
// scenario file or directly by tests.

#include "base/ControllerVendorId.h"
#include "base/Products.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

inline constexpr std::size_t Block1Size = 26;
inline constexpr std::size_t Block5Size = 4;
inline constexpr std::uint32_t VendorPageSize = 64;
inline constexpr std::uint32_t MaxHidPageSize = 255 * 256;  // identity byte 21 holds page size / 256

// The vendor ID that "foreign" controllers and interfaces report: never the accepted one.
inline constexpr std::uint16_t ForeignVendorId = static_cast<std::uint16_t>(~ControllerVendorId);

using Block1 = std::array<std::uint8_t, Block1Size>;
using Block5 = std::array<std::uint8_t, Block5Size>;

// How the simulated computer gives addresses (HID interface instances, driver
// numbers) to interfaces that come back on the bus.
enum class AddressMode {
    Reuse,   // the lowest free address of its kind, as Linux hidraw nodes and the driver's numbers
    Unique,  // never reused; a HID path names vendor and product, as on Windows
};

// How the program reaches the controller.
enum class Route {
    Hid,           // a USB HID interface with a path
    DriverHid,     // behind the touch driver, HID-class interface
    DriverVendor,  // behind the touch driver, vendor-class interface
};

// The command a transfer belongs to, as fault rules name it.
enum class FaultCommand {
    GetIdentity,
    IsHidClass,
    GetId,
    SetMode,
    WritePage,
    SetPage,
    Commit,
    GetStatus,
    ReadBlock,
    WriteBlock,
    Open,
};
inline constexpr std::size_t FaultCommandCount = 11;

enum class FaultEffect {
    Fail,    // the transfer fails
    Busy,    // status 1
    Zero,    // status 0
    Vanish,  // the controller leaves the bus for good
};

// Transfers `occurrence` .. `occurrence + times - 1` of `command` (counted from 1) get `effect`.
struct Fault {
    FaultCommand command = FaultCommand::GetId;
    std::uint32_t occurrence = 1;
    std::uint32_t times = 1;
    FaultEffect effect = FaultEffect::Fail;
};

// What the new firmware reports once the whole image is in and active. Unset
// IDs follow the payload (see FirmwareModel).
struct UpdatedSettings {
    std::optional<std::uint16_t> productId;
    std::optional<std::uint16_t> firmwareVersion;
    Block1 block1 = FilledBlock1();

    static constexpr Block1 FilledBlock1() {
        Block1 block{};
        for (auto& byte : block) byte = 0xFF;
        return block;
    }
};

struct ControllerConfig {
    std::string name;
    Route route = Route::Hid;
    std::uint16_t vendorId = ControllerVendorId;
    std::uint16_t productId = 0;  // of the running firmware
    std::uint16_t firmwareVersion = 0;
    std::uint32_t pageSize = 1024;       // HID classes; the vendor class always uses 64
    bool capability = false;             // identity byte 5 bit 7
    bool asic = false;                   // identity byte 19 nonzero
    bool inBootloader = false;           // starts in its bootloader
    std::uint16_t featureValueCaps = 1;  // HID route only
    Block1 block1{};
    Block5 block5{};
    UpdatedSettings updated;
    std::uint32_t reenumerateMs = 2500;
    // Status reads that answer busy after each SetPage, counted; or, when
    // `pageProgramMs` is set, every status read until the page has been
    // programming that long (virtual time).
    std::uint32_t busyPolls = 1;
    std::optional<std::uint32_t> pageProgramMs;
    // false: SetPage empties the page buffer, so a SetPage sent again without
    // new WritePage data programs a blank page; true: the buffer is kept.
    bool keepsPageBuffer = false;
    std::vector<Fault> faults;
    // Plugged in at this virtual time from the run's start (off the bus until
    // then), and unplugged for good at this one; none: there from the start,
    // and for good.
    std::optional<std::uint32_t> arrivesAtMs;
    std::optional<std::uint32_t> leavesAtMs;
};

std::string_view AddressModeName(AddressMode mode);
std::optional<AddressMode> AddressModeFromName(std::string_view name);
std::string_view RouteName(Route route);
std::optional<Route> RouteFromName(std::string_view name);
std::string_view FaultCommandName(FaultCommand command);
std::optional<FaultCommand> FaultCommandFromName(std::string_view name);
std::string_view FaultEffectName(FaultEffect effect);
std::optional<FaultEffect> FaultEffectFromName(std::string_view name);

}  // namespace sim
