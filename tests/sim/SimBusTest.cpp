/*
 * Tests the simulated bus, whose controllers a ZQ_IO channel reaches in three ways: through a
 * touch driver's control device and numbered devices, or as HID interfaces found by a walk.
 * BusFixture builds the bus from a BusSetup on a VirtualClock. Its helpers give the three routes
 * one vocabulary: an address (HID instance or driver number), an open, a mode switch and an
 * identity read. Time moves only through clock.Advance and per-transfer latency, so
 * re-enumerations, arrivals and departures happen exactly when a test advances. The parameterised
 * Addressing suite repeats the same address rules on every route.
 */
#include "sim/SimBus.h"

#include "device/ZQ_USB_Device.h"
#include "host/VirtualClock.h"
#include "sim/ModelHosts.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <ostream>

namespace {

using sim::AddressMode;
using sim::BusSetup;
using sim::ControllerConfig;
using sim::Route;
using sim::SimBus;
using simtest::Bytes;

constexpr std::uint16_t Product = 0x053F;
constexpr std::uint16_t NewProduct = 0x0540;
// Every controller built by Controller() takes this long to re-enumerate, so advancing by it
// brings a switched controller back.
constexpr std::uint32_t ReenumerateMs = 2500;

// The firmware version, page size and re-enumeration time are the same for every controller. Only
// the name, route and product vary, and tests edit the returned config for faults, timing or caps.
ControllerConfig Controller(const char* name, Route route, std::uint16_t product = Product) {
    ControllerConfig config;
    config.name = name;
    config.route = route;
    config.productId = product;
    config.firmwareVersion = 0x0105;
    config.pageSize = 256;
    config.reenumerateMs = ReenumerateMs;
    return config;
}

// A HID interface's path when addresses are reused: the instance alone.
std::string PathFor(unsigned instance) {
    // For example, PathFor(3) gives the same text with 3 after "sim&0&". InstanceOf reads that
    // number back.
    return "\\\\?\\hid#sim&0&" + std::to_string(instance) + "&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}";
}

// ... and when they are unique: vendor, product and instance.
std::string UniquePathFor(std::uint16_t vendor, std::uint16_t product, unsigned instance) {
    // 160 bytes leave ample room. %04x pads each id to four lowercase hex digits, so Product
    // appears as "053f", and the instance takes at most ten digits.
    char text[160];
    std::snprintf(text, sizeof text, "\\\\?\\hid#vid_%04x&pid_%04x#sim&0&%u#{4d1e55b2-f16f-11cf-88cb-001111000030}",
                  static_cast<unsigned>(vendor), static_cast<unsigned>(product), instance);
    return text;
}

class BusFixture : public testing::Test {
protected:
    // Each call builds a new bus and channel on the same clock. Time already advanced in a test
    // carries over to the next bus.
    void Make(BusSetup setup) {
        bus = std::make_unique<SimBus>(std::move(setup), clock);
        io = bus->CreateChannel();
    }

    // The ListDevices reply is a 4-byte header followed by 16-bit little-endian device numbers.
    // The bound at + 1 < returned ignores a trailing odd byte. The buffer holds 136 = 4 + 66 × 2
    // bytes, which is the most the list can return.
    std::vector<std::uint16_t> ListedNumbers() {
        const ZQ_Handle control = io->OpenDriver(0, IoFlag::DriverControl);
        EXPECT_NE(control, ZQ_InvalidHandle);
        std::array<std::uint8_t, 136> out{};
        std::uint32_t returned = 0;
        EXPECT_TRUE(io->Control(control, ListDevices, {}, out, &returned));
        io->Close(control);
        std::vector<std::uint16_t> numbers;
        for (std::size_t at = 4; at + 1 < returned; at += 2)
            numbers.push_back(static_cast<std::uint16_t>(out[at] | out[at + 1] << 8));
        return numbers;
    }

    std::vector<std::string> Walk() {
        std::uint32_t error = 1;
        auto walk = io->OpenHidWalk(error);
        EXPECT_EQ(error, 0u);
        std::vector<std::string> paths;
        // Members are read by increasing index until one does not report a path, which ends the
        // walk.
        for (std::uint32_t i = 0;; ++i) {
            const HidWalkMember member = walk->Member(i);
            if (member.status != HidWalkStatus::Path) break;
            paths.push_back(member.path);
        }
        return paths;
    }

    // One control request on a numbered device: the write, and the read of a device-to-host data stage.
    std::optional<Bytes> Request(ZQ_Handle handle, std::array<std::uint8_t, 8> setup, const Bytes& data = {}) {
        // The packet is the 8-byte setup followed by any host-to-device data. Bit 0x80 of the
        // first setup byte means device-to-host, so a read follows only then. The reply is sized
        // from the little-endian length in setup bytes 6 and 7. For example, Setup(0xA1, 1,
        // 0x0304, 0, 24) reads at most 24 bytes, and a zero length falls back to 64. The result is
        // nullopt on any failure, or empty bytes for a successful host-to-device request.
        Bytes packet(setup.begin(), setup.end());
        packet.insert(packet.end(), data.begin(), data.end());
        std::uint32_t transferred = 0;
        if (!io->Write(handle, packet, &transferred)) return std::nullopt;
        if (!(setup[0] & 0x80)) return Bytes{};
        Bytes reply(setup[6] | setup[7] << 8, 0);
        if (reply.empty()) reply.resize(64);
        if (!io->Read(handle, reply, &transferred)) return std::nullopt;
        reply.resize(transferred);
        return reply;
    }

    bool ClassSetMode(ZQ_Handle handle, std::uint8_t mode) {
        // This is the mode command sent as a class request: request type 0x21, request 9, with the
        // 8-byte command report 7 carrying the mode as its data stage.
        return Request(handle, simtest::Setup(0x21, 9, 0x0303, 0, 8), simtest::CommandReport(7, mode, 0, 0))
            .has_value();
    }

