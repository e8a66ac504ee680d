/*
 * Maps numeric string ids to the program's fixed user-interface texts, in a constant table that
 * LoadStringId searches in order. Texts with inserts such as %1!d! use the syntax that
 * FormatMessageText expands, so they are passed through it with their values rather than shown
 * directly.
 */
#include "text/StringTable.h"

namespace {

// Each id appears once in the table; because the first match wins, a second entry with the same id
// would never be returned.
struct StringEntry {
    int id;
    std::string_view text;
};

// Texts exactly as shipped, spelling included.
constexpr StringEntry strings[] = {
    {101, "&About ZQ_UEFI_Capsule..."},
    {102, "Finding Ombrix Touch Device"},
    {103, "Error allocating emory."},
    {104, "Error SetupDiGetInterfaceDeviceDetail failed."},
    {106, "Error - Unable to find controller."},
    {107, "Error downloading firmware to device %1!d!.  Error code %2!x!."},
    {108, "Firmware Download"},
    {109, "Downloading Firmware for device %1!d!."},
    {110, "Verifying Firmware"},
    {111, "Error %1!x! loading firmware, Win error %2!x!."},
    {113, "Select Firmware File to Load"},
    {114, "Download complete, presss 'Close' to end this program or plug in another controller to update."},
    {115, "Controller Firmware has been updated."},
    {120,
     "The firmware on the device is version %1!x!.\n  The version of this update is %2!x!.\n"
     "Press Yes to continue firmware update.\nPress No to Cancel."},
    {121, "Confirm Firmware Update"},
    {122, "Error Firmware Commit"},
    {123, "Failure detected when trying to reopen the device.  Press Ok to continue."},
    {125, "Reset Eep failed"},
    {127, "Device Firmware Update Failed.  Please Run this application again."},
    {128, "Successfully Updated the Firmware to Revision %1!0000x!. "},
    {129, "Controller in Bootloader"},
    {130, "The controller is in its bootloader.  \nRestart the Firmware Loader using the Force Install switch."},
    {131, "Discrete vs Asic Mismatch"},
    {132,
     "There is a firmware mismatch whereby the Firmware is Discrete \nand the controller is Asic or vice versa.  "
     "\n\nYou can force a download of this version by running the application \nagain and specifying the "
     "force flag."},
    {133, "No firmware payload or file specified."},
};

}  // namespace

// Linear search over about thirty entries. The returned view points into a string literal and
// stays valid for the whole run.
std::string_view LoadStringId(int id) {
    for (const auto& entry : strings) {
        if (entry.id == id) return entry.text;
    }
    // An id not in the table gives an empty view rather than an error, so the caller gets an empty
    // text.
    return {};
}
