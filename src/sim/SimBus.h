#pragma once
// The simulated computer: the touch driver (when installed), the numbered
// driver devices and the HID interfaces, with one FirmwareModel per controller.
// Every channel object of a run (SimIO, from CreateChannel) works on the same
// bus, which must outlive them.
//
// What it shows:
// - Driver control device (driver number 0): opens with read access and
//   open-existing disposition while the driver is installed. Its device list
//   (ListDevices) is 4 bytes holding the number of entries (little-endian),
//   then one little-endian 16-bit number per present driver controller (in
//   the order of the addressing below); at most 66, and only as many whole
//   entries as the output buffer holds.
// - Numbered driver devices (driver routes): numbers from 1, never 0, first
//   given in scenario order. Open needs read and write access. Without the
//   driver the driver-route controllers cannot be reached at all. A Write
//   starting with an 8-byte setup packet performs that request (the bytes after
//   it are the data stage); for a device-to-host request the next Read on the
//   same handle returns the data stage. A Read with nothing pending fails;
//   every Write drops what was pending.
// - HID interfaces: the foreign interfaces, then the HID-route controllers in
//   scenario order, get instances 1, 2, ... at the start; each path carries
//   its instance <n>.
// - Addresses (paths and numbers) of interfaces that come back on the bus:
//   AddressMode::Reuse (default), as Linux gives hidraw nodes and the driver
//   numbers its devices: an interface leaving the bus frees its address at
//   once, and one coming back takes the lowest free address of its kind (HID
//   instance or driver number), in the order they come back; so an address may
//   go to the same controller or to another one. A path names no product,
//   and its instance is the number between its last two '&':
//     \\?\hid#sim&0&<n>&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}
//   The HID walk and the device list go in address order.
//   AddressMode::Unique, as Windows: addresses are never reused; a controller
//   that comes back under the product it had keeps its path or number, under
//   another product it gets a new one. A path names vendor and product:
//     \\?\hid#vid_2e5a&pid_053f#sim&0&<n>#{4d1e55b2-f16f-11cf-88cb-001111000030}
//   The HID walk (foreign interfaces first) and the device list go in
//   scenario order.
//   A handle opened before the controller left the bus fails every transfer,
//   even once the controller is back at the same address, and nothing opens
//   it while it is off the bus. Presence follows the clock.
// - A controller with `arrivesAtMs` is off the bus until then and takes an
//   address as one coming back does; one with `leavesAtMs` leaves the bus for
//   good then, as one that vanished.
// - Ports: each controller is plugged into a port for the whole run,
//   "sim-1-<n>" with n its 1-based scenario position, whatever its mode,
//   product or address; foreign interface k (from 1) is at "sim-2-<k>".
//   PortPathOfDevice / PortPathOfDriverDevice give the port of what is present
//   at that path or number; an empty string for anything else (the driver's
//   control device too), and for everything when the bus is set up without
//   port paths, as on a computer that cannot tell where a device is plugged in.
// - Every transfer on a controller's handle takes `transferLatencyUs` of
//   virtual time (none by default here; a scenario charges a full-speed
//   control transfer unless it says otherwise), failed ones too; the clock
//   moves in whole milliseconds as the microseconds add up. Opens, closes and
//   attribute queries take none. Every such transfer is recorded:
//   setFeature and write with the bytes sent, getFeature and read with the
//   bytes received (a failed one with the request's bytes, or none).

#include "io/ZQ_IO.h"
#include "host/ZQ_Clock.h"
#include "sim/ControllerConfig.h"
#include "sim/FirmwareModel.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sim {

struct Scenario;

struct BusSetup {
    bool driver = false;
    std::uint32_t foreignHidInterfaces = 0;
    bool keepTrace = true;
    std::vector<ControllerConfig> controllers;
    AddressMode addresses = AddressMode::Reuse;
    std::uint32_t transferLatencyUs = 0;
    bool portPaths = true;
    // What each controller is at the start, by position; none (or past the
    // end of the list): what its configuration says.
    std::vector<std::optional<FirmwareState>> startStates{};
};

struct TraceEntry {
    std::string controller;
    std::string op;  // "setFeature", "getFeature", "write" or "read"
    std::vector<std::uint8_t> bytes;
};

// One controller as the run's report shows it.
struct ControllerState {
    std::string name;
    bool present = false;
    FirmwareMode mode = FirmwareMode::Running;
    std::uint16_t productId = 0;
    std::uint16_t firmwareVersion = 0;
    Block1 block1{};
    Block5 block5{};
    bool imageInstalled = false;
    std::uint32_t pagesProgrammed = 0;
    std::uint64_t transfers = 0;                                   // every recorded transfer, failed ones included
    std::array<std::uint32_t, FaultCommandCount> commandCounts{};  // by FaultCommand
};

class SimBus {
public:
    SimBus(const Scenario& scenario, ZQ_Clock& clock, std::vector<std::optional<FirmwareState>> startStates = {});
    SimBus(BusSetup setup, ZQ_Clock& clock);
    ~SimBus();
    SimBus(const SimBus&) = delete;
    SimBus& operator=(const SimBus&) = delete;

