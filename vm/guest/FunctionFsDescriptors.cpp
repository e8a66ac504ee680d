/*
 * Builds the blocks the gadget's function writes to ep0 before binding. FunctionFsDescriptors
 * writes a version 2 header, then two zeroed counts. It appends the full-speed and then the
 * high-speed descriptors through AddSpeed, patches each count in place, and finally patches the
 * total length. HidClassDescriptor is shared with the ep0 responder, so the descriptor in the
 * block matches the one it serves. FunctionFsStrings gives a header with no languages.
 */
#include "vm/guest/FunctionFsDescriptors.h"

#include <linux/usb/functionfs.h>

namespace vm {
namespace {

constexpr std::uint8_t Low(unsigned value) { return static_cast<std::uint8_t>(value & 0xFF); }
constexpr std::uint8_t High(unsigned value) { return static_cast<std::uint8_t>((value >> 8) & 0xFF); }

// FunctionFS header fields are 32-bit little-endian, written low byte first.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>((value >> shift) & 0xFF));
}

// Overwrites four bytes already in place; `at + 4` must not pass the vector's size.
void Set32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF);
}

constexpr std::uint8_t HidDescriptorType = 0x21;
constexpr std::uint8_t ReportDescriptorType = 0x22;
constexpr std::uint8_t FullSpeedInterval = 10;  // ms
// High-speed bInterval is an exponent, unlike the full-speed value in milliseconds.
constexpr std::uint8_t HighSpeedInterval = 7;   // 2^(7-1) microframes: 8 ms

// One speed's descriptors; returns how many there are.
std::uint32_t AddSpeed(std::vector<std::uint8_t>& out, GadgetClass kind, std::uint16_t reportDescriptorLength,
                       std::uint8_t interval) {
    const std::uint8_t interfaceClass = kind == GadgetClass::Hid ? USB_CLASS_HID : USB_CLASS_VENDOR_SPEC;
    // Interface 0, alternate setting 0, one endpoint, subclass and protocol 0, no string.
    out.insert(out.end(), {USB_DT_INTERFACE_SIZE, USB_DT_INTERFACE, 0, 0, 1, interfaceClass, 0, 0, 0});
    std::uint32_t count = 1;
    if (kind == GadgetClass::Hid) {
        const std::vector<std::uint8_t> hid = HidClassDescriptor(reportDescriptorLength);
        out.insert(out.end(), hid.begin(), hid.end());
        ++count;
    }
    out.insert(out.end(), {USB_DT_ENDPOINT_SIZE, USB_DT_ENDPOINT, GadgetEndpointAddress, USB_ENDPOINT_XFER_INT,
                           Low(GadgetEndpointPacketSize), High(GadgetEndpointPacketSize), interval});
    // The endpoint adds one more: 2 descriptors for a vendor interface, 3 for a HID one.
    return count + 1;
}

}  // namespace

std::vector<std::uint8_t> HidClassDescriptor(std::uint16_t reportDescriptorLength) {
    // bcdHID 1.11 little-endian, country code 0, one class descriptor, namely the report
    // descriptor with its length.
    return {9,
            HidDescriptorType,
            0x11,
            0x01,
            0,
            1,
            ReportDescriptorType,
            Low(reportDescriptorLength),
            High(reportDescriptorLength)};
}

std::vector<std::uint8_t> FunctionFsDescriptors(GadgetClass kind, std::uint16_t reportDescriptorLength) {
    std::vector<std::uint8_t> out;
    Put32(out, FUNCTIONFS_DESCRIPTORS_MAGIC_V2);
    Put32(out, 0);  // length, set below
    Put32(out, FUNCTIONFS_HAS_FS_DESC | FUNCTIONFS_HAS_HS_DESC | FUNCTIONFS_ALL_CTRL_RECIP);
    // The counts start 12 bytes in, after magic, length and flags.
    const std::size_t counts = out.size();
    Put32(out, 0);  // full-speed count
    Put32(out, 0);  // high-speed count
    // AddSpeed appends before it returns its count, and the count's slot is earlier in the vector,
    // so patching it is unaffected by the growth.
    Set32(out, counts, AddSpeed(out, kind, reportDescriptorLength, FullSpeedInterval));
    Set32(out, counts + 4, AddSpeed(out, kind, reportDescriptorLength, HighSpeedInterval));
    Set32(out, 4, static_cast<std::uint32_t>(out.size()));
    return out;
}

std::vector<std::uint8_t> FunctionFsStrings() {
    std::vector<std::uint8_t> out;
    Put32(out, FUNCTIONFS_STRINGS_MAGIC);
    // 16 is the four 32-bit fields of this block.
    Put32(out, 16);  // length of the whole block
    Put32(out, 0);   // strings per language
    Put32(out, 0);   // languages
    return out;
}

}  // namespace vm
