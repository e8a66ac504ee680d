/*
 * ModelHost declares one set of controller operations (identity, mode, page writes, commit,
 * status, and block reads and writes), and three subclasses carry them to the same FirmwareModel
 * by different routes. FeatureHost wraps each operation in reports from CommandReport and
 * DataReport and sends them through two protected hooks, Set and Get. ClassRequestHost keeps all
 * of that and overrides only those hooks, wrapping the same reports in setup packets from Setup.
 * VendorHost calls the model's Control directly with its own vendor requests. MakeHost picks one
 * by HostKind, so a test can run the same steps on each route.
 */
#pragma once
// Test-side speakers of the three controller protocols, talking straight to a
// FirmwareModel: feature reports, the same reports as class requests, and the
// vendor requests. They build every byte themselves, so the model is checked
// against the wire format rather than against its own helpers.

#include "sim/FirmwareModel.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace simtest {

using Bytes = std::vector<std::uint8_t>;

// Decoded identity reply. version is big-endian from bytes 3 and 4, so bytes 0x01, 0x06 give
// 0x0106, and inBootloader holds when byte 2 is the character '0'.
struct IdView {
    std::uint16_t version = 0;
    bool inBootloader = false;
    std::uint32_t pageSize = 0;  // identity byte 21 x 256; the vendor reply carries none
};

// Each host holds a reference to the model, not a copy, so the model must outlive the host.
class ModelHost {
public:
    explicit ModelHost(sim::FirmwareModel& model) : model_(model) {}
    virtual ~ModelHost() = default;

    virtual std::optional<IdView> GetId() = 0;
    virtual bool SetMode(std::uint8_t mode) = 0;
    virtual bool WritePiece(std::span<const std::uint8_t> data, std::uint16_t offset) = 0;
    // Programs the page buffer; the vendor class programs on each write and has nothing to send.
    virtual bool SetPage(std::uint8_t page) = 0;
    virtual bool Commit() = 0;
    virtual std::optional<std::uint8_t> Status() = 0;
    virtual std::optional<Bytes> ReadBlock(std::uint8_t block, std::uint8_t length) = 0;
    virtual bool WriteBlock(std::uint8_t block, std::span<const std::uint8_t> data) = 0;
    // VendorHost returns true: its writes program directly, its SetPage sends nothing and its
    // Commit always reports failure, so callers must not rely on the page-and-commit steps there.
    virtual bool ProgramsOnWrite() const { return false; }

protected:
    sim::FirmwareModel& model_;
};

// An 8-byte command report with ID 3: the command in byte 1 and its three arguments in bytes 2, 4
// and 6, with each odd byte zero. CommandReport(0x12, 0, 7, 0) gives 03 12 00 00 07 00 00 00.
inline Bytes CommandReport(std::uint8_t command, std::uint8_t byte2, std::uint8_t byte4, std::uint8_t byte6) {
    return {3, command, byte2, 0, byte4, 0, byte6, 0};
}

// A 72-byte report with ID 5: the 16-bit value little-endian in bytes 4 and 5 (0x0140 gives 40
// 01), the length in byte 6, and the payload from byte 8. At most 64 payload bytes are copied,
// which exactly fills bytes 8 to 71.
inline Bytes DataReport(std::uint8_t command, std::uint16_t byte45, std::span<const std::uint8_t> data) {
    Bytes report(72, 0);
    report[0] = 5;
    report[1] = command;
    report[4] = static_cast<std::uint8_t>(byte45 & 0xFF);
    report[5] = static_cast<std::uint8_t>(byte45 >> 8);
    report[6] = static_cast<std::uint8_t>(data.size());
    for (std::size_t i = 0; i < data.size() && i < 64; ++i) report[8 + i] = data[i];
    return report;
}

// The eight bytes of a USB setup packet: request type, request, then wValue, wIndex and wLength,
// each little-endian.
inline std::array<std::uint8_t, 8> Setup(std::uint8_t type, std::uint8_t request, std::uint16_t value,
                                         std::uint16_t index, std::uint16_t length) {
    return {type,
            request,
            static_cast<std::uint8_t>(value & 0xFF),
            static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(index & 0xFF),
            static_cast<std::uint8_t>(index >> 8),
            static_cast<std::uint8_t>(length & 0xFF),
            static_cast<std::uint8_t>(length >> 8)};
}

// Feature reports, as the HID route carries them.
class FeatureHost : public ModelHost {
public:
    using ModelHost::ModelHost;

    std::optional<IdView> GetId() override {
        auto reply = Get(4, 24);
        if (!reply) return std::nullopt;
        return IdView{static_cast<std::uint16_t>((*reply)[3] << 8 | (*reply)[4]), (*reply)[2] == '0',
                      (*reply)[21] * 256u};
    }
    bool SetMode(std::uint8_t mode) override { return Set(CommandReport(7, mode, 0, 0)); }
    bool WritePiece(std::span<const std::uint8_t> data, std::uint16_t offset) override {
        return Set(DataReport(0x11, offset, data));
    }
    bool SetPage(std::uint8_t page) override { return Set(CommandReport(0x12, 0, page, 0)); }
    bool Commit() override { return Set(CommandReport(0x13, 0, 0, 0)); }
    std::optional<std::uint8_t> Status() override {
        auto reply = Get(6, 8);
        if (!reply) return std::nullopt;
        return (*reply)[2];
    }
    std::optional<Bytes> ReadBlock(std::uint8_t block, std::uint8_t length) override {
        // Sets the command report naming block and length, then reads report 5 and keeps length
        // bytes from byte 8. length must be at most 64 so the slice stays inside the 72-byte
        // reply.
        if (!Set(CommandReport(2, 0, block, length))) return std::nullopt;
        auto reply = Get(5, 72);
        if (!reply) return std::nullopt;
        return Bytes(reply->begin() + 8, reply->begin() + 8 + length);
    }
    bool WriteBlock(std::uint8_t block, std::span<const std::uint8_t> data) override {
        if (!Set(CommandReport(2, 0, block, static_cast<std::uint8_t>(data.size())))) return false;
        return Set(DataReport(1, block, data));
    }

protected:
    virtual bool Set(const Bytes& report) { return model_.SetFeature(report); }
    virtual std::optional<Bytes> Get(std::uint8_t id, std::size_t length) {
        // Byte 0 carries the report ID before the model fills the buffer, and a false return from
        // the model becomes no reply.
        Bytes buffer(length, 0);
        buffer[0] = id;
        if (!model_.GetFeature(id, buffer)) return std::nullopt;
        return buffer;
    }
};

