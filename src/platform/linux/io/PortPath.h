#pragma once
// Where a controller is plugged in, as the update finds it again after it
// re-enumerates and as it keys the settings it carries over: one value per
// place, the same whichever firmware (and so whichever product) the
// controller runs there and whichever node or address it was given when it
// came back; empty when the place cannot be told. Pure code: no OS header;
// HidrawEnumerator and UsbDriverRoute gather the pieces from udev and libusb.
//
// A HID interface (a hidraw node) is placed by the first rule that applies:
// 1. The HID_PHYS property of the node's HID device, as the kernel's HID
//    driver set it, when it is not empty and holds no control character.
//    For USB HID it is "usb-<host controller>-<port path>/input<interface>",
//    for example "usb-0000:00:14.0-2.3/input0".
// 2. Otherwise, when the interface belongs to a USB device:
//    "usb-<bus>-<devpath>/input<interface>", from the USB device's sysfs
//    attributes "busnum" and "devpath" and the USB interface's
//    "bInterfaceNumber" (hexadecimal there, decimal here), for example
//    "usb-1-2.3/input0".
// 3. Otherwise the empty string.
//
// A device of the driver route (libusb) is placed as
// "usb-<bus>-<port numbers joined with '.'>", for example "usb-1-2.3": the
// same text rule 2 gives the device before "/input".

#include <cstdint>
#include <span>
#include <string>

// The pieces of rules 1 and 2, as udev gives them; an empty piece is one that
// the node does not have.
struct HidNodePlace {
    std::string hidPhys;          // HID_PHYS of the HID device
    std::string usbBusNumber;     // "busnum" of the USB device, decimal
    std::string usbDevpath;       // "devpath" of the USB device, such as "2.3"
    std::string interfaceNumber;  // "bInterfaceNumber" of the USB interface, hexadecimal
};

std::string HidPortPath(const HidNodePlace& place);

// Empty for bus 0, for no ports (a root hub is plugged in nowhere) and for a
// port 0 (ports count from 1).
std::string UsbPortPath(std::uint8_t bus, std::span<const std::uint8_t> ports);
