// Where a controller is plugged in, against a scripted device tree standing in
// for the Setup API and the configuration manager: which node's location is
// taken, that a controller keeps its place through the bootloader round trip
// while two controllers never share one, and that every failure gives no
// place and releases what it took. Then the first step on the system's own
// HID interfaces, with the real calls.
#include "win32/WindowsPortPath.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

struct Node {
    std::string id = {};
    DEVINST parent = 0;  // 0: none
    std::optional<std::string> locationPaths = std::nullopt;
    ULONG locationPathsType = REG_MULTI_SZ;
    std::optional<std::string> locationInformation = std::nullopt;
    bool idFails = false;
};

struct DeviceTree {
    std::map<DEVINST, Node> nodes;
    std::map<std::string, DEVINST> interfaces;  // interface path: its HID device node
    bool createFails = false;
    bool detailFails = false;
    // What the lookup did.
    int listsCreated = 0;
    int listsDestroyed = 0;
    int allocations = 0;
    int releases = 0;
};
DeviceTree* tree = nullptr;
const HDEVINFO TheList = reinterpret_cast<HDEVINFO>(0x115);

HDEVINFO WINAPI CreateList(const GUID* interfaceClass, HWND window) {
    EXPECT_EQ(interfaceClass, nullptr);
    EXPECT_EQ(window, nullptr);
    if (tree->createFails) return INVALID_HANDLE_VALUE;
    ++tree->listsCreated;
    return TheList;
}

BOOL WINAPI OpenInterface(HDEVINFO list, PCSTR path, DWORD, PSP_DEVICE_INTERFACE_DATA data) {
    EXPECT_EQ(list, TheList);
    EXPECT_EQ(data->cbSize, sizeof(SP_DEVICE_INTERFACE_DATA));
    const auto found = tree->interfaces.find(path);
    if (found == tree->interfaces.end()) return FALSE;
    data->Reserved = found->second;  // which device the detail calls are about
    return TRUE;
}

BOOL WINAPI Detail(HDEVINFO list, PSP_DEVICE_INTERFACE_DATA data, PSP_DEVICE_INTERFACE_DETAIL_DATA_A detail, DWORD size,
                   PDWORD required, PSP_DEVINFO_DATA device) {
    EXPECT_EQ(list, TheList);
    const DWORD needed = static_cast<DWORD>(offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath) + 8);
    if (!detail) {
        if (required) *required = needed;
        return FALSE;
    }
    if (tree->detailFails || size < needed || !device || device->cbSize != sizeof(SP_DEVINFO_DATA)) return FALSE;
    std::memcpy(detail->DevicePath, R"(\\?\hid)", 8);
    device->DevInst = static_cast<DEVINST>(data->Reserved);
    return TRUE;
}

BOOL WINAPI DestroyList(HDEVINFO list) {
    EXPECT_EQ(list, TheList);
    ++tree->listsDestroyed;
    return TRUE;
}

void* Allocate(std::size_t size) {
    ++tree->allocations;
    return std::malloc(size);
}

void Release(void* block) {
    ++tree->releases;
    std::free(block);
}

CONFIGRET WINAPI Parent(PDEVINST parent, DEVINST node, ULONG) {
    const auto found = tree->nodes.find(node);
    if (found == tree->nodes.end() || found->second.parent == 0) return CR_NO_SUCH_DEVNODE;
    *parent = found->second.parent;
    return CR_SUCCESS;
}

CONFIGRET WINAPI DeviceId(DEVINST node, PCHAR buffer, ULONG length, ULONG) {
    const auto found = tree->nodes.find(node);
    if (found == tree->nodes.end() || found->second.idFails) return CR_NO_SUCH_DEVNODE;
    const std::string& id = found->second.id;
    if (id.size() > length) return CR_BUFFER_SMALL;
    std::memcpy(buffer, id.data(), id.size());
    if (id.size() < length) buffer[id.size()] = '\0';
    return CR_SUCCESS;
}

