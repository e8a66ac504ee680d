#pragma once
// What the USB gadget's function writes into its FunctionFS ep0 before it
// can be bound: the descriptor block (one interface with one interrupt IN
// endpoint, at full and high speed) and an empty string block.
//
// The HID-class interface carries a HID class descriptor naming the report
// descriptor's length, so that usbhid binds it and asks for the report
// descriptor; the vendor-class interface (0xFF) has none and stays free for
// libusb. The block asks for every control request whatever its recipient,
// so that vendor requests to the device reach the function too.

#include <cstdint>
#include <vector>

namespace vm {

enum class GadgetClass { Hid, Vendor };

inline constexpr std::uint8_t GadgetEndpointAddress = 0x81;
inline constexpr std::uint16_t GadgetEndpointPacketSize = 64;

std::vector<std::uint8_t> FunctionFsDescriptors(GadgetClass kind, std::uint16_t reportDescriptorLength);
std::vector<std::uint8_t> FunctionFsStrings();

// The HID class descriptor as the interface carries it (9 bytes).
std::vector<std::uint8_t> HidClassDescriptor(std::uint16_t reportDescriptorLength);

}  // namespace vm
