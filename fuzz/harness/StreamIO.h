#pragma once
// A channel whose every answer comes from the fuzz input: whether an open
// succeeds, whether a transfer succeeds and the bytes a read returns, the
// driver's device list, HID attributes and the HID interface walk. All
// channels made from one StreamState share the input and the open handles,
// as the channel objects of one run share the system's.
//
// Rules it checks as it goes: no handle is closed that is not open. The
// fuzz target checks at the end that every handle was closed again.
//
// answer:: writes the same answers into a seed, in the order the code under
// test asks for them.

#include "harness/ByteStream.h"
#include "harness/Check.h"

#include "io/ZQ_IO.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace fuzz {

struct StreamState {
    explicit StreamState(std::span<const std::uint8_t> data) : input(data) {}

    ByteReader input;
    std::set<ZQ_Handle> open;
    ZQ_Handle nextHandle = 0x100;
    std::size_t transfers = 0;           // transfers that reached the channel with an open handle
    std::vector<std::string> walkPaths;  // every interface path the walk handed out

    ZQ_Handle Open() {
        if (input.Byte() == 0) return ZQ_InvalidHandle;
        open.insert(nextHandle);
        return nextHandle++;
    }
};

// Opening the walk: a status byte (0: the set cannot be had, then the error
// code as a Long). Each member: a byte whose value mod 4 is 0 end, 1 path
// (then the path as a LongChunk, cut at a NUL), 2 no memory, 3 detail failed.
class StreamHidWalk final : public ZQ_HID_Walk {
public:
    explicit StreamHidWalk(StreamState& state) : state_(state) {}

    HidWalkMember Member(std::uint32_t) override {
        switch (state_.input.Byte() % 4) {
            case 1: {
                // Paths end at their terminator, as every platform's walk hands them over.
                const auto bytes = state_.input.LongChunk();
                std::string path(bytes.begin(), std::find(bytes.begin(), bytes.end(), std::uint8_t{0}));
                state_.walkPaths.push_back(path);
                return {HidWalkStatus::Path, std::move(path)};
            }
            case 2: return {HidWalkStatus::NoMemory, {}};
            case 3: return {HidWalkStatus::DetailFailed, {}};
            default: return {HidWalkStatus::End, {}};
        }
    }

private:
    StreamState& state_;
};

// Every transfer on an open handle starts with a status byte: 0 fails it.
// Reads then take a Chunk copied into the buffer (cut to the buffer's size);
// the device list takes the count to report (a Word) and a Chunk.
class StreamIO final : public ZQ_IO {
public:
    explicit StreamIO(StreamState& state) : state_(state) {}

    ZQ_Handle OpenDriver(int, std::uint32_t) override { return state_.Open(); }
    ZQ_Handle OpenDevice(const std::string&, std::uint32_t) override { return state_.Open(); }

    bool Close(ZQ_Handle handle) override {
        if (handle == ZQ_InvalidHandle) return true;
        ZQ_FUZZ_CHECK(state_.open.erase(handle) == 1);
        return true;
    }

    bool Read(ZQ_Handle handle, std::span<std::uint8_t> buffer, std::uint32_t* transferred) override {
        if (!Starts(handle)) return false;
        const std::size_t copied = Fill(buffer);
        if (transferred) *transferred = static_cast<std::uint32_t>(copied);
        return true;
    }

    bool Write(ZQ_Handle handle, std::span<const std::uint8_t> data, std::uint32_t* transferred) override {
        if (!Starts(handle)) return false;
        if (transferred) *transferred = static_cast<std::uint32_t>(data.size());
        return true;
    }

    bool Control(ZQ_Handle handle, int kind, std::span<const std::uint8_t>, std::span<std::uint8_t> out,
                 std::uint32_t* returned) override {
        if (kind != ListDevices || !Starts(handle)) return false;
        const std::uint16_t count = state_.input.Word();
        Fill(out);
        if (returned) *returned = count;
        return true;
    }

    bool HidGetAttributes(ZQ_Handle handle, HidAttributes& attributes) override {
        if (!Starts(handle)) return false;
        attributes.vendorId = state_.input.Word();
        attributes.productId = state_.input.Word();
        return true;
    }

    bool HidGetFeatureValueCaps(ZQ_Handle handle, std::uint16_t& count) override {
        if (!Starts(handle)) return false;
        count = state_.input.Word();
        return true;
    }

    bool HidGetFeature(ZQ_Handle handle, std::span<std::uint8_t> buffer) override {
        if (!Starts(handle)) return false;
        Fill(buffer);
        return true;
    }

    bool HidSetFeature(ZQ_Handle handle, std::span<const std::uint8_t>) override { return Starts(handle); }

    std::unique_ptr<ZQ_HID_Walk> OpenHidWalk(std::uint32_t& error) override {
        if (state_.input.Byte() == 0) {
            error = state_.input.Long();
            return nullptr;
        }
        return std::make_unique<StreamHidWalk>(state_);
    }

private:
    // A transfer on a handle that is not open fails at once, as on a real channel.
    bool Starts(ZQ_Handle handle) {
        if (state_.open.count(handle) == 0) return false;
        ++state_.transfers;
        return state_.input.Byte() != 0;
    }
    std::size_t Fill(std::span<std::uint8_t> buffer) {
        const auto reply = state_.input.Chunk();
        const std::size_t copied = std::min(reply.size(), buffer.size());
        std::copy_n(reply.begin(), copied, buffer.begin());
        return copied;
    }

    StreamState& state_;
};

// The same answers, written into a seed.
namespace answer {
inline void Opened(ByteWriter& w) { w.Byte(1); }
inline void Refused(ByteWriter& w) { w.Byte(0); }  // an open or a transfer that fails
inline void Done(ByteWriter& w) { w.Byte(1); }     // a write or set-feature that succeeds
inline void Replied(ByteWriter& w, std::span<const std::uint8_t> bytes) { w.Byte(1).Chunk(bytes); }
inline void Listed(ByteWriter& w, std::uint16_t count, std::span<const std::uint8_t> list) {
    w.Byte(1).Word(count).Chunk(list);
}
inline void Attributes(ByteWriter& w, std::uint16_t vendorId, std::uint16_t productId) {
    w.Byte(1).Word(vendorId).Word(productId);
}
inline void ValueCaps(ByteWriter& w, std::uint16_t count) { w.Byte(1).Word(count); }
inline void WalkOpened(ByteWriter& w) { w.Byte(1); }
inline void WalkFailed(ByteWriter& w, std::uint32_t error) { w.Byte(0).Long(error); }
inline void WalkMember(ByteWriter& w, std::string_view path) {
    w.Byte(1).LongChunk(std::span(reinterpret_cast<const std::uint8_t*>(path.data()), path.size()));
}
inline void WalkNoMemory(ByteWriter& w) { w.Byte(2); }
inline void WalkEnd(ByteWriter& w) { w.Byte(0); }
}  // namespace answer

}  // namespace fuzz