    bool HidSetMode(ZQ_Handle handle, std::uint8_t mode) {
        return io->HidSetFeature(handle, simtest::CommandReport(7, mode, 0, 0));
    }

    bool HidGetId(ZQ_Handle handle) {
        Bytes report(24, 0);
        report[0] = 4;
        // The first byte selects report 4. The 24-byte buffer receives the identity reply in
        // place.
        return io->HidGetFeature(handle, report);
    }

    // The same steps on any route: a HID interface by its instance, a driver device by its number.
    static std::optional<std::uint32_t> InstanceOf(const std::string& path) {
        // This works for both path forms, because both place the instance after "sim&0&".
        // std::stoul stops at the first non-digit, which is the '&' or '#' that follows.
        const std::size_t at = path.find("sim&0&");
        if (at == std::string::npos) return std::nullopt;
        return static_cast<std::uint32_t>(std::stoul(path.substr(at + 6)));
    }

    std::vector<std::uint32_t> Addresses(Route route) {
        std::vector<std::uint32_t> addresses;
        if (route == Route::Hid) {
            // A path without the marker counts as address 0, so it cannot equal a real instance in
            // the comparisons.
            for (const std::string& path : Walk()) addresses.push_back(InstanceOf(path).value_or(0));
        } else {
            for (const std::uint16_t number : ListedNumbers()) addresses.push_back(number);
        }
        return addresses;
    }

    std::optional<std::uint32_t> AddressOf(Route route, std::size_t index) {
        // Gives the current address of the controller at scenario position `index`, or nullopt
        // while it is off the bus.
        if (route == Route::Hid) {
            const auto path = bus->PathOf(index);
            return path ? InstanceOf(*path) : std::nullopt;
        }
        const auto number = bus->NumberOf(index);
        return number ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(*number)) : std::nullopt;
    }

    // The present HID path of `instance`; the reuse form when none is present.
    std::string HidPathAt(std::uint32_t instance) {
        // For instance lookup, comparing the optional with the instance is false for paths without
        // the marker.
        for (const std::string& path : Walk())
            if (InstanceOf(path) == instance) return path;
        return PathFor(instance);
    }

    ZQ_Handle OpenAt(Route route, std::uint32_t address) {
        // A HID interface is opened by a path found in the walk. This lets the unique path form,
        // which includes vendor and product, be opened by its instance alone.
        if (route == Route::Hid) return io->OpenDevice(HidPathAt(address), IoFlag::HidPath);
        return io->OpenDriver(static_cast<int>(address), IoFlag::DriverDevice);
    }

    std::string PortAt(Route route, std::uint32_t address) {
        if (route == Route::Hid) return io->PortPathOfDevice(HidPathAt(address));
        return io->PortPathOfDriverDevice(static_cast<int>(address));
    }

    bool SetModeOn(Route route, ZQ_Handle handle, std::uint8_t mode) {
        // The same mode command on each route: a HID feature report, a class request carrying the
        // command report, or vendor request 7 with the mode in the setup's fourth field and no
        // data stage. The return after the switch covers values outside the three enumerators.
        switch (route) {
            case Route::Hid: return HidSetMode(handle, mode);
            case Route::DriverHid: return ClassSetMode(handle, mode);
            case Route::DriverVendor: return Request(handle, simtest::Setup(0x40, 7, 0, mode, 0)).has_value();
        }
        return false;
    }

    bool GetIdOn(Route route, ZQ_Handle handle) {
        // The identity read per route. Each request is device-to-host, so Request reads the data
        // stage after the write.
        switch (route) {
            case Route::Hid: return HidGetId(handle);
            case Route::DriverHid: return Request(handle, simtest::Setup(0xA1, 1, 0x0304, 0, 24)).has_value();
            case Route::DriverVendor: return Request(handle, simtest::Setup(0xC0, 10, 0, 0, 16)).has_value();
        }
        return false;
    }

    VirtualClock clock;
    std::unique_ptr<SimBus> bus;
    std::unique_ptr<ZQ_IO> io;
};

// ---------------------------------------------------------------------------
// The touch driver.

TEST_F(BusFixture, DeviceListHoldsPresentDriverControllersInScenarioOrder) {
    // The setup fields are: driver installed, two foreign HID interfaces (zero here), trace on,
    // then the controllers. H is a HID interface, so it takes no device number. D1, D2 and D3 are
    // numbered 1 to 3.
    Make({true,
          0,
          true,
          {Controller("H", Route::Hid), Controller("D1", Route::DriverHid), Controller("D2", Route::DriverVendor),
           Controller("D3", Route::DriverHid)}});
    const ZQ_Handle control = io->OpenDriver(0, IoFlag::DriverControl);
    ASSERT_NE(control, ZQ_InvalidHandle);

    std::array<std::uint8_t, 136> out{};
    std::uint32_t returned = 0;
    ASSERT_TRUE(io->Control(control, ListDevices, {}, out, &returned));
    // The reply is 4 header bytes plus three 2-byte entries.
    EXPECT_EQ(returned, 4u + 3 * 2);
    const std::array<std::uint8_t, 6> numbers = {1, 0, 2, 0, 3, 0};
    EXPECT_TRUE(std::equal(numbers.begin(), numbers.end(), out.begin() + 4));

    // The reply is bounded by the output buffer, in whole entries.
    std::array<std::uint8_t, 9> small{};
    ASSERT_TRUE(io->Control(control, ListDevices, {}, small, &returned));
    // 9 bytes hold the header and two whole entries (8 bytes). The ninth byte cannot hold a third
    // entry, so it is left out.
    EXPECT_EQ(returned, 8u);
    EXPECT_EQ(small[4], 1);
    EXPECT_EQ(small[6], 2);
    std::array<std::uint8_t, 3> tiny{};
    // 3 bytes cannot even hold the 4-byte header, so the request fails.
    EXPECT_FALSE(io->Control(control, ListDevices, {}, tiny, &returned));

    // Any other request kind fails and touches nothing.
    out.fill(0xEE);
    returned = 77;
    EXPECT_FALSE(io->Control(control, 3, {}, out, &returned));
    EXPECT_EQ(returned, 77u);
    EXPECT_EQ(out[0], 0xEE);
    EXPECT_TRUE(io->Close(control));
}

