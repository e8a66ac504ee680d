/*
 * Connects a uhid device to the firmware model. CreateRequest builds the creation event from the
 * model's config, IDs and the report descriptor, and DestroyRequest builds the matching removal.
 * Answer turns the kernel's get and set report events into replies. GetReport and SetReport let
 * only known feature reports through, and only while the model is on the bus at the clock's time.
 * transfers_ counts the requests that reach the model.
 */
#include "vm/guest/UhidBridge.h"

#include "vm/guest/HidReportDescriptor.h"

#include <linux/input.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vm {

UhidBridge::UhidBridge(sim::FirmwareModel& model, ZQ_Clock& clock, std::vector<std::uint8_t> reportDescriptor)
    : model_(model), clock_(clock), reportDescriptor_(std::move(reportDescriptor)) {}

uhid_event UhidBridge::CreateRequest(const std::string& name) const {
    uhid_event event{};
    event.type = UHID_CREATE2;
    uhid_create2_req& create = event.u.create2;
    // At most size minus one bytes are copied into a zeroed event, so the name and phys fields
    // stay terminated.
    std::copy_n(name.begin(), std::min(name.size(), sizeof create.name - 1), create.name);
    const std::string phys = PhysOf(model_.Config().name);
    std::copy_n(phys.begin(), std::min(phys.size(), sizeof create.phys - 1), create.phys);
    // A descriptor larger than rd_data is cut to fit, and rd_size records the cut length.
    const std::size_t descriptorSize = std::min(reportDescriptor_.size(), sizeof create.rd_data);
    std::copy_n(reportDescriptor_.begin(), descriptorSize, create.rd_data);
    create.rd_size = static_cast<std::uint16_t>(descriptorSize);
    create.bus = BUS_USB;
    create.vendor = model_.VendorId();
    create.product = model_.ProductId();
    create.version = model_.FirmwareVersion();
    create.country = 0;
    return event;
}

std::string UhidBridge::PhysOf(const std::string& controllerName) {
    constexpr std::size_t Room = sizeof(uhid_create2_req::phys) - 1;
    // A controller named "pad0" gives "uhid-pad0", cut to what the phys field can hold before its
    // terminator.
    return ("uhid-" + controllerName).substr(0, Room);
}

uhid_event UhidBridge::DestroyRequest() {
    uhid_event event{};
    event.type = UHID_DESTROY;
    return event;
}

std::optional<uhid_event> UhidBridge::Answer(const uhid_event& event) {
    uhid_event reply{};
    switch (event.type) {
        case UHID_GET_REPORT: {
            const uhid_get_report_req request = event.u.get_report;
            reply.type = UHID_GET_REPORT_REPLY;
            // The reply carries the request's id so the kernel can match it to the waiting
            // request.
            reply.u.get_report_reply.id = request.id;
            const std::optional<std::vector<std::uint8_t>> report = GetReport(request.rnum, request.rtype);
            if (!report) {
                // Every refusal, whatever its cause, is reported to the kernel as EIO.
                reply.u.get_report_reply.err = EIO;
                return reply;
            }
            const std::size_t size = std::min(report->size(), sizeof reply.u.get_report_reply.data);
            std::memcpy(reply.u.get_report_reply.data, report->data(), size);
            reply.u.get_report_reply.size = static_cast<std::uint16_t>(size);
            return reply;
        }
        case UHID_SET_REPORT: {
            const uhid_set_report_req& request = event.u.set_report;
            // The size from the kernel is clamped to the data buffer before copying.
            const std::size_t size = std::min<std::size_t>(request.size, sizeof request.data);
            const std::vector<std::uint8_t> report(request.data, request.data + size);
            reply.type = UHID_SET_REPORT_REPLY;
            reply.u.set_report_reply.id = request.id;
            reply.u.set_report_reply.err = SetReport(request.rtype, report) ? 0 : EIO;
            return reply;
        }
        default:
            // Start, stop, open, close and output reports need no reply.
            return std::nullopt;
    }
}

std::optional<std::vector<std::uint8_t>> UhidBridge::GetReport(std::uint8_t reportId, std::uint8_t reportType) {
    const std::optional<std::size_t> length = FeatureReportLength(reportId);
    // Wrong report type and unknown IDs are refused before the bus check, so they are never
    // counted.
    if (reportType != UHID_FEATURE_REPORT || !length) return std::nullopt;
    if (!model_.OnBus(clock_.NowMs())) return std::nullopt;
    ++transfers_;
    // The report is zero-filled at its declared length, with the ID as its first byte, before the
    // model fills it.
    std::vector<std::uint8_t> report(*length, 0);
    report[0] = reportId;
    if (!model_.GetFeature(reportId, report)) return std::nullopt;
    return report;
}

bool UhidBridge::SetReport(std::uint8_t reportType, const std::vector<std::uint8_t>& report) {
    // The empty check comes before report[0] is read.
    if (reportType != UHID_FEATURE_REPORT || report.empty() || !FeatureReportLength(report[0])) return false;
    if (!model_.OnBus(clock_.NowMs())) return false;
    ++transfers_;
    return model_.SetFeature(report);
}

}  // namespace vm
