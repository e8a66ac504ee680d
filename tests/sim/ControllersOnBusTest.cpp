// The program's own controllers and devices against the simulated bus: what
// they send must be what the simulated controllers take, on every route.

#include "controller/ZQ_HID_Controller.h"
#include "controller/ZQ_Orca_HID_Controller.h"
#include "controller/ZQ_Vendor_Controller.h"
#include "device/ZQ_Orca_Device.h"
#include "device/ZQ_USB_Device.h"
#include "host/VirtualClock.h"
#include "sim/SimBus.h"
#include "support/SimBusOwner.h"

#include <gtest/gtest.h>

#include <array>
#include <numeric>

namespace {

using sim::ControllerConfig;
using sim::Route;

// The product id every simulated controller starts under; NewProduct and NewVersion are what the
// expected payload names, and the discovery test looks for the updated controller under them.
constexpr std::uint16_t Product = 0x053F;
constexpr std::uint16_t NewProduct = 0x0540;
constexpr std::uint16_t NewVersion = 0x0106;

// Builds the configuration of one simulated controller on `route`, at firmware version 0x0105
// under Product; the vendor defaults to ControllerVendorId, so only a foreign controller passes
// one.
ControllerConfig Config(const char* name, Route route, std::uint16_t vendor = ControllerVendorId) {
    ControllerConfig config;
    config.name = name;
    config.route = route;
    config.vendorId = vendor;
    config.productId = Product;
    config.firmwareVersion = 0x0105;
    // Must agree with RouteCase::pageSize below, because the command test compares GetId with it:
    // 64 on the vendor route and 1024 on the other two.
    config.pageSize = route == Route::DriverVendor ? 64 : 1024;
    // Block 1 becomes 0x10, 0x11, 0x12 and so on, so a read that returned zeros or shifted bytes
    // would not compare equal.
    std::iota(config.block1.begin(), config.block1.end(), std::uint8_t{0x10});
    config.block5 = {1, 2, 3, 4};
    // Two busy reads after each SetPage: the command test expects exactly two status reads of 1
    // before the idle 2.
    config.busyPolls = 2;
    return config;
}

// One parameter per route: pageSize is what GetId must report there, and hidClass says whether
// IsHidClass holds and SetPage is accepted.
struct RouteCase {
    const char* name;
    Route route;
    std::uint32_t pageSize;
    bool hidClass;
};
const RouteCase Routes[] = {
    {"Hid", Route::Hid, 1024, true},
    {"DriverHid", Route::DriverHid, 1024, true},
    {"DriverVendor", Route::DriverVendor, 64, false},
};

class ControllersOnBus : public testing::TestWithParam<RouteCase> {
protected:
    void SetUp() override {
        // A bus holding one controller, "A", on the parameter's route; the channel and the owner
        // are made from it afterwards, and since members are destroyed in reverse order of
        // declaration, the owner and channel go before the bus and the bus before the clock.
        bus = std::make_unique<sim::SimBus>(sim::BusSetup{true, 1, true, {Config("A", GetParam().route)}}, clock);
        io = bus->CreateChannel();
        owner = std::make_unique<SimBusOwner>(*bus, clock);
    }

    // Picks the controller class for the route: the HID route addresses controller 0 by its path
    // on the bus, the two driver routes by its device number; either is dereferenced unchecked, so
    // controller 0 must be on the bus.
    std::unique_ptr<ZQ_Controller> MakeController() {
        switch (GetParam().route) {
            case Route::Hid: return std::make_unique<ZQ_HID_Controller>(*io, clock, *bus->PathOf(0));
            case Route::DriverHid: return std::make_unique<ZQ_Orca_HID_Controller>(*io, clock, *bus->NumberOf(0));
            case Route::DriverVendor: return std::make_unique<ZQ_Vendor_Controller>(*io, clock, *bus->NumberOf(0));
        }
        // Reached only for a route value outside the three cases.
        return nullptr;
    }

    // Where the selected controller of `device` is plugged in, as the channel tells.
    std::string PortOfSelected(ZQ_Device& device) {
        const ZQ_Controller* controller = device.CurrentController();
        // The HID route is asked by device path, the driver routes by device number, so the same
        // port string can be compared whatever address or number the controller was given this
        // time.
        if (GetParam().route == Route::Hid) return io->PortPathOfDevice(std::string(controller->DevicePath()));
        return io->PortPathOfDriverDevice(controller->deviceNumber);
    }

