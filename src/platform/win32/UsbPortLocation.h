#pragma once
// Where a USB device is plugged in, told from what the configuration manager
// knows of its device node: the text that keys a controller's settings, the
// same whichever firmware (and so whichever product and interfaces) the
// controller runs at that place. Pure code, so each rule is tested on its own;
// WindowsPortPath gathers the pieces.
//
// Two forms, which can never be equal (only the second holds a backslash):
// 1. "win-" + the first of the node's location paths (CM_DRP_LOCATION_PATHS,
//    the same as DEVPKEY_Device_LocationPaths), such as
//    "win-PCIROOT(0)#PCI(1400)#USBROOT(0)#USB(2)#USB(3)". Taken only when it
//    is printable ASCII without spaces or backslashes, at most
//    MaxLocationPathLength long, and ends in a hub port "#USB(n)": a path
//    that stops short of the port would name every device on that hub.
// 2. Where there is no such path (Windows before Vista, or a bus driver that
//    gives none): "win-" + the parent hub's device instance ID + "/port" + the
//    port number from the node's location information "Port_#0003.Hub_#0002",
//    such as "win-USB\ROOT_HUB30\4&2B2D5D3D&0&0/port3". The hub's number is
//    left out: Windows counts hubs as it finds them, so it can change with the
//    next start. Location information in any other form (older systems put
//    the product's name there) is refused, and so is a hub whose instance ID
//    is not a USB one.
// Anything else gives the empty string: the controller is then not placed.

#include <cstddef>
#include <string>
#include <string_view>

inline constexpr std::size_t MaxLocationPathLength = 512;

enum class DeviceNodeKind {
    UsbDevice,     // "USB\VID_2E5A&PID_053F\..."
    UsbInterface,  // one interface of a composite device: "USB\VID_2E5A&PID_053F&MI_00\..."
    Other,         // any other bus, a root hub, or no device instance ID at all
};
DeviceNodeKind KindOfDeviceNode(std::string_view deviceInstanceId);

// Rule 1, from the property as it was read (a list of strings, each ended by
// a zero byte); empty when the first string is not a port's.
std::string PortPathFromLocationPaths(std::string_view locationPaths);

// Rule 2; empty when either piece is refused.
std::string PortPathFromHubPort(std::string_view hubInstanceId, std::string_view locationInformation);