    std::unique_ptr<ZQ_IO> CreateChannel();

    // The image the controllers must end up holding; the new firmware's product
    // and version then default as if the payload gave AnyProductId and NoVersion.
    void SetExpectedImage(std::function<std::span<const std::uint8_t>()> image);
    // The same with the payload's target product and version.
    void SetExpectedPayload(PayloadSource payload);

    // Lets every pending re-enumeration complete (for the final report).
    void Settle();

    const std::vector<TraceEntry>& Trace() const { return trace_; }
    std::vector<ControllerState> ControllerStates();
    std::size_t ControllerCount() const { return attachments_.size(); }
    FirmwareModel& Model(std::size_t index) { return attachments_.at(index).model; }
    // Where controller `index` can be reached now; none while it is off the bus
    // or when its route has no such thing.
    std::optional<std::string> PathOf(std::size_t index);
    std::optional<int> NumberOf(std::size_t index);
    // Where controller `index` is plugged in, for the whole run.
    const std::string& PortOf(std::size_t index) const { return attachments_.at(index).port; }
    AddressMode Addresses() const { return addresses_; }
    std::size_t OpenHandleCount() const { return handles_.size(); }

private:
    friend class SimIO;

    struct Attachment {
        FirmwareModel model;
        std::string port;
        bool onBus = true;                     // as the bus last saw it
        std::uint32_t seenGeneration = 0;      // the model's generation the bus last saw
        std::optional<std::uint32_t> address;  // path instance (HID route) or driver number
        std::string path;                      // HID route: the path of `address`, formatted once
        std::uint16_t enumeratedProduct = 0;   // the product its address was given for
        std::uint64_t transfers = 0;
    };

    struct ForeignInterface {
        std::string path;
        std::uint32_t instance = 0;
        std::string port;
    };

    struct Handle {
        enum class Kind { DriverControl, Controller, Foreign } kind = Kind::Controller;
        std::size_t index = 0;
        std::uint32_t generation = 0;
        std::optional<std::vector<std::uint8_t>> pending;
    };

    // Channel operations, reached through SimIO.
    ZQ_Handle OpenDriver(int number, std::uint32_t flags);
    ZQ_Handle OpenDevice(const std::string& path, std::uint32_t flags);
    bool Close(ZQ_Handle handle);
    bool Read(ZQ_Handle handle, std::span<std::uint8_t> buffer, std::uint32_t* transferred);
    bool Write(ZQ_Handle handle, std::span<const std::uint8_t> data, std::uint32_t* transferred);
    bool Control(ZQ_Handle handle, int kind, std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                 std::uint32_t* returned);
    bool HidGetAttributes(ZQ_Handle handle, HidAttributes& attributes);
    bool HidGetFeatureValueCaps(ZQ_Handle handle, std::uint16_t& count);
    bool HidGetFeature(ZQ_Handle handle, std::span<std::uint8_t> buffer);
    bool HidSetFeature(ZQ_Handle handle, std::span<const std::uint8_t> report);
    std::vector<std::string> PresentHidPaths();
    std::string PortPathOfDevice(const std::string& path);
    std::string PortPathOfDriverDevice(int number);

    // Brings the bus up to the clock: who left and who came back since it last
    // looked, in the order it happened, with the addresses that follows.
    void Sync();
    void GiveAddress(Attachment& attachment);
    std::uint32_t LowestFreeAddress(bool hid) const;
    static bool HidRoute(const Attachment& attachment) { return attachment.model.Config().route == Route::Hid; }
    bool Present(Attachment& attachment);
    // After a call into the controller's model: whether it left the bus is
    // for the next Sync to see.
    void Spoken(Attachment& attachment);
    // The controller behind `handle` when the handle still reaches it.
    Attachment* Reach(Handle& handle);
    Handle* Find(ZQ_Handle handle);
    // The HID-route controller behind a HID handle (reachable or not); null for others.
    Attachment* HidController(const Handle& handle);
    ZQ_Handle Issue(Handle handle);
    void Record(Attachment& attachment, const char* op, std::span<const std::uint8_t> bytes);
    std::string FormatPath(const Attachment& attachment) const;
    // Lets the clock run for one transfer.
    void Charge();
    std::uint32_t NextDriverNumber();

    ZQ_Clock& clock_;
    bool driver_ = false;
    bool keepTrace_ = true;
    AddressMode addresses_ = AddressMode::Reuse;
    std::uint32_t latencyUs_ = 0;
    bool portPaths_ = true;
    bool changed_ = true;             // a controller may have left since the last Sync
    std::uint64_t nextReturnMs_ = 0;  // when the next controller is due back, to arrive or to leave
    std::uint32_t owedUs_ = 0;        // latency not yet slept: below one millisecond
    std::vector<ForeignInterface> foreign_;
    std::vector<Attachment> attachments_;
    std::map<ZQ_Handle, Handle> handles_;
    ZQ_Handle nextHandle_ = 0x100;
    std::uint32_t nextPathInstance_ = 0;
    std::uint32_t nextDriverNumber_ = 0;
    PayloadSource payload_;
    std::vector<TraceEntry> trace_;
};

}  // namespace sim