// As the configuration manager answers: the size when the buffer is missing
// or short, the value and its type when it fits.
CONFIGRET WINAPI Property(DEVINST node, ULONG property, PULONG type, PVOID buffer, PULONG length, ULONG) {
    const auto found = tree->nodes.find(node);
    if (found == tree->nodes.end()) return CR_NO_SUCH_DEVNODE;
    const Node& n = found->second;
    const std::optional<std::string>* value = nullptr;
    ULONG valueType = REG_SZ;
    if (property == CM_DRP_LOCATION_PATHS) {
        value = &n.locationPaths;
        valueType = n.locationPathsType;
    } else if (property == CM_DRP_LOCATION_INFORMATION) {
        value = &n.locationInformation;
    }
    if (!value || !*value) return CR_NO_SUCH_VALUE;
    const ULONG size = static_cast<ULONG>((*value)->size());
    if (type) *type = valueType;
    if (!buffer || *length < size) {
        *length = size;
        return CR_BUFFER_SMALL;
    }
    std::memcpy(buffer, (*value)->data(), size);
    *length = size;
    return CR_SUCCESS;
}

DeviceTreeCalls Scripted() {
    DeviceTreeCalls calls;
    calls.setup.interfaceDetail = Detail;
    calls.setup.destroyList = DestroyList;
    calls.setup.allocate = Allocate;
    calls.setup.release = Release;
    calls.createList = CreateList;
    calls.openInterface = OpenInterface;
    calls.parent = Parent;
    calls.deviceId = DeviceId;
    calls.property = Property;
    return calls;
}

constexpr DEVINST RootHub = 1;
constexpr DEVINST OtherRootHub = 2;
const std::string RootHubId = R"(USB\ROOT_HUB30\4&2B2D5D3D&0&0)";
const std::string OtherRootHubId = R"(USB\ROOT_HUB30\4&77E1C2A0&0&0)";

std::string LocationPaths(int port) {
    return "PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(" + std::to_string(port) + ")\0ACPI(_SB_)#ACPI(PCI0)#ACPI(HS0"s +
           std::to_string(port) + ")\0\0"s;
}
std::string LocationInformation(int port, int hubNumber) {
    char text[32];
    std::snprintf(text, sizeof(text), "Port_#%04d.Hub_#%04d", port, hubNumber);
    return text;
}

class PortPathWithScript : public testing::Test {
protected:
    void SetUp() override {
        tree = &script;
        script.nodes[RootHub] = {.id = RootHubId, .parent = 100};
        script.nodes[OtherRootHub] = {.id = OtherRootHubId, .parent = 101};
        script.nodes[100] = {.id = R"(PCI\VEN_8086&DEV_A36D\3&11583659&0&A0)"};
        script.nodes[101] = {.id = R"(PCI\VEN_1B21&DEV_2142\4&1C3B2A&0&00E4)"};
    }
    void TearDown() override { tree = nullptr; }

    // A controller on `port` of `hub`, seen as Windows would list it: a USB
    // device node with its location, the composite device's interface node
    // when there is one, and the HID device node of the interface, reached by
    // `interfacePath`. `first` numbers its nodes.
    struct Plugged {
        DEVINST hub = RootHub;
        int port = 3;
        std::string product = "PID_053F";
        bool composite = false;
        bool locationPaths = true;
    };
    void Plug(DEVINST first, const std::string& interfacePath, const Plugged& p) {
        const std::string device = "VID_2E5A&" + p.product;
        // Without a serial number, the instance part is made from the place.
        const std::string instance = "5&1A2B3C4D&0&" + std::to_string(p.port);
        Node usb{.id = R"(USB\)" + device + "\\" + instance, .parent = p.hub};
        if (p.locationPaths) usb.locationPaths = LocationPaths(p.port);
        usb.locationInformation = LocationInformation(p.port, p.hub == RootHub ? 1 : 2);
        script.nodes[first] = usb;
        DEVINST above = first;
        if (p.composite) {
            Node interfaceNode{.id = R"(USB\)" + device + R"(&MI_00\6&2C3D4E5F&0&0000)", .parent = first};
            // The interface's own location names the interface, not the device.
            interfaceNode.locationPaths =
                LocationPaths(p.port).substr(0, LocationPaths(p.port).find('\0')) + "#USBMI(0)\0\0"s;
            script.nodes[first + 1] = interfaceNode;
            above = first + 1;
        }
        script.nodes[first + 2] = {.id = R"(HID\)" + device + R"(\7&1F2E3D4C&0&0000)", .parent = above};
        script.interfaces[interfacePath] = first + 2;
    }

