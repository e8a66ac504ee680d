// The three controller classes, answered by the fuzz input through a stream
// channel. The input is the class (first byte mod 3: HID interface, driver
// HID, driver vendor), the path (a LongChunk) or driver number (a Long), then
// commands until the input ends: a byte naming the command, its arguments,
// and the channel's answers in the order the command asks for them (see
// harness/StreamIO.h).

#include "harness/ByteStream.h"
#include "harness/Check.h"
#include "harness/ControllerCommand.h"
#include "harness/StreamIO.h"

#include "controller/FeatureReports.h"
#include "controller/ZQ_HID_Controller.h"
#include "controller/ZQ_Orca_HID_Controller.h"
#include "controller/ZQ_Vendor_Controller.h"
#include "host/VirtualClock.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace {

using Kind = fuzz::ControllerKind;
using Command = fuzz::ControllerCommand;

// The most bytes each class carries in one request or reply.
struct Rooms {
    std::uint32_t readBlock;
    std::uint32_t writeBlock;
    std::uint32_t writePage;
};

Rooms RoomsOf(Kind kind) {
    switch (kind) {
        case Kind::Hid: return {report::DataRoom, report::DataRoom, report::DataRoom};
        case Kind::OrcaHid: return {ZQ_Orca_HID_Controller::ReadBlockRoom, report::DataRoom, report::DataRoom};
        case Kind::Vendor:
        case Kind::Count: break;
    }
    return {std::numeric_limits<std::uint16_t>::max(), report::vendor::BlockRoom, report::vendor::PageRoom};
}