TEST_F(BusFixture, DeviceListStopsAt66Entries) {
    BusSetup setup{true, 0, false, {}};
    // All 70 controllers sit on the driver route. The list shows only the first 66, numbered 1 to
    // 66.
    for (int i = 0; i < 70; ++i) setup.controllers.push_back(Controller("D", Route::DriverHid));
    Make(std::move(setup));
    const auto numbers = ListedNumbers();
    ASSERT_EQ(numbers.size(), 66u);
    EXPECT_EQ(numbers.front(), 1);
    EXPECT_EQ(numbers.back(), 66);
}

TEST_F(BusFixture, DriverOpensOnlyWithTheRightAccess) {
    struct Case {
        bool driver;
        int number;
        std::uint32_t flags;
        bool opens;
    };
    // The control device is number 0 and opens only with DriverControl access and an installed
    // driver. Numbered device 1 opens only with DriverDevice access. There is one controller, so
    // number 2 does not exist, and neither does -1.
    const Case cases[] = {
        {true, 0, IoFlag::DriverControl, true},
        {false, 0, IoFlag::DriverControl, false},
        {true, 0, 0x32, false},
        {true, 0, 0x01, false},
        {true, 0, 0x21, false},
        {true, 1, IoFlag::DriverDevice, true},
        {true, 1, IoFlag::DriverControl, false},
        {false, 1, IoFlag::DriverDevice, false},
        {true, 2, IoFlag::DriverDevice, false},
        {true, -1, IoFlag::DriverDevice, false},
    };
    for (const Case& c : cases) {
        // Each case gets its own bus, so a handle left by one case cannot affect the next.
        Make({c.driver, 0, true, {Controller("D", Route::DriverHid)}});
        const ZQ_Handle handle = io->OpenDriver(c.number, c.flags);
        EXPECT_EQ(handle != ZQ_InvalidHandle, c.opens) << c.number << " flags " << c.flags;
        // Closing is fine for a case that failed to open, because closing an invalid handle
        // succeeds (see CloseReleasesKnownHandlesOnly).
        io->Close(handle);
    }
}

TEST_F(BusFixture, UniqueDriverNumberKeptUnderTheSameProductAndNewUnderAnother) {
    // The fifth field puts the bus in unique address mode. A number stays with a controller only
    // while its product is unchanged.
    Make({true, 0, true, {Controller("A", Route::DriverHid), Controller("B", Route::DriverHid)}, AddressMode::Unique});
    std::vector<std::uint8_t> image(256, 0x42);
    // The expected payload gives the image and the product and version that the controller reports
    // once the installed image runs.
    bus->SetExpectedPayload([&] { return sim::ExpectedPayload{image, NewProduct, 0x0106}; });
    EXPECT_EQ(ListedNumbers(), (std::vector<std::uint16_t>{1, 2}));

    // A restart: off the list for a while, then back under its number.
    ZQ_Handle a = io->OpenDriver(1, IoFlag::DriverDevice);
    ASSERT_TRUE(ClassSetMode(a, 5));
    io->Close(a);
    // Mode 5 takes A off the list at once, and its number cannot be opened until ReenumerateMs has
    // passed.
    EXPECT_EQ(ListedNumbers(), (std::vector<std::uint16_t>{2}));
    EXPECT_EQ(io->OpenDriver(1, IoFlag::DriverDevice), ZQ_InvalidHandle);
    clock.Advance(ReenumerateMs);
    EXPECT_EQ(ListedNumbers(), (std::vector<std::uint16_t>{1, 2}));

    // Into the bootloader: a new number; the old one is gone.
    a = io->OpenDriver(1, IoFlag::DriverDevice);
    ASSERT_TRUE(ClassSetMode(a, 3));
    io->Close(a);
    clock.Advance(ReenumerateMs);
    // In the bootloader, A reports another product, so it gets the next unused number, 3. The list
    // stays in scenario order, so A's 3 comes before B's 2.
    EXPECT_EQ(ListedNumbers(), (std::vector<std::uint16_t>{3, 2}));
    EXPECT_EQ(io->OpenDriver(1, IoFlag::DriverDevice), ZQ_InvalidHandle);

    // The whole image, then out of the bootloader under the new product: another new number.
    a = io->OpenDriver(3, IoFlag::DriverDevice);
    ASSERT_NE(a, ZQ_InvalidHandle);
    // The 256-byte image goes down in four 64-byte chunks. Each is a 72-byte data report carrying
    // its offset.
    for (std::uint16_t at = 0; at < 256; at += 64)
        ASSERT_TRUE(Request(a, simtest::Setup(0x21, 9, 0x0305, 0, 72),
                            simtest::DataReport(0x11, at, std::span(image).subspan(at, 64))));
    // A command report follows the data. After that, mode 5 leaves the bootloader, and A comes
    // back under NewProduct with the next unused number, 4.
    ASSERT_TRUE(Request(a, simtest::Setup(0x21, 9, 0x0303, 0, 8), simtest::CommandReport(0x12, 0, 0, 0)));
    ASSERT_TRUE(ClassSetMode(a, 5));
    io->Close(a);
    clock.Advance(ReenumerateMs);
    EXPECT_EQ(ListedNumbers(), (std::vector<std::uint16_t>{4, 2}));
    EXPECT_EQ(bus->Model(0).ProductId(), NewProduct);
}