    std::string PlaceOf(const std::string& interfacePath) {
        const std::string place = WindowsPortPath(interfacePath, Scripted());
        // Whatever the answer, everything taken was given back.
        EXPECT_EQ(script.listsDestroyed, script.listsCreated);
        EXPECT_EQ(script.releases, script.allocations);
        return place;
    }

    DeviceTree script;
};

TEST_F(PortPathWithScript, TheUsbDevicesFirstLocationPathPlacesTheController) {
    Plug(10, "hid-a", {});
    EXPECT_EQ(PlaceOf("hid-a"), "win-PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(3)");
    EXPECT_EQ(script.listsCreated, 1);

    // Through a composite device's interface: the device's place, not the interface's.
    Plug(20, "hid-b", {.port = 4, .composite = true});
    EXPECT_EQ(PlaceOf("hid-b"), "win-PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(4)");
}

TEST_F(PortPathWithScript, WithoutALocationPathTheHubAndPortPlaceTheController) {
    Plug(10, "hid-a", {.locationPaths = false});
    EXPECT_EQ(PlaceOf("hid-a"), "win-" + RootHubId + "/port3");

    // A location path that stops short of the port is passed over for them.
    Plug(20, "hid-b", {.port = 4});
    script.nodes[20].locationPaths = "PCIROOT(0)#PCI(1400)#USBROOT(0)\0\0"s;
    EXPECT_EQ(PlaceOf("hid-b"), "win-" + RootHubId + "/port4");
    // And so is one that is not a list of strings.
    Plug(30, "hid-c", {.port = 5});
    script.nodes[30].locationPathsType = REG_SZ;
    EXPECT_EQ(PlaceOf("hid-c"), "win-" + RootHubId + "/port5");
}

// The same controller comes back from its bootloader under another product
// and other interfaces, and Windows gives it new nodes and a new interface
// path; identical controllers (no serial numbers) sit beside it.
TEST_F(PortPathWithScript, AControllerKeepsItsPlaceThroughItsBootloaderAndNoTwoControllersShareOne) {
    for (const bool locationPaths : {true, false}) {
        SCOPED_TRACE(locationPaths ? "location paths" : "hub and port");
        script.interfaces.clear();
        Plug(10, "running", {.composite = true, .locationPaths = locationPaths});
        Plug(20, "bootloader", {.product = "PID_0500", .locationPaths = locationPaths});
        Plug(30, "next port", {.port = 4, .composite = true, .locationPaths = locationPaths});
        Plug(40, "other hub, same port", {.hub = OtherRootHub, .composite = true, .locationPaths = locationPaths});
        if (locationPaths) {
            script.nodes[40].locationPaths = "PCIROOT(0)#PCI(1C00)#USBROOT(0)#USB(3)\0\0"s;
        }

        const std::string running = PlaceOf("running");
        ASSERT_FALSE(running.empty());
        EXPECT_EQ(PlaceOf("bootloader"), running);
        EXPECT_NE(PlaceOf("next port"), running);
        EXPECT_NE(PlaceOf("other hub, same port"), running);
        EXPECT_NE(PlaceOf("other hub, same port"), PlaceOf("next port"));
    }
}