    // Constructing the device already searches through the owner for `product`, since the
    // discovery test reads controllerCount right after it; the HID route gets a ZQ_USB_Device,
    // both driver routes a ZQ_Orca_Device.
    std::unique_ptr<ZQ_Device> Search(std::int32_t product) {
        if (GetParam().route == Route::Hid) return std::make_unique<ZQ_USB_Device>(*owner, product);
        return std::make_unique<ZQ_Orca_Device>(*owner, product);
    }

    VirtualClock clock;
    std::unique_ptr<sim::SimBus> bus;
    std::unique_ptr<ZQ_IO> io;
    std::unique_ptr<SimBusOwner> owner;
};

// Opens the channel, checks identity and class, sends one 64-byte piece at offset 0, programs page
// 0 where the class allows it, then reads block 1 and writes block 5, checking the simulated
// controller after each.
TEST_P(ControllersOnBus, CommandsReachTheSimulatedController) {
    auto controller = MakeController();
    ASSERT_TRUE(controller->OpenChannel());
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;
    ASSERT_TRUE(controller->GetIdentity(vendor, product));
    EXPECT_EQ(vendor, ControllerVendorId);
    EXPECT_EQ(product, Product);
    EXPECT_EQ(controller->IsHidClass(), GetParam().hidClass);
    // GetId is expected to give the page size configured for the route.
    EXPECT_EQ(controller->GetId(), GetParam().pageSize);
    EXPECT_EQ(controller->firmwareVersion, 0x0105);

    std::array<std::uint8_t, 64> piece{};
    piece.fill(0x3C);
    ASSERT_TRUE(controller->WritePage(piece.data(), 64, 0));
    // On the HID-class routes SetPage starts programming, and the two busyPolls reads of 1 come
    // before the idle 2 checked below.
    if (GetParam().hidClass) {
        ASSERT_TRUE(controller->SetPage(0));
        EXPECT_EQ(controller->GetStatus(), 1);
        EXPECT_EQ(controller->GetStatus(), 1);
    } else {
        EXPECT_FALSE(controller->SetPage(0)) << "the vendor class has no SetPage request";
    }
    EXPECT_EQ(controller->GetStatus(), 2);
    // One page counts as programmed on both branches; on the vendor route SetPage fails, so it is
    // the single 64-byte WritePage, a whole page there, that counts.
    EXPECT_EQ(bus->Model(0).PagesProgrammed(), 1u);

    std::array<std::uint8_t, 26> block1{};
    // 26 bytes, the whole of block 1 as the configuration holds it.
    ASSERT_TRUE(controller->ReadBlock(1, 26, block1.data()));
    EXPECT_EQ(block1, bus->Model(0).Config().block1);
    const std::array<std::uint8_t, 4> block5 = {0xCA, 0xFE, 0xBA, 0xBE};
    ASSERT_TRUE(controller->WriteBlock(5, 4, block5.data()));
    EXPECT_EQ(bus->Model(0).SettingsBlock5(), block5);
    EXPECT_EQ(controller->lastResult, ResultCode::Success);
    io->Close(controller->handle);
}

TEST_P(ControllersOnBus, DiscoveryFindsItUnderEachProductOfAnUpdate) {
    std::vector<std::uint8_t> image(3 * GetParam().pageSize);
    // Bytes vary inside and between pages: i * 13 repeats every 256 bytes and i / 256 shifts each
    // later run by one, so with 1024-byte pages byte 0 of page 1 is 13312 mod 256 + 4 = 4, while
    // page 0 begins with 0.
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 13 + i / 256);
    // The lambda reads `image` through a reference each time it is called, so the vector must stay
    // alive and unchanged until the install is checked.
    bus->SetExpectedPayload([&] { return sim::ExpectedPayload{image, NewProduct, NewVersion}; });

    auto device = Search(Product);
    ASSERT_EQ(device->controllerCount, 1u);
    ASSERT_TRUE(device->SelectController(0));
    // The same port under every product, whatever address it comes back at.
    EXPECT_EQ(PortOfSelected(*device), "sim-1-1");
    const std::uint32_t pageSize = device->CurrentController()->GetId();
    ASSERT_EQ(pageSize, GetParam().pageSize);
    // Mode 3 sends the controller into its bootloader; the handle is closed and the list cleared
    // because it comes back under BootloaderProductId.
    ASSERT_TRUE(device->CurrentController()->SetMode(3));
    device->CloseCurrent();
    device->Clear();