class Run {
public:
    explicit Run(std::span<const std::uint8_t> data) : state_(data), io_(state_) {
        kind_ = static_cast<Kind>(state_.input.Byte() % static_cast<std::uint8_t>(Kind::Count));
        rooms_ = RoomsOf(kind_);
        if (kind_ == Kind::Hid) {
            const auto bytes = state_.input.LongChunk();
            const std::string_view path(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            controller_ = std::make_unique<ZQ_HID_Controller>(io_, clock_, path);
            // The record keeps at most 259 characters, up to the first NUL.
            const std::string_view kept = path.substr(0, std::min(path.find('\0'), DevicePathCapacity - 1));
            ZQ_FUZZ_CHECK(controller_->DevicePath() == kept);
        } else {
            const auto number = static_cast<std::int32_t>(state_.input.Long());
            if (kind_ == Kind::OrcaHid) {
                controller_ = std::make_unique<ZQ_Orca_HID_Controller>(io_, clock_, number);
            } else {
                controller_ = std::make_unique<ZQ_Vendor_Controller>(io_, clock_, number);
            }
        }
    }

    void Commands() {
        while (!state_.input.Empty()) {
            One(static_cast<Command>(state_.input.Byte() % static_cast<std::uint8_t>(Command::Count)));
        }
    }

    // The owner closes the controller's channel; after that nothing may be left open.
    void End() {
        CloseChannel();
        controller_.reset();
        ZQ_FUZZ_CHECK(state_.open.empty());
    }

private:
    void One(Command command) {
        ZQ_Controller& c = *controller_;
        switch (command) {
            case Command::GetIdentity: {
                std::uint16_t vendorId = 0;
                std::uint16_t productId = 0;
                if (c.GetIdentity(vendorId, productId)) ZQ_FUZZ_CHECK(c.productId == productId);
                break;
            }
            case Command::IsHidClass: static_cast<void>(c.IsHidClass()); break;
            case Command::GetId: CheckGetId(c.GetId()); break;
            case Command::SetMode: static_cast<void>(c.SetMode(state_.input.Byte())); break;
            case Command::WritePage: {
                const std::uint8_t length = state_.input.Byte();
                const std::uint16_t offset = state_.input.Word();
                const auto data = Data(length);
                Refusal(length > rooms_.writePage, [&] { return c.WritePage(Pointer(data), length, offset); });
                break;
            }
            case Command::SetPage: static_cast<void>(c.SetPage(state_.input.Byte())); break;
            case Command::Commit: static_cast<void>(c.Commit()); break;
            case Command::GetStatus: static_cast<void>(c.GetStatus()); break;
            case Command::Reset: static_cast<void>(c.Reset(state_.input.Byte())); break;
            case Command::ReadBlock: ReadBlock(c); break;
            case Command::WriteBlock: {
                const std::uint8_t block = state_.input.Byte();
                const std::uint8_t length = state_.input.Byte();
                const auto data = Data(length);
                Refusal(length > rooms_.writeBlock, [&] { return c.WriteBlock(block, length, Pointer(data)); });
                break;
            }
            case Command::RestoreDefaults: static_cast<void>(c.RestoreDefaults()); break;
            case Command::OpenChannel: ZQ_FUZZ_CHECK(c.OpenChannel() == (c.handle != ZQ_InvalidHandle)); break;
            case Command::CloseChannel: CloseChannel(); break;
            case Command::Count: break;
        }
    }

    // The page size in bytes, 0 on failure: the HID classes take it from the
    // identity (a multiple of 256), the vendor class always has 64-byte pages.
    void CheckGetId(std::uint32_t pageSize) {
        if (kind_ == Kind::Vendor) {
            ZQ_FUZZ_CHECK(pageSize == 0 || pageSize == report::vendor::PageSize);
            if (pageSize == 0) ZQ_FUZZ_CHECK(controller_->lastResult == ResultCode::GetIdFailed);
        } else {
            ZQ_FUZZ_CHECK(pageSize % 256 == 0);
            // A failed Get ID keeps the page size of the last one that answered.
            if (pageSize != 0) ZQ_FUZZ_CHECK(pageSize == controller_->pageSize);
            if (pageSize == 0 && controller_->pageSize != 0) {
                ZQ_FUZZ_CHECK(controller_->lastResult == ResultCode::GetIdFailed);
            }
        }
    }

    // The caller's buffer holds exactly `length` bytes (at most 64 KiB, none
    // for a null buffer), so a write past it is a sanitizer report.
    void ReadBlock(ZQ_Controller& c) {
        const std::uint8_t block = state_.input.Byte();
        const std::uint8_t shape = state_.input.Byte();
        std::uint32_t length = state_.input.Word();
        if (shape & 1) length += 0x10000;  // more than any request can carry
        const bool null = (shape & 2) != 0;
        std::vector<std::uint8_t> buffer(null ? 0 : std::min<std::uint32_t>(length, 0x10000));
        std::uint8_t* where = null ? nullptr : buffer.data();
        const bool refused = length > rooms_.readBlock || (where == nullptr && length != 0);
        Refusal(refused, [&] { return c.ReadBlock(block, length, where); });
        if (refused) ZQ_FUZZ_CHECK(c.lastResult == ResultCode::ReadBlockFailed);
    }

    std::vector<std::uint8_t> Data(std::size_t length) {
        const auto bytes = state_.input.Bytes(length);
        std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
        data.resize(length);
        return data;
    }
    static const std::uint8_t* Pointer(const std::vector<std::uint8_t>& data) {
        return data.empty() ? nullptr : data.data();
    }

    // A request the class cannot carry fails before anything reaches the channel.
    template <class Call>
    void Refusal(bool refused, Call call) {
        const std::size_t before = state_.transfers;
        const bool ok = call();
        if (refused) ZQ_FUZZ_CHECK(!ok && state_.transfers == before);
    }

    void CloseChannel() {
        if (controller_->handle == ZQ_InvalidHandle) return;
        io_.Close(controller_->handle);
        controller_->handle = ZQ_InvalidHandle;
    }

    fuzz::StreamState state_;
    fuzz::StreamIO io_;
    VirtualClock clock_;
    Kind kind_ = Kind::Hid;
    Rooms rooms_{};
    std::unique_ptr<ZQ_Controller> controller_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Run run({data, size});
    run.Commands();
    run.End();
    return 0;
}