TEST_F(PortPathWithScript, NoPlaceWhenAStepFailsOrTheDeviceIsNoUsbOne) {
    struct Case {
        const char* name;
        void (*change)(DeviceTree&);
    };
    const Case cases[] = {
        {"the list cannot be made", [](DeviceTree& t) { t.createFails = true; }},
        {"the interface is gone", [](DeviceTree& t) { t.interfaces.clear(); }},
        {"its detail cannot be read", [](DeviceTree& t) { t.detailFails = true; }},
        {"the HID device has no parent", [](DeviceTree& t) { t.nodes[12].parent = 0; }},
        {"the parent's ID cannot be read", [](DeviceTree& t) { t.nodes[11].idFails = true; }},
        {"the composite device's interface has no parent", [](DeviceTree& t) { t.nodes[11].parent = 0; }},
        {"the device's ID cannot be read", [](DeviceTree& t) { t.nodes[10].idFails = true; }},
        {"a composite interface above a composite interface",
         [](DeviceTree& t) { t.nodes[10].id = R"(USB\VID_2E5A&PID_053F&MI_01\5&1A2B3C4D&0&3)"; }},
        {"the HID device sits on a root hub", [](DeviceTree& t) { t.nodes[12].parent = RootHub; }},
        // A Bluetooth HID device: its radio is a USB device with a place of its own.
        {"the HID device is on another bus",
         [](DeviceTree& t) {
             t.nodes[11].id = R"(BTHENUM\{00001124-0000-1000-8000-00805F9B34FB}_VID&0002046D\8&1&0)";
         }},
        {"neither location can be used",
         [](DeviceTree& t) {
             t.nodes[10].locationPaths.reset();
             t.nodes[10].locationInformation = "ZQ Touch Controller";
         }},
        {"no location at all",
         [](DeviceTree& t) {
             t.nodes[10].locationPaths.reset();
             t.nodes[10].locationInformation.reset();
         }},
        {"the location path is too large to be one",
         [](DeviceTree& t) {
             t.nodes[10].locationPaths = std::string(70000, 'A');
             t.nodes[10].locationInformation.reset();
         }},
        {"the hub cannot be found",
         [](DeviceTree& t) {
             t.nodes[10].locationPaths.reset();
             t.nodes[10].parent = 0;
         }},
        {"the hub's ID cannot be read",
         [](DeviceTree& t) {
             t.nodes[10].locationPaths.reset();
             t.nodes[RootHub].idFails = true;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script = {};
        SetUp();
        Plug(10, "hid", {.composite = true});
        ASSERT_FALSE(PlaceOf("hid").empty());
        c.change(script);
        EXPECT_EQ(PlaceOf("hid"), "");
    }
    // No path: nothing is asked.
    script = {};
    EXPECT_EQ(PlaceOf(""), "");
    EXPECT_EQ(script.listsCreated, 0);
}

bool RunningUnderWine() {
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// Each HID interface the system lists opens by its path in a list of its own
// and leads to its HID device node.
TEST(WindowsPortPathOnTheSystem, EachListedInterfaceLeadsToItsHidDevice) {
    if (RunningUnderWine()) {
        // Wine lists HID interfaces, but its SetupDiOpenDeviceInterfaceA is a
        // stub that always fails (and its devices have no parents).
        GTEST_SKIP() << "Wine cannot open a device interface by its path";
    }
    std::uint32_t error = 0;
    const std::unique_ptr<ZQ_HID_Walk> walk = OpenWindowsHidWalk(error);
    ASSERT_NE(walk, nullptr) << "error " << error;
    const DeviceTreeCalls calls = RealDeviceTree();
    for (std::uint32_t index = 0; index < 256; ++index) {
        const HidWalkMember member = walk->Member(index);
        if (member.status != HidWalkStatus::Path) break;
        SCOPED_TRACE(member.path);
        const std::optional<DEVINST> device = DeviceOfInterface(member.path, calls);
        ASSERT_TRUE(device.has_value());
        char id[MAX_DEVICE_ID_LEN + 1] = {};
        ASSERT_EQ(CM_Get_Device_IDA(*device, id, MAX_DEVICE_ID_LEN, 0), static_cast<CONFIGRET>(CR_SUCCESS));
        EXPECT_EQ(std::string(id).rfind("HID\\", 0), 0u) << id;
    }
    EXPECT_FALSE(DeviceOfInterface(R"(\\?\hid#vid_2e5a&pid_053f#0#{4d1e55b2-f16f-11cf-88cb-001111000030})", calls));
}

}  // namespace
