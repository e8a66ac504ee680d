// The wire side of the simulated firmware: which command a transfer is, and
// the bytes of every reply.

#include "sim/FirmwareModel.h"

#include "sim/FirmwareWire.h"

#include <algorithm>
#include <utility>

namespace sim {
namespace {

constexpr std::uint8_t Low(std::uint16_t value) { return static_cast<std::uint8_t>(value & 0xFF); }
constexpr std::uint8_t High(std::uint16_t value) { return static_cast<std::uint8_t>(value >> 8); }
std::uint16_t Word(std::span<const std::uint8_t> bytes, std::size_t at) {
    // Little-endian, as USB setup fields are; the caller must supply bytes at and at + 1.
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

std::vector<std::uint8_t> Truncated(std::vector<std::uint8_t> bytes, std::size_t length) {
    // Cuts a reply to wLength; a shorter reply is never padded.
    if (bytes.size() > length) bytes.resize(length);
    return bytes;
}

}  // namespace

using namespace wire;

// ---------------------------------------------------------------------------
// Entry points.

bool FirmwareModel::Open() {
    // Open is only counted and possibly failed by a rule; it changes no state.
    return Run(FaultCommand::Open, [](const Admission&) { return true; });
}

std::optional<UsbIds> FirmwareModel::Attributes() {
    std::optional<UsbIds> ids;
    Run(FaultCommand::GetIdentity, [&](const Admission&) {
        // Reports the installed version, which after a Commit is already the new one, even before
        // the restart.
        ids = UsbIds{VendorId(), ProductId(), installed_.version};
        return true;
    });
    return ids;
}

bool FirmwareModel::SetFeature(std::span<const std::uint8_t> report) {
    std::optional<FaultCommand> command;
    // The command is classified before the report is checked, so a malformed report, or one sent
    // to a vendor-class controller, still counts as its command and can be faulted.
    if (report.size() > 1) {
        const std::uint8_t code = report[1];
        if (report[0] == CommandReportId) {
            if (code == CmdSetMode) command = FaultCommand::SetMode;
            if (code == CmdSetPage) command = FaultCommand::SetPage;
            if (code == CmdCommit) command = FaultCommand::Commit;
        } else if (report[0] == DataReportId) {
            if (code == CmdPageData) command = FaultCommand::WritePage;
            if (code == CmdBlockData) command = FaultCommand::WriteBlock;
        }
    }
    return Run(command, [&](const Admission&) {
        // A vendor-class controller refuses feature reports, but Admit has already counted the
        // attempt.
        if (report.empty() || !HidClass()) return false;
        if (report[0] == CommandReportId) return HandleCommand(report);
        if (report[0] == DataReportId) return HandleData(report);
        return false;
    });
}

bool FirmwareModel::GetFeature(std::uint8_t reportId, std::span<std::uint8_t> buffer) {
    std::optional<FaultCommand> command;
    if (reportId == IdentityReportId) command = FaultCommand::GetId;
    if (reportId == DataReportId) command = FaultCommand::ReadBlock;
    if (reportId == StatusReportId) command = FaultCommand::GetStatus;
    return Run(command, [&](const Admission& admission) {
        if (buffer.empty() || !HidClass()) return false;
        std::optional<std::uint8_t> status;
        // A rule's answer replaces NextStatus for this one read.
        if (admission.kind == Admission::Kind::AnswerStatus) status = admission.status;
        return FillReport(reportId, buffer, status);
    });
}

std::optional<std::vector<std::uint8_t>> FirmwareModel::Control(std::span<const std::uint8_t, SetupSize> setup,
                                                                std::span<const std::uint8_t> dataOut) {
    const std::uint8_t requestType = setup[0];
    const std::uint8_t request = setup[1];
    const std::uint16_t value = Word(setup, 2);
    const std::uint16_t length = Word(setup, 6);

    // Dispatch on the request-type bits; standard requests succeed only as GET_DESCRIPTOR reads.
    switch (requestType & TypeMask) {
        case TypeStandard: {
            std::optional<FaultCommand> command;
            // Other descriptor values belong to no command and are never faulted.
            if (value == DeviceDescriptorValue) command = FaultCommand::GetIdentity;
            if (value == ConfigurationDescriptorValue || value == InterfaceDescriptorValue)
                command = FaultCommand::IsHidClass;
            std::optional<std::vector<std::uint8_t>> reply;
            Run(command, [&](const Admission&) {
                if (requestType != DirectionIn || request != ReqGetDescriptor) return false;
                reply = Descriptor(value, length);
                return reply.has_value();
            });
            return reply;
        }
        case TypeClass: return ClassRequest(setup, dataOut);
        case TypeVendor: return VendorRequest(setup, dataOut);
        // Other request types still pass Admit, so they end any status override, and then fail.
        default: Run(std::nullopt, [](const Admission&) { return false; }); return std::nullopt;
    }
}

std::optional<std::vector<std::uint8_t>> FirmwareModel::ClassRequest(std::span<const std::uint8_t, SetupSize> setup,
                                                                     std::span<const std::uint8_t> dataOut) {
    const std::uint8_t requestType = setup[0];
    const std::uint8_t request = setup[1];
    const std::uint16_t value = Word(setup, 2);
    const std::uint16_t length = Word(setup, 6);
    // As in HID GET/SET_REPORT, the high byte of wValue is the report type and the low byte is the
    // report ID.
    const bool feature = High(value) == FeatureReportType;

    // The 0x01 in the request type is the USB interface recipient.
    if (HidClass() && feature && requestType == (TypeClass | 0x01) && request == ReqSetReport) {
        // The data stage is the report, its ID first.
        if (!dataOut.empty() && dataOut[0] == Low(value)) {
            if (SetFeature(dataOut)) return std::vector<std::uint8_t>{};
            return std::nullopt;
        }
    } else if (HidClass() && feature && requestType == (DirectionIn | TypeClass | 0x01) && request == ReqGetReport &&
               length > 0) {
        std::vector<std::uint8_t> reply(length, 0);
        reply[0] = Low(value);
        if (GetFeature(Low(value), reply)) return reply;
        return std::nullopt;
    }
    // Anything else fails as an uncounted transfer, which still clears a status override.
    Run(std::nullopt, [](const Admission&) { return false; });
    return std::nullopt;
}

std::optional<std::vector<std::uint8_t>> FirmwareModel::VendorRequest(std::span<const std::uint8_t, SetupSize> setup,
                                                                      std::span<const std::uint8_t> dataOut) {
    const std::uint8_t requestType = setup[0];
    const std::uint8_t request = setup[1];
    const std::uint16_t value = Word(setup, 2);
    const std::uint16_t index = Word(setup, 4);
    const std::uint16_t length = Word(setup, 6);
    const bool in = (requestType & DirectionIn) != 0;
    // The block number is carried in the high byte of wIndex.
    const std::uint8_t block = High(index);

    std::optional<FaultCommand> command;
    if (in && request == VendorGetId) command = FaultCommand::GetId;
    if (!in && request == VendorSetMode) command = FaultCommand::SetMode;
    if (!in && request == VendorWrite && value == VendorWritePageValue) command = FaultCommand::WritePage;
    // WritePage and WriteBlock share the request and differ only by wValue; any other wValue
    // leaves the transfer uncounted, and it then fails.
    if (!in && request == VendorWrite && value == 0) command = FaultCommand::WriteBlock;
    if (in && request == VendorStatus) command = FaultCommand::GetStatus;
    if (in && request == VendorReadBlock) command = FaultCommand::ReadBlock;

    std::optional<std::vector<std::uint8_t>> reply;
    Run(command, [&](const Admission& admission) {
        // HID controllers count vendor requests but refuse them.
        if (HidClass() || !command) return false;
        switch (*command) {
            case FaultCommand::GetId: {
                std::vector<std::uint8_t> id(VendorIdReplySize, 0);
                id[2] = mode_ == FirmwareMode::Bootloader ? '0' : '1';
                // The version is written high byte first, as in the HID identity report.
                id[3] = High(installed_.version);
                id[4] = Low(installed_.version);
                reply = Truncated(std::move(id), length);
                return true;
            }
            case FaultCommand::SetMode:
                // The mode is carried in the low byte of wIndex.
                if (!SetMode(Low(index))) return false;
                reply.emplace();
                return true;
            case FaultCommand::WritePage: {
                // Always 64 data bytes, whatever wLength says; each write is the next page.
                if (index != 0 || dataOut.size() < (length & 0xFF)) return false;
                std::vector<std::uint8_t> page(VendorPageSize, 0);
                std::copy_n(dataOut.begin(), std::min<std::size_t>(dataOut.size(), VendorPageSize), page.begin());
                // Pages are numbered by write order since the last restart, because
                // ForgetTransfers resets the counter to page 0.
                ProgramPage(vendorNextPage_++, page);
                reply.emplace();
                return true;
            }
            case FaultCommand::WriteBlock:
                // Exactly wLength bytes of the data stage are written.
                if (dataOut.size() < length || !WriteSettings(block, dataOut.first(length))) return false;
                reply.emplace();
                return true;
            case FaultCommand::GetStatus: {
                // The reply length stands in wValue; wLength is 0.
                std::vector<std::uint8_t> status(VendorStatusReplySize, 0);
                // The status sits at byte 2, as in the HID status report.
                status[2] = admission.kind == Admission::Kind::AnswerStatus ? admission.status : NextStatus();
                reply = std::move(status);
                return true;
            }
            case FaultCommand::ReadBlock: {
                // wLength is the read length; asking for more than the block holds fails.
                const auto bytes = ReadSettings(block, length);
                if (!bytes) return false;
                reply.emplace(bytes->begin(), bytes->end());
                return true;
            }
            default: return false;
        }
    });
    return reply;
}

// ---------------------------------------------------------------------------
// Feature reports of the HID classes.

bool FirmwareModel::HandleCommand(std::span<const std::uint8_t> report) {
    // Every command case reads bytes up to index 6, so shorter reports are refused first.
    if (report.size() < CommandReportSize) return false;
    switch (report[1]) {
        case CmdSetMode: return SetMode(report[2]);
        case CmdSetPage:
            // The page number is one byte, so pages 0 to 255 are reachable this way; the buffer is
            // programmed as it stands, blank bytes included.
            ProgramPage(report[4], pageBuffer_);
            if (!config_.keepsPageBuffer) EmptyPageBuffer();
            // Arms both the busy counter and, when timed, the finish time counted from the last
            // clock value seen.
            busyLeft_ = config_.busyPolls;
            if (config_.pageProgramMs) programmedAt_ = now_ + *config_.pageProgramMs;
            return true;
        case CmdCommit: return CommitStaging();
        // The block is in byte 4 and the length in byte 6; both are checked at once.
        case CmdBlockRequest: return RequestBlock(report[4], report[6]);
        case CmdReset:
        case CmdRestoreDefaults: return true;
        default: return false;
    }
}

bool FirmwareModel::HandleData(std::span<const std::uint8_t> report) {
    if (report.size() < DataHead) return false;
    // The payload length is byte 6; it is limited to DataRoom and to the bytes actually present.
    const std::size_t length = report[6];
    if (length > DataRoom || report.size() < DataHead + length) return false;
    const auto data = report.subspan(DataHead, length);
    switch (report[1]) {
        // The page-buffer offset is the little-endian word at bytes 4 and 5.
        case CmdPageData: return WritePageBuffer(Word(report, 4), data);
        case CmdBlockData: return WriteSettings(report[4], data);
        default: return false;
    }
}

bool FirmwareModel::FillReport(std::uint8_t reportId, std::span<std::uint8_t> buffer,
                               std::optional<std::uint8_t> status) {
    std::vector<std::uint8_t> report;
    switch (reportId) {
        case IdentityReportId:
            report.assign(IdentityReportSize, 0);
            report[2] = mode_ == FirmwareMode::Bootloader ? '0' : '1';
            report[3] = High(installed_.version);
            report[4] = Low(installed_.version);
            report[5] = config_.capability ? 0x80 : 0x00;
            report[19] = config_.asic ? 0x01 : 0x00;
            // The page size is given in units of 256, capped at 255; 1024 gives 4.
            report[21] = static_cast<std::uint8_t>(std::min<std::uint32_t>(PageSize() / 256, 255));
            break;
        case DataReportId: {
            // Reading a data report needs a prior block request, and the block is read again now,
            // so a write made after the request shows up.
            if (!blockRequest_) return false;
            const auto bytes = ReadSettings(blockRequest_->block, blockRequest_->length);
            if (!bytes) return false;
            report.assign(DataReportSize, 0);
            report[1] = CmdBlockData;
            report[4] = blockRequest_->block;
            report[6] = static_cast<std::uint8_t>(blockRequest_->length);
            std::copy(bytes->begin(), bytes->end(), report.begin() + DataHead);
            break;
        }
        case StatusReportId:
            report.assign(StatusReportSize, 0);
            report[2] = status ? *status : NextStatus();
            break;
        default: return false;
    }
    report[0] = reportId;
    // A short buffer gets the start of the report; a longer one is zero-filled past it.
    const std::size_t copied = std::min(buffer.size(), report.size());
    std::copy_n(report.begin(), copied, buffer.begin());
    std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(copied), buffer.end(), std::uint8_t{0});
    return true;
}

std::optional<std::vector<std::uint8_t>> FirmwareModel::Descriptor(std::uint16_t value, std::uint16_t length) const {
    const std::uint8_t interfaceClass = HidClass() ? HidInterfaceClass : VendorInterfaceClass;
    // A standard 9-byte interface descriptor with one endpoint, whose class follows the
    // controller's class.
    const std::vector<std::uint8_t> interface = {9, 4, 0, 0, 1, interfaceClass, 0, 0, 0};
    switch (value) {
        case DeviceDescriptorValue: {
            const std::uint16_t vendor = VendorId();
            const std::uint16_t product = ProductId();
            const std::uint16_t version = installed_.version;
            // The product follows the mode, so the bootloader reports BootloaderProductId; the
            // reply is cut to wLength.
            return Truncated({18, 1, 0x00, 0x02, 0, 0, 0, 64, Low(vendor), High(vendor), Low(product), High(product),
                              Low(version), High(version), 1, 2, 0, 1},
                             length);
        }
        case ConfigurationDescriptorValue: {
            std::vector<std::uint8_t> all = {9, 2, 0, 0, 1, 1, 0, 0x80, 50};
            all.insert(all.end(), interface.begin(), interface.end());
            // Only the HID classes carry the HID class descriptor, so the configuration's total
            // length differs by class.
            if (HidClass()) all.insert(all.end(), {9, 0x21, 0x11, 0x01, 0, 1, 0x22, 0x40, 0});
            all.insert(all.end(), {7, 5, 0x81, 3, 64, 0, 1});
            // The total length is filled in after assembly; only its low byte is set, which holds
            // this size.
            all[2] = static_cast<std::uint8_t>(all.size());
            return Truncated(std::move(all), length);
        }
        case InterfaceDescriptorValue: return Truncated(interface, length);
        // Other descriptor values fail the request.
        default: return std::nullopt;
    }
}

}  // namespace sim