TEST_F(BusFixture, ReadReturnsTheDataStageOfTheLastDeviceToHostWrite) {
    Make({true, 0, true, {Controller("D", Route::DriverHid)}});
    const ZQ_Handle handle = io->OpenDriver(1, IoFlag::DriverDevice);
    ASSERT_NE(handle, ZQ_InvalidHandle);
    std::uint32_t transferred = 99;
    std::array<std::uint8_t, 32> buffer{};

    // transferred was set to 99 before this read, and the failed read resets it to 0.
    EXPECT_FALSE(io->Read(handle, buffer, &transferred)) << "nothing pending";
    EXPECT_EQ(transferred, 0u);

    const auto getId = simtest::Setup(0xA1, 1, 0x0304, 0, 24);
    ASSERT_TRUE(io->Write(handle, getId, &transferred));
    ASSERT_TRUE(io->Read(handle, buffer, &transferred));
    EXPECT_EQ(transferred, 24u);
    EXPECT_EQ(buffer[0], 4);
    // The identity reply is the 24-byte data stage of the preceding device-to-host write. Its
    // first byte is the report number.
    EXPECT_EQ(buffer[3], 0x01);
    EXPECT_EQ(buffer[4], 0x05);
    EXPECT_FALSE(io->Read(handle, buffer, &transferred)) << "the data stage is read once";

    // A host-to-device request leaves nothing to read, and drops what was pending.
    ASSERT_TRUE(io->Write(handle, getId, &transferred));
    // The set-mode packet is built by hand: 8 setup bytes followed by the 8-byte command report.
    Bytes setMode(8 + 8);
    const auto setup = simtest::Setup(0x21, 9, 0x0303, 0, 8);
    const auto report = simtest::CommandReport(7, 9, 0, 0);
    std::copy(setup.begin(), setup.end(), setMode.begin());
    std::copy(report.begin(), report.end(), setMode.begin() + 8);
    ASSERT_TRUE(io->Write(handle, setMode, &transferred));
    EXPECT_FALSE(io->Read(handle, buffer, &transferred));

    // Five bytes are shorter than an 8-byte setup, so the write is refused.
    const std::array<std::uint8_t, 5> shortPacket = {0xA1, 1, 4, 3, 0};
    EXPECT_FALSE(io->Write(handle, shortPacket, &transferred));
}

// ---------------------------------------------------------------------------
// HID interfaces.

TEST_F(BusFixture, WalkListsForeignInterfacesFirstThenControllersInScenarioOrder) {
    ControllerConfig noCaps = Controller("H2", Route::Hid, 0x0531);
    noCaps.featureValueCaps = 0;
    // Two foreign interfaces take HID instances 1 and 2. H1 takes 3 and H2 takes 4. There is no
    // driver, so D is reachable neither by the walk nor by number.
    Make({false, 2, true, {Controller("H1", Route::Hid), Controller("D", Route::DriverHid), noCaps}});

    const auto paths = Walk();
    ASSERT_EQ(paths.size(), 4u);
    EXPECT_EQ(paths[2], PathFor(3));
    EXPECT_EQ(paths[3], PathFor(4));
    // The instance is the number the program reads between a path's last two '&'.
    for (std::size_t k = 0; k < paths.size(); ++k) EXPECT_EQ(PathNumber(paths[k]), static_cast<int>(k + 1));

    for (int k = 0; k < 2; ++k) {
        // The foreign interfaces open and report attributes, but they carry another vendor and do
        // not answer the controllers' identity report.
        const ZQ_Handle foreign = io->OpenDevice(paths[k], IoFlag::HidPath);
        ASSERT_NE(foreign, ZQ_InvalidHandle);
        HidAttributes attributes;
        ASSERT_TRUE(io->HidGetAttributes(foreign, attributes));
        EXPECT_NE(attributes.vendorId, ControllerVendorId);
        Bytes report(24, 0);
        report[0] = 4;
        EXPECT_FALSE(io->HidGetFeature(foreign, report));
        io->Close(foreign);
    }

    const ZQ_Handle h1 = io->OpenDevice(paths[2], IoFlag::HidPath);
    HidAttributes attributes;
    ASSERT_TRUE(io->HidGetAttributes(h1, attributes));
    EXPECT_EQ(attributes.vendorId, ControllerVendorId);
    EXPECT_EQ(attributes.productId, Product);
    std::uint16_t caps = 0;
    ASSERT_TRUE(io->HidGetFeatureValueCaps(h1, caps));
    EXPECT_EQ(caps, 1);
    const ZQ_Handle h2 = io->OpenDevice(paths[3], IoFlag::HidPath);
    ASSERT_TRUE(io->HidGetFeatureValueCaps(h2, caps));
    EXPECT_EQ(caps, 0);
    // A driver controller's handle is no HID interface.
    EXPECT_EQ(io->OpenDriver(1, IoFlag::DriverDevice), ZQ_InvalidHandle) << "no driver installed";
    EXPECT_EQ(io->OpenDevice(paths[2], 0x300), ZQ_InvalidHandle) << "no open-existing disposition";
}