// The same reports as class requests through the driver.
class ClassRequestHost final : public FeatureHost {
public:
    using FeatureHost::FeatureHost;

protected:
    // SET_REPORT (0x09) as a host-to-device class request to an interface (0x21). wValue has
    // feature type 3 in the high byte and the report ID from byte 0 in the low byte, so a command
    // report goes out with wValue 0x0303 and wLength 8.
    bool Set(const Bytes& report) override {
        const auto setup = Setup(0x21, 0x09, static_cast<std::uint16_t>(0x0300 | report[0]), 0,
                                 static_cast<std::uint16_t>(report.size()));
        return model_.Control(setup, report).has_value();
    }
    std::optional<Bytes> Get(std::uint8_t id, std::size_t length) override {
        // The block reply through the driver is 68 bytes; the rest read as zeros.
        const std::size_t asked = id == 5 ? 68 : length;
        // GET_REPORT (0x01) as a device-to-host class request (0xA1) for the feature report with
        // this ID.
        const auto setup =
            Setup(0xA1, 0x01, static_cast<std::uint16_t>(0x0300 | id), 0, static_cast<std::uint16_t>(asked));
        auto reply = model_.Control(setup, {});
        // A reply is refused unless it has exactly the asked size and starts with the asked ID.
        // Resizing then pads it with zeros to the caller's length, so a 68-byte block reply
        // becomes 72 bytes and FeatureHost::ReadBlock slices it unchanged.
        if (!reply || reply->size() != asked || (*reply)[0] != id) return std::nullopt;
        reply->resize(length, 0);
        return reply;
    }
};

// Vendor requests of the vendor-class controller.
class VendorHost final : public ModelHost {
public:
    using ModelHost::ModelHost;

    std::optional<IdView> GetId() override {
        // Vendor request 10, device to host (0xC0), must return exactly 16 bytes. Version and
        // bootloader flag come from the same bytes as in the feature reply.
        auto reply = model_.Control(Setup(0xC0, 10, 0, 0, 16), {});
        if (!reply || reply->size() != 16) return std::nullopt;
        return IdView{static_cast<std::uint16_t>((*reply)[3] << 8 | (*reply)[4]), (*reply)[2] == '0', 0};
    }
    bool SetMode(std::uint8_t mode) override { return model_.Control(Setup(0x40, 7, 0, mode, 0), {}).has_value(); }
    bool WritePiece(std::span<const std::uint8_t> data, std::uint16_t offset) override {
        // The data goes into a zeroed 64-byte stage and the whole stage is handed over, while
        // wLength carries only the true size. data must therefore be no longer than 64 bytes.
        Bytes stage(64, 0);
        std::copy(data.begin(), data.end(), stage.begin());
        return model_.Control(Setup(0x40, 3, 0x0020, offset, static_cast<std::uint16_t>(data.size())), stage)
            .has_value();
    }
    bool SetPage(std::uint8_t) override { return true; }
    bool Commit() override { return false; }
    std::optional<std::uint8_t> Status() override {
        // The reply must be 28 bytes, the same number wValue 0x001C carries, while wLength stays
        // 0.
        auto reply = model_.Control(Setup(0xC0, 6, 0x001C, 0, 0), {});
        if (!reply || reply->size() != 28) return std::nullopt;
        return (*reply)[2];
    }
    std::optional<Bytes> ReadBlock(std::uint8_t block, std::uint8_t length) override {
        // The block number sits in the high byte of wIndex, so block 5 gives 0x0500, and the reply
        // must be exactly length bytes.
        auto reply = model_.Control(Setup(0xC0, 2, 0, static_cast<std::uint16_t>(block << 8), length), {});
        if (!reply || reply->size() != length) return std::nullopt;
        return reply;
    }
    bool WriteBlock(std::uint8_t block, std::span<const std::uint8_t> data) override {
        // Same request number as WritePiece, but with wValue 0 and the block in the high byte of
        // wIndex. The data is passed as given, with no stage.
        return model_
            .Control(Setup(0x40, 3, 0, static_cast<std::uint16_t>(block << 8), static_cast<std::uint16_t>(data.size())),
                     data)
            .has_value();
    }
    bool ProgramsOnWrite() const override { return true; }
};

enum class HostKind { Feature, ClassRequest, Vendor };

inline std::unique_ptr<ModelHost> MakeHost(HostKind kind, sim::FirmwareModel& model) {
    switch (kind) {
        case HostKind::Feature: return std::make_unique<FeatureHost>(model);
        case HostKind::ClassRequest: return std::make_unique<ClassRequestHost>(model);
        case HostKind::Vendor: return std::make_unique<VendorHost>(model);
    }
    return nullptr;
}

}  // namespace simtest