    // Nothing yet while the controller re-enumerates; Sleep(3000) moves the virtual clock past
    // that, and the list is cleared again so the second search starts empty.
    EXPECT_EQ(device->Discover(BootloaderProductId, AnyPath), 0u) << "still re-enumerating";
    clock.Sleep(3000);
    device->Clear();
    ASSERT_EQ(device->Discover(BootloaderProductId, AnyPath), 1u);
    ASSERT_TRUE(device->SelectController(0));
    EXPECT_EQ(PortOfSelected(*device), "sim-1-1");
    ZQ_Controller* controller = device->CurrentController();
    // Three pages, as the image is 3 * pageSize long; each goes in 64-byte pieces whose offset is
    // within the page, 0, 64, up to 960 for a 1024-byte page.
    for (std::uint32_t page = 0; page * pageSize < image.size(); ++page) {
        for (std::uint32_t at = 0; at < pageSize; at += 64)
            ASSERT_TRUE(controller->WritePage(image.data() + page * pageSize + at, 64, static_cast<std::uint16_t>(at)));
        // The vendor route takes no SetPage, so its pieces alone make the page.
        if (!GetParam().hidClass) continue;
        ASSERT_TRUE(controller->SetPage(static_cast<std::uint8_t>(page)));
        // Polls until the status leaves 1; with busyPolls 2 this ends after two reads.
        while (controller->GetStatus() == 1) {
        }
    }
    // Mode 5 restarts the controller; after another 3000 ms it must be found under NewProduct and
    // report NewVersion.
    ASSERT_TRUE(controller->SetMode(5));
    device->CloseCurrent();
    device->Clear();
    clock.Sleep(3000);

    ASSERT_EQ(device->Discover(NewProduct, AnyPath), 1u);
    ASSERT_TRUE(device->SelectController(0));
    EXPECT_EQ(PortOfSelected(*device), "sim-1-1");
    ASSERT_NE(device->CurrentController()->GetId(), 0u);
    EXPECT_EQ(device->CurrentController()->firmwareVersion, NewVersion);
    EXPECT_EQ(device->CurrentController()->lastResult, ResultCode::Success);
    // Checks the model side too: the pages the controller wrote matched the payload's image.
    EXPECT_TRUE(bus->Model(0).ImageInstalled());
}

// Names the instances after the route: Hid, DriverHid and DriverVendor.
INSTANTIATE_TEST_SUITE_P(Routes, ControllersOnBus, testing::ValuesIn(Routes),
                         [](const auto& p) { return std::string(p.param.name); });

// Six controllers: ours on each route, a foreign-vendor twin on each HID-class route, and H0
// without feature value caps; each device type must list only the controllers of its own routes
// that pass its checks.
TEST(DevicesOnBus, EachRouteListsOnlyOurControllers) {
    VirtualClock clock;
    ControllerConfig noCaps = Config("H0", Route::Hid);
    // With featureValueCaps 0, H0 is expected not to be listed, which leaves H1 the only HID
    // controller found.
    noCaps.featureValueCaps = 0;
    sim::SimBus bus({true,
                     3,
                     true,
                     {Config("H1", Route::Hid), noCaps, Config("Hf", Route::Hid, sim::ForeignVendorId),
                      Config("D1", Route::DriverHid), Config("Df", Route::DriverHid, sim::ForeignVendorId),
                      Config("V1", Route::DriverVendor)}},
                    clock);
    SimBusOwner owner(bus, clock);

    // The driver device lists D1 and V1, neither the foreign Df nor any HID-route controller, and
    // they keep device numbers 1 and 3.
    ZQ_Orca_Device driverDevice(owner, 0xFFFF);
    ASSERT_EQ(driverDevice.controllerCount, 2u);
    EXPECT_NE(dynamic_cast<ZQ_Orca_HID_Controller*>(driverDevice.Controller(0)), nullptr);
    EXPECT_EQ(driverDevice.Controller(0)->deviceNumber, 1);
    EXPECT_NE(dynamic_cast<ZQ_Vendor_Controller*>(driverDevice.Controller(1)), nullptr);
    EXPECT_EQ(driverDevice.Controller(1)->deviceNumber, 3);

    // The HID device finds only H1, controller index 0 on the bus, the first one configured.
    ZQ_USB_Device hidDevice(owner, Product);
    ASSERT_EQ(hidDevice.controllerCount, 1u);
    EXPECT_EQ(hidDevice.Controller(0)->DevicePath(), *bus.PathOf(0));
    EXPECT_EQ(bus.OpenHandleCount(), 0u) << "discovery closes what it opens";
}

}  // namespace