TEST_F(BusFixture, UniquePathKeptUnderTheSameProductAndNewUnderAnother) {
    // Unique mode with one foreign interface: A is instance 2 and B is instance 3. Their paths
    // carry vendor and product as well.
    Make({false, 1, true, {Controller("A", Route::Hid), Controller("B", Route::Hid)}, AddressMode::Unique});
    const std::string pathA = UniquePathFor(ControllerVendorId, Product, 2);
    const std::string pathB = UniquePathFor(ControllerVendorId, Product, 3);
    ASSERT_EQ(Walk().size(), 3u);

    ZQ_Handle a = io->OpenDevice(pathA, IoFlag::HidPath);
    ASSERT_TRUE(HidSetMode(a, 5));
    io->Close(a);
    // A's restart removes it from the walk until ReenumerateMs has passed. Afterwards it is back
    // in second place with its old path, because its product did not change.
    EXPECT_EQ(Walk().size(), 2u);
    EXPECT_EQ(Walk().back(), pathB);
    clock.Advance(ReenumerateMs);
    EXPECT_EQ(Walk()[1], pathA);

    a = io->OpenDevice(pathA, IoFlag::HidPath);
    ASSERT_TRUE(HidSetMode(a, 3));
    io->Close(a);
    clock.Advance(ReenumerateMs);
    const auto paths = Walk();
    ASSERT_EQ(paths.size(), 3u);
    // In the bootloader, A's product changes. It gets the next unused instance, 4, under the
    // bootloader product, and its old path no longer opens.
    EXPECT_EQ(paths[1], UniquePathFor(ControllerVendorId, BootloaderProductId, 4));
    EXPECT_EQ(paths[2], pathB);
    EXPECT_EQ(io->OpenDevice(pathA, IoFlag::HidPath), ZQ_InvalidHandle);
    EXPECT_EQ(bus->PathOf(0), paths[1]);
}

// ---------------------------------------------------------------------------
// Addresses of interfaces that come back, on every route.

struct RouteCase {
    const char* name;
    Route route;
};
// gtest prints each parameter by its name through this overload.
void PrintTo(const RouteCase& c, std::ostream* out) { *out << c.name; }
const RouteCase AllRoutes[] = {
    {"Hid", Route::Hid}, {"DriverHid", Route::DriverHid}, {"DriverVendor", Route::DriverVendor}};

class Addressing : public BusFixture, public testing::WithParamInterface<RouteCase> {
protected:
    // A (slow to come back), B and C of the route, behind one foreign HID interface.
    void MakeThree(AddressMode mode) {
        // A takes 5000 ms to come back and B 2500 ms. C keeps the Controller() default of 2500 ms.
        // This staggers the returns that the tests below rely on.
        ControllerConfig a = Controller("A", route);
        ControllerConfig b = Controller("B", route);
        a.reenumerateMs = 5000;
        b.reenumerateMs = 2500;
        Make({true, 1, true, {a, b, Controller("C", route)}, mode});
    }

    // The foreign HID interface (HID instance 1) and then `addresses`.
    std::vector<std::uint32_t> WithForeign(std::vector<std::uint32_t> addresses) const {
        // Only the HID route sees the foreign interface, and it always leads the walk as instance
        // 1.
        if (route == Route::Hid) addresses.insert(addresses.begin(), 1);
        return addresses;
    }

    // A into its bootloader at 0, B at 100: B is back at 2600, A at 5000.
    void BothIntoTheirBootloaders(ZQ_Handle& handleOfA) {
        // A's handle stays open, so callers can show that it never reaches whichever controller
        // later holds A's address.
        handleOfA = OpenAt(route, first);
        ASSERT_TRUE(SetModeOn(route, handleOfA, 3));
        clock.Advance(100);
        const ZQ_Handle b = OpenAt(route, first + 1);
        ASSERT_TRUE(SetModeOn(route, b, 3));
        io->Close(b);
        // With A and B off the bus, only C remains listed, at first + 2.
        EXPECT_EQ(Addresses(route), WithForeign({first + 2}));
        EXPECT_FALSE(AddressOf(route, 0));
        EXPECT_FALSE(AddressOf(route, 1));
    }

    // route is declared before first, so it is initialised first. first's initialiser reads it.
    const Route route = GetParam().route;
    // A's address at the start: the foreign interface holds HID instance 1.
    const std::uint32_t first = route == Route::Hid ? 2 : 1;
};

TEST_P(Addressing, AReturningInterfaceTakesTheLowestFreeAddressEvenAnothers) {
    MakeThree(AddressMode::Reuse);
    EXPECT_EQ(Addresses(route), WithForeign({first, first + 1, first + 2}));
    ZQ_Handle oldA = ZQ_InvalidHandle;
    BothIntoTheirBootloaders(oldA);

    // B switched at 100 ms and needs 2500 ms, so at 2600 it is back and takes the lowest free
    // address, A's old one.
    clock.Advance(2500);
    EXPECT_EQ(AddressOf(route, 1), first) << "B takes the address A had";
    EXPECT_FALSE(AddressOf(route, 0));
    EXPECT_FALSE(GetIdOn(route, oldA)) << "a handle of A must not reach B";
    const ZQ_Handle b = OpenAt(route, first);
    ASSERT_NE(b, ZQ_InvalidHandle);
    ASSERT_TRUE(GetIdOn(route, b));
    EXPECT_EQ(bus->Trace().back().controller, "B");
    // Ports follow the scenario position: B keeps "sim-1-2" at its new address.
    EXPECT_EQ(PortAt(route, first), "sim-1-2");

    // At 100 + 2500 + 2400 = 5000 ms, A returns and takes first + 1, the lowest address still
    // free.
    clock.Advance(2400);
    EXPECT_EQ(AddressOf(route, 0), first + 1) << "A takes the address B had";
    EXPECT_EQ(Addresses(route), WithForeign({first, first + 1, first + 2})) << "in address order";
    EXPECT_EQ(PortAt(route, first + 1), "sim-1-1");

    // A restart frees the address at once; back, it takes the lowest free one again.
    const ZQ_Handle c = OpenAt(route, first + 2);
    ASSERT_TRUE(SetModeOn(route, c, 5));
    EXPECT_EQ(Addresses(route), WithForeign({first, first + 1}));
    clock.Advance(2500);
    EXPECT_EQ(AddressOf(route, 2), first + 2);
    EXPECT_FALSE(GetIdOn(route, c)) << "the handle from before the restart";
}

