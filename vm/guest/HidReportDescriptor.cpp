/*
 * Builds the HID report descriptor shared by the uhid device and the gadget. It also gives the
 * feature report lengths used to validate report IDs. ControllerFeatureReports is the one list
 * that both the descriptor and FeatureReportLength read, so a report added there is both declared
 * and accepted.
 */
#include "vm/guest/HidReportDescriptor.h"

#include "sim/FirmwareWire.h"

namespace vm {
namespace {

// Short items: tag and type in the prefix, then 0, 1 or 2 data bytes.
constexpr std::uint8_t UsagePage16 = 0x06;
constexpr std::uint8_t Usage8 = 0x09;
constexpr std::uint8_t Collection8 = 0xA1;
constexpr std::uint8_t EndCollection = 0xC0;
constexpr std::uint8_t ReportId8 = 0x85;
constexpr std::uint8_t LogicalMinimum8 = 0x15;
constexpr std::uint8_t LogicalMaximum16 = 0x26;
constexpr std::uint8_t ReportSize8 = 0x75;
constexpr std::uint8_t ReportCount8 = 0x95;
constexpr std::uint8_t Input8 = 0x81;
constexpr std::uint8_t Feature8 = 0xB1;

// The main item's data flags: bit 1 set declares a variable, clear declares an array.
constexpr std::uint8_t ApplicationCollection = 0x01;
constexpr std::uint8_t DataVariableAbsolute = 0x02;
constexpr std::uint8_t DataArrayAbsolute = 0x00;

constexpr std::uint8_t Low(unsigned value) { return static_cast<std::uint8_t>(value & 0xFF); }
constexpr std::uint8_t High(unsigned value) { return static_cast<std::uint8_t>((value >> 8) & 0xFF); }

// Each report gets its ID, a usage equal to that ID, and a count of length minus one, since the ID
// byte is not a field. A report of length 8 gives a count of 7; the length must be at least 1 for
// the count to be right.
void AddReport(std::vector<std::uint8_t>& out, std::uint8_t mainItem, std::uint8_t id, std::size_t length,
               std::uint8_t flags) {
    // Byte by byte: GCC 12 at -O2 warns falsely (-Warray-bounds) on inserting the list at the end.
    for (std::uint8_t byte :
         {ReportId8, id, Usage8, id, ReportCount8, static_cast<std::uint8_t>(length - 1), mainItem, flags}) {
        out.push_back(byte);
    }
}

}  // namespace

const std::vector<FeatureReportLayout>& ControllerFeatureReports() {
    using namespace sim::wire;
    // Built once, on first call, and shared by every caller after that.
    static const std::vector<FeatureReportLayout> reports = {
        {CommandReportId, CommandReportSize},
        {IdentityReportId, IdentityReportSize},
        {DataReportId, DataReportSize},
        {StatusReportId, StatusReportSize},
    };
    return reports;
}

// A linear search of the feature list; the touch input ID and any unknown ID give nullopt.
std::optional<std::size_t> FeatureReportLength(std::uint8_t reportId) {
    for (const FeatureReportLayout& report : ControllerFeatureReports()) {
        if (report.id == reportId) return report.length;
    }
    return std::nullopt;
}

std::vector<std::uint8_t> ControllerReportDescriptor(bool featureValues) {
    constexpr unsigned VendorPage = 0xFF00;
    // Logical range 0 to 255, 8-bit fields. The maximum takes a 16-bit item because a one-byte
    // 0xFF would read as a signed -1.
    std::vector<std::uint8_t> out = {
        UsagePage16,
        Low(VendorPage),
        High(VendorPage),
        Usage8,
        0x01,
        Collection8,
        ApplicationCollection,
        LogicalMinimum8,
        0x00,
        LogicalMaximum16,
        0xFF,
        0x00,
        ReportSize8,
        8,
    };
    AddReport(out, Input8, TouchInputReportId, TouchInputReportLength, DataVariableAbsolute);
    for (const FeatureReportLayout& report : ControllerFeatureReports()) {
        // featureValues chooses variable or array for every feature report at once; the input
        // report is always a variable.
        AddReport(out, Feature8, report.id, report.length, featureValues ? DataVariableAbsolute : DataArrayAbsolute);
    }
    out.push_back(EndCollection);
    return out;
}

}  // namespace vm
