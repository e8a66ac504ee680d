// The texts a controller's place is made of, and the ones that are refused
// because they could name more than one place (or none for sure).
#include "win32/UsbPortLocation.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

TEST(UsbPortLocation, DeviceNodesAreToldApartByTheirInstanceIds) {
    struct Case {
        std::string id;
        DeviceNodeKind kind;
    };
    const Case cases[] = {
        {R"(USB\VID_2E5A&PID_053F\5&1A2B3C4D&0&3)", DeviceNodeKind::UsbDevice},
        {R"(USB\VID_2E5A&PID_053F\SERIAL0001)", DeviceNodeKind::UsbDevice},
        {R"(usb\vid_2e5a&pid_053f\5&1a2b3c4d&0&3)", DeviceNodeKind::UsbDevice},
        {R"(USB\VID_2E5A&PID_053F&MI_00\6&2C3D4E5F&0&0000)", DeviceNodeKind::UsbInterface},
        {R"(USB\VID_2E5A&PID_053F&mi_01\6&2C3D4E5F&0&0001)", DeviceNodeKind::UsbInterface},
        {R"(USB\ROOT_HUB30\4&2B2D5D3D&0&0)", DeviceNodeKind::Other},
        {R"(HID\VID_2E5A&PID_053F\7&1F2E3D4C&0&0000)", DeviceNodeKind::Other},
        {R"(BTHENUM\{00001124-0000-1000-8000-00805F9B34FB}_VID&0002046D\8&1&0)", DeviceNodeKind::Other},
        {R"(USBSTOR\DISK&VEN_X&PROD_Y\0001)", DeviceNodeKind::Other},
        {R"(USB\VID_2E5A&PID_053F)", DeviceNodeKind::Other},
        {R"(USB\\5&1A2B3C4D&0&3)", DeviceNodeKind::Other},
        {R"(USB\)", DeviceNodeKind::Other},
        {"", DeviceNodeKind::Other},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KindOfDeviceNode(c.id), c.kind) << c.id;
    }
}

TEST(UsbPortLocation, TheFirstLocationPathPlacesTheDeviceWhenItEndsAtAHubPort) {
    const std::string longest = "PCIROOT(0)#" + std::string(MaxLocationPathLength - 18, 'A') + "#USB(3)";
    ASSERT_EQ(longest.size(), MaxLocationPathLength);
    struct Case {
        std::string property;
        std::string place;
    };
    const Case cases[] = {
        {"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#USB(3)\0ACPI(_SB_)#ACPI(PCI0)#ACPI(XHC_)\0\0"s,
         "win-PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#USB(3)"},
        {"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(12)", "win-PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(12)"},  // unterminated
        {longest + "\0\0"s, "win-" + longest},
        // Refused: nothing, or not down to a port.
        {""s, ""},
        {"\0\0"s, ""},
        {"\0PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)\0\0"s, ""},  // only the first one counts
        {"PCIROOT(0)#PCI(1400)#USBROOT(0)\0\0"s, ""},
        {"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#USBMI(0)\0\0"s, ""},
        {"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB()\0\0"s, ""},
        {"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(3a)\0\0"s, ""},
        {"PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(3)x\0\0"s, ""},
        // Refused: what could pass for the other form or cannot key the journal as it is.
        {longest + "1\0\0"s, ""},
        {"PCIROOT(0)#PCI(1400)\\USB(3)\0\0"s, ""},
        {"PCIROOT(0) #USB(3)\0\0"s, ""},
        {"PCIROOT(0)\t#USB(3)\0\0"s, ""},
        {"PCIROOT(0)#\xC3\x9C#USB(3)\0\0"s, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PortPathFromLocationPaths(c.property), c.place) << c.property;
    }
}

TEST(UsbPortLocation, WithoutALocationPathTheHubAndItsPortPlaceTheDevice) {
    const std::string rootHub = R"(USB\ROOT_HUB30\4&2B2D5D3D&0&0)";
    struct Case {
        std::string hub;
        std::string information;
        std::string place;
    };
    const Case cases[] = {
        {rootHub, "Port_#0003.Hub_#0002", rootHub + "/port3"},
        // Hubs are numbered as Windows finds them: the number is left out.
        {rootHub, "Port_#0003.Hub_#0007", rootHub + "/port3"},
        {rootHub, "Port_#0255.Hub_#0001", rootHub + "/port255"},
        {R"(USB\VID_05E3&PID_0610\6&3A1B2C&0&4)", "Port_#0001.Hub_#0005",
         R"(USB\VID_05E3&PID_0610\6&3A1B2C&0&4/port1)"},
        // Refused location information: no port, or not Windows's own form.
        {rootHub, "Port_#0000.Hub_#0002", ""},
        {rootHub, "Port_#0256.Hub_#0002", ""},
        {rootHub, "Port_#3.Hub_#2", ""},
        {rootHub, "Port_#00a3.Hub_#0002", ""},
        {rootHub, "Port_#0003.Hub_#0002 ", ""},
        {rootHub, "ZQ Touch Controller", ""},  // older systems put the product's name there
        {rootHub, "", ""},
        // Refused hubs: not a USB one, or not an instance ID.
        {R"(PCI\VEN_8086&DEV_A36D\3&11583659&0&A0)", "Port_#0003.Hub_#0002", ""},
        {R"(USB\ROOT HUB30\4&2B2D5D3D&0&0)", "Port_#0003.Hub_#0002", ""},
        {R"(USB\ROOT_HUB30)", "Port_#0003.Hub_#0002", ""},
        {"USB\\ROOT_HUB30\\" + std::string(190, '0'), "Port_#0003.Hub_#0002", ""},
        {"", "Port_#0003.Hub_#0002", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hub + " | " + c.information);
        EXPECT_EQ(PortPathFromHubPort(c.hub, c.information), c.place.empty() ? "" : "win-" + c.place);
    }
}

}  // namespace