TEST_P(Addressing, UniqueAddressesAreNeverReused) {
    MakeThree(AddressMode::Unique);
    // For example, on the HID route first is 2, so A, B and C hold 2, 3 and 4, and fresh is 5.
    const std::uint32_t fresh = first + 3;  // the next address never given
    ZQ_Handle oldA = ZQ_InvalidHandle;
    BothIntoTheirBootloaders(oldA);

    clock.Advance(2500);
    EXPECT_EQ(AddressOf(route, 1), fresh);
    EXPECT_EQ(OpenAt(route, first), ZQ_InvalidHandle) << "A's address stays unused";
    clock.Advance(2400);
    EXPECT_EQ(AddressOf(route, 0), fresh + 1);
    // Unique addresses are listed in scenario order, not address order. So A's fresh + 1 comes
    // before B's fresh.
    EXPECT_EQ(Addresses(route), WithForeign({fresh + 1, fresh, first + 2})) << "in scenario order";

    // Back under the product it had, a controller keeps its address.
    const ZQ_Handle c = OpenAt(route, first + 2);
    ASSERT_TRUE(SetModeOn(route, c, 5));
    clock.Advance(2500);
    EXPECT_EQ(AddressOf(route, 2), first + 2);
}

// Plugged in later, a controller takes the lowest free address, as one coming
// back does; unplugged, it is gone for good, and its address is free again.
TEST_P(Addressing, ControllersArriveAndLeaveAtTheirTimes) {
    ControllerConfig a = Controller("A", route);
    ControllerConfig b = Controller("B", route);
    ControllerConfig c = Controller("C", route);
    // A leaves at 1000 ms, C arrives at 2000 ms and B at 3000 ms. At time 0 only A is on the bus.
    a.leavesAtMs = 1000;
    b.arrivesAtMs = 3000;
    c.arrivesAtMs = 2000;
    Make({true, 1, true, {a, b, c}});
    EXPECT_EQ(Addresses(route), WithForeign({first}));
    EXPECT_FALSE(AddressOf(route, 1));
    const ZQ_Handle handleOfA = OpenAt(route, first);
    ASSERT_TRUE(GetIdOn(route, handleOfA));

    clock.Advance(1000);
    EXPECT_FALSE(GetIdOn(route, handleOfA)) << "A left";
    EXPECT_EQ(Addresses(route), WithForeign({}));

    clock.Advance(1000);
    EXPECT_EQ(AddressOf(route, 2), first) << "C takes the address A left";
    // Arrival is at the exact millisecond: B is absent at 2999 ms and present at 3000 ms.
    clock.Advance(999);
    EXPECT_FALSE(AddressOf(route, 1)) << "B not yet";
    clock.Advance(1);
    EXPECT_EQ(AddressOf(route, 1), first + 1);
    // B's port is its scenario position, 2, whatever address it got.
    EXPECT_EQ(PortAt(route, first + 1), "sim-1-2");
    ASSERT_TRUE(GetIdOn(route, OpenAt(route, first + 1)));
    EXPECT_EQ(bus->Trace().back().controller, "B");

    // An hour later, Settle does not bring back the controller that left.
    clock.Advance(3'600'000);
    bus->Settle();
    const std::vector<sim::ControllerState> states = bus->ControllerStates();
    EXPECT_FALSE(states[0].present) << "A never comes back";
    EXPECT_TRUE(states[1].present);
    EXPECT_TRUE(states[2].present);
}

// Settling for the report completes re-enumerations, never an arrival still to come.
TEST_F(BusFixture, SettleLeavesAControllerStillToArriveOffTheBus) {
    // L arrives a minute in. The clock never moves, so it is still off the bus after Settle.
    ControllerConfig late = Controller("L", Route::Hid);
    late.arrivesAtMs = 60'000;
    Make({false, 0, true, {late}});
    bus->Settle();
    EXPECT_FALSE(bus->ControllerStates()[0].present);
    EXPECT_TRUE(Walk().empty());
}

INSTANTIATE_TEST_SUITE_P(Routes, Addressing, testing::ValuesIn(AllRoutes),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(BusFixture, PortsNameWhereEachInterfaceIsPluggedIn) {
    // Two foreign interfaces sit on hub 2 as "sim-2-1" and "sim-2-2". The controllers sit on hub 1
    // by scenario position: H at 1, D at 2 and V at 3. H's HID instance is 3, and D and V are
    // driver numbers 1 and 2.
    Make({true,
          2,
          true,
          {Controller("H", Route::Hid), Controller("D", Route::DriverHid), Controller("V", Route::DriverVendor)}});
    EXPECT_EQ(io->PortPathOfDevice(PathFor(1)), "sim-2-1") << "foreign interfaces have ports of their own";
    EXPECT_EQ(io->PortPathOfDevice(PathFor(2)), "sim-2-2");
    EXPECT_EQ(io->PortPathOfDevice(PathFor(3)), "sim-1-1");
    EXPECT_EQ(io->PortPathOfDriverDevice(1), "sim-1-2");
    EXPECT_EQ(io->PortPathOfDriverDevice(2), "sim-1-3");

    // Nothing there, or nothing that can be seen: no port.
    EXPECT_EQ(io->PortPathOfDevice(PathFor(4)), "");
    EXPECT_EQ(io->PortPathOfDevice(""), "");
    EXPECT_EQ(io->PortPathOfDriverDevice(0), "") << "the control device";
    // There are only two driver controllers, so number 3 has no port.
    EXPECT_EQ(io->PortPathOfDriverDevice(3), "");
    EXPECT_EQ(io->PortPathOfDriverDevice(-1), "");
    const ZQ_Handle h = io->OpenDevice(PathFor(3), IoFlag::HidPath);
    ASSERT_TRUE(HidSetMode(h, 3));
    EXPECT_EQ(io->PortPathOfDevice(PathFor(3)), "") << "off the bus";
    clock.Advance(ReenumerateMs);
    EXPECT_EQ(io->PortPathOfDevice(PathFor(3)), "sim-1-1");

    // A new bus without the driver: a driver controller then has no number, and so no port.
    Make({false, 0, true, {Controller("D", Route::DriverHid)}});
    EXPECT_EQ(io->PortPathOfDriverDevice(1), "") << "no driver, no driver devices";
}

// ---------------------------------------------------------------------------
// Handles of controllers that left the bus.

TEST_F(BusFixture, HandleOpenedBeforeASwitchFailsEveryTransferEvenAfterTheReturn) {
    Make({true, 0, true, {Controller("H", Route::Hid), Controller("D", Route::DriverHid)}});
    const std::string path = PathFor(1);
    const ZQ_Handle hid = io->OpenDevice(path, IoFlag::HidPath);
    const ZQ_Handle driver = io->OpenDriver(1, IoFlag::DriverDevice);
    // Mode 5 takes both controllers off the bus. Neither can be reopened until ReenumerateMs has
    // passed.
    ASSERT_TRUE(HidSetMode(hid, 5));
    ASSERT_TRUE(ClassSetMode(driver, 5));

    EXPECT_EQ(io->OpenDevice(path, IoFlag::HidPath), ZQ_InvalidHandle) << "off the bus";
    EXPECT_EQ(io->OpenDriver(1, IoFlag::DriverDevice), ZQ_InvalidHandle) << "off the bus";
    clock.Advance(ReenumerateMs);

    HidAttributes attributes;
    std::uint16_t caps = 0;
    // After the return, every call on the old handles fails, including the attribute and caps
    // queries.
    EXPECT_FALSE(HidGetId(hid));
    EXPECT_FALSE(HidSetMode(hid, 5));
    EXPECT_FALSE(io->HidGetAttributes(hid, attributes));
    EXPECT_FALSE(io->HidGetFeatureValueCaps(hid, caps));
    EXPECT_FALSE(Request(driver, simtest::Setup(0xA1, 1, 0x0304, 0, 24)));

    const ZQ_Handle again = io->OpenDevice(path, IoFlag::HidPath);
    ASSERT_NE(again, ZQ_InvalidHandle);
    EXPECT_TRUE(HidGetId(again));
    const ZQ_Handle driverAgain = io->OpenDriver(1, IoFlag::DriverDevice);
    EXPECT_TRUE(Request(driverAgain, simtest::Setup(0xA1, 1, 0x0304, 0, 24)));
}

TEST_F(BusFixture, VanishedControllerIsGoneForGood) {
    ControllerConfig config = Controller("H", Route::Hid);
    config.faults = {{sim::FaultCommand::GetId, 2, 1, sim::FaultEffect::Vanish}};
    Make({false, 0, true, {config}});
    const std::string path = PathFor(1);
    const ZQ_Handle handle = io->OpenDevice(path, IoFlag::HidPath);
    EXPECT_TRUE(HidGetId(handle));
    EXPECT_FALSE(HidGetId(handle));
    EXPECT_FALSE(HidGetId(handle));
    clock.Advance(3'600'000);
    EXPECT_EQ(io->OpenDevice(path, IoFlag::HidPath), ZQ_InvalidHandle);
    EXPECT_TRUE(Walk().empty());
    bus->Settle();
    EXPECT_FALSE(bus->ControllerStates()[0].present);
}

TEST_F(BusFixture, OpenFaultRefusesTheOpen) {
    ControllerConfig config = Controller("D", Route::DriverVendor);
    // The open fault fails opens from the first one, twice. The three opens below show this: two
    // fail, then the third succeeds.
    config.faults = {{sim::FaultCommand::Open, 1, 2, sim::FaultEffect::Fail}};
    Make({true, 0, true, {config}});
    EXPECT_EQ(io->OpenDriver(1, IoFlag::DriverDevice), ZQ_InvalidHandle);
    EXPECT_EQ(io->OpenDriver(1, IoFlag::DriverDevice), ZQ_InvalidHandle);
    EXPECT_NE(io->OpenDriver(1, IoFlag::DriverDevice), ZQ_InvalidHandle);
}

// ---------------------------------------------------------------------------
// Record of transfers, state for the report, handles.

TEST_F(BusFixture, EveryTransferIsRecordedWithItsControllerAndBytes) {
    Make({true, 0, true, {Controller("H", Route::Hid), Controller("V", Route::DriverVendor)}});
    const ZQ_Handle hid = io->OpenDevice(PathFor(1), IoFlag::HidPath);
    ASSERT_TRUE(HidGetId(hid));
    ASSERT_TRUE(HidSetMode(hid, 9));
    const ZQ_Handle vendor = io->OpenDriver(1, IoFlag::DriverDevice);
    const auto status = simtest::Setup(0xC0, 6, 0x001C, 0, 0);
    ASSERT_TRUE(Request(vendor, status));
    // The unknown vendor request fails after its write was sent. So it adds a "write" to the trace
    // but no "read".
    EXPECT_FALSE(Request(vendor, simtest::Setup(0xC0, 0x55, 0, 0, 4))) << "unknown vendor request";

    const auto& trace = bus->Trace();
    ASSERT_EQ(trace.size(), 5u);
    EXPECT_EQ(trace[0].controller, "H");
    EXPECT_EQ(trace[0].op, "getFeature");
    ASSERT_EQ(trace[0].bytes.size(), 24u);
    EXPECT_EQ(trace[0].bytes[0], 4);
    // A getFeature entry records the 24-byte reply.
    EXPECT_EQ(trace[0].bytes[4], 0x05) << "the reply, not the request";
    EXPECT_EQ(trace[1].op, "setFeature");
    EXPECT_EQ(trace[1].bytes, simtest::CommandReport(7, 9, 0, 0));
    EXPECT_EQ(trace[2].controller, "V");
    EXPECT_EQ(trace[2].op, "write");
    EXPECT_EQ(trace[2].bytes, Bytes(status.begin(), status.end()));
    EXPECT_EQ(trace[3].op, "read");
    // The status request's setup asks for zero bytes, so Request reads into 64 bytes. The device
    // returns 28.
    EXPECT_EQ(trace[3].bytes.size(), 28u);
    EXPECT_EQ(trace[3].bytes[2], 2);
    EXPECT_EQ(trace[4].op, "write");

    const auto states = bus->ControllerStates();
    // H made two transfers, and V made three (write, read, write).
    EXPECT_EQ(states[0].transfers, 2u);
    EXPECT_EQ(states[1].transfers, 3u);
}

TEST_F(BusFixture, TransfersAreCountedWithoutTheTrace) {
    // The third setup field turns the trace off. Transfers are still counted per controller.
    Make({false, 0, false, {Controller("H", Route::Hid)}});
    const ZQ_Handle hid = io->OpenDevice(PathFor(1), IoFlag::HidPath);
    ASSERT_TRUE(HidGetId(hid));
    EXPECT_TRUE(bus->Trace().empty());
    EXPECT_EQ(bus->ControllerStates()[0].transfers, 1u);
}

// Latency adds up in microseconds; the clock moves by whole milliseconds.
// Opens and attribute queries are free, a failed transfer is not.
TEST_F(BusFixture, EveryTransferTakesTheLatencyOfTheBus) {
    BusSetup setup{true, 1, false, {Controller("H", Route::Hid), Controller("V", Route::DriverVendor)}};
    // Each transfer costs 300 µs. The clock shows only the whole milliseconds of the running
    // total.
    setup.transferLatencyUs = 300;
    Make(std::move(setup));
    const ZQ_Handle hid = io->OpenDevice(PathFor(2), IoFlag::HidPath);
    const ZQ_Handle vendor = io->OpenDriver(1, IoFlag::DriverDevice);
    HidAttributes attributes;
    ASSERT_TRUE(io->HidGetAttributes(hid, attributes));
    EXPECT_EQ(clock.NowMs(), 0u);

    ASSERT_TRUE(HidGetId(hid));
    ASSERT_TRUE(HidGetId(hid));
    ASSERT_TRUE(HidGetId(hid));
    EXPECT_EQ(clock.NowMs(), 0u) << "900 us";
    ASSERT_TRUE(Request(vendor, simtest::Setup(0xC0, 6, 0x001C, 0, 0)));  // write and read: 1,500 us
    EXPECT_EQ(clock.NowMs(), 1u) << "1,500 us";
    EXPECT_FALSE(Request(vendor, simtest::Setup(0xC0, 0x55, 0, 0, 4))) << "unknown vendor request";
    EXPECT_EQ(clock.NowMs(), 1u) << "1,800 us";
    Bytes report(24, 0);
    report[0] = 0x77;
    EXPECT_FALSE(io->HidGetFeature(hid, report)) << "no such report";
    EXPECT_EQ(clock.NowMs(), 2u) << "2,100 us";
    // H counts three identity reads plus the failed feature read, which makes four. V counts
    // write, read and write, which makes three. The opens and the attribute query add nothing.
    EXPECT_EQ(bus->ControllerStates()[0].transfers + bus->ControllerStates()[1].transfers, 7u);
}

TEST_F(BusFixture, SettleCompletesPendingReenumerations) {
    ControllerConfig config = Controller("H", Route::Hid);
    config.block5 = {1, 2, 3, 4};
    Make({false, 0, true, {config}});
    const ZQ_Handle hid = io->OpenDevice(PathFor(1), IoFlag::HidPath);
    ASSERT_TRUE(HidSetMode(hid, 3));
    auto state = bus->ControllerStates()[0];
    EXPECT_FALSE(state.present);
    bus->Settle();
    state = bus->ControllerStates()[0];
    EXPECT_TRUE(state.present);
    EXPECT_EQ(state.name, "H");
    EXPECT_EQ(state.mode, sim::FirmwareMode::Bootloader);
    EXPECT_EQ(state.productId, BootloaderProductId);
    // In the bootloader, H reports the bootloader product but keeps its firmware version and
    // block5.
    EXPECT_EQ(state.firmwareVersion, 0x0105);
    EXPECT_EQ(state.block5, config.block5);
    EXPECT_FALSE(state.imageInstalled);
    EXPECT_EQ(clock.NowMs(), 0u) << "settling takes no time";
}

TEST_F(BusFixture, CloseReleasesKnownHandlesOnly) {
    Make({true, 0, true, {Controller("D", Route::DriverHid)}});
    // Closing the invalid handle succeeds and counts as nothing.
    EXPECT_TRUE(io->Close(ZQ_InvalidHandle));
    const ZQ_Handle handle = io->OpenDriver(1, IoFlag::DriverDevice);
    // Handles are shared by every channel of the bus.
    auto other = bus->CreateChannel();
    EXPECT_EQ(bus->OpenHandleCount(), 1u);
    // Any channel may close a handle. The first close releases it, so a second close through the
    // other channel fails.
    EXPECT_TRUE(other->Close(handle));
    EXPECT_FALSE(io->Close(handle));
    EXPECT_EQ(bus->OpenHandleCount(), 0u);
    std::uint32_t transferred = 0;
    // A closed handle can no longer carry a transfer.
    EXPECT_FALSE(io->Write(handle, simtest::Setup(0xA1, 1, 0x0304, 0, 24), &transferred));
}

}  // namespace
