#pragma once
// A scripted channel for tests. Every call is logged with its bytes. Opens
// succeed with fresh handles unless the script lists the number or path as
// failing; transfers (reads, writes, control, HID calls) are answered in order
// from one queue of scripted steps. Any FakeIO made from the same script shares
// its queue, its log and its open handles, so a device that makes a new channel
// object for each search is followed across all of them.
//
// The script also notes what a real channel would show as misuse: a transfer
// answered by a step of another kind, a transfer with nothing scripted, a close
// of a handle that is not open. Tests check `problems` is empty.

#include "io/ZQ_IO.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fake {

using Bytes = std::vector<std::uint8_t>;

// "03 12 00 07" -> bytes; spaces are ignored.
inline Bytes Hex(std::string_view text) {
    Bytes out;
    int high = -1;
    for (char c : text) {
        int v = -1;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        if (v < 0) continue;
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<std::uint8_t>(high * 16 + v));
            high = -1;
        }
    }
    return out;
}

inline Bytes Zeros(std::size_t count) { return Bytes(count, 0); }

inline Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// `size` bytes, the given ones first and zeros after.
inline Bytes Padded(Bytes bytes, std::size_t size) {
    bytes.resize(size, 0);
    return bytes;
}

// `size` zero bytes with the given (index, value) pairs set.
inline Bytes BytesAt(std::size_t size, std::initializer_list<std::pair<std::size_t, std::uint8_t>> values) {
    Bytes out(size, 0);
    for (const auto& [index, value] : values) out.at(index) = value;
    return out;
}

// `count` bytes counting up from `first` (wrapping at 256): easy to tell apart in a transcript.
inline Bytes Sequence(std::size_t count, std::uint8_t first = 1) {
    Bytes out(count);
    for (std::size_t i = 0; i < count; ++i) out[i] = static_cast<std::uint8_t>(first + i);
    return out;
}

enum class Op {
    OpenDriver,
    OpenDevice,
    Close,
    Read,
    Write,
    Control,
    HidGetAttributes,
    HidGetFeatureValueCaps,
    HidGetFeature,
    HidSetFeature,
    OpenHidWalk,
    WalkMember,
    ReleaseWalk,
    DestroyChannel,
};

inline bool IsTransfer(Op op) {
    return op == Op::Read || op == Op::Write || op == Op::Control || op == Op::HidGetAttributes ||
           op == Op::HidGetFeatureValueCaps || op == Op::HidGetFeature || op == Op::HidSetFeature;
}

struct Call {
    int channel = 0;  // 1, 2, ... in the order the channel objects were made
    Op op = Op::Close;
    ZQ_Handle handle = ZQ_InvalidHandle;  // the argument, or what an open returned
    int number = 0;                       // driver number, control kind or walk member index
    std::uint32_t flags = 0;
    std::string path;
    Bytes bytes;           // bytes written, or a read buffer's content as handed to the channel
    std::size_t size = 0;  // size of the buffer handed over for reading
    bool result = false;
};

// One scripted answer to a transfer.
struct Step {
    Op op = Op::Write;
    bool ok = true;
    Bytes data;                          // copied into the read buffer (bounded by it)
    std::optional<std::uint32_t> count;  // count reported; default: the bytes copied or written
    HidAttributes attributes;
    std::uint16_t featureValueCaps = 0;
};

inline Step MakeStep(Op op, bool ok, Bytes data = {}) {
    Step step;
    step.op = op;
    step.ok = ok;
    step.data = std::move(data);
    return step;
}

inline Call MakeCall(int channel, Op op, ZQ_Handle handle = ZQ_InvalidHandle) {
    Call call;
    call.channel = channel;
    call.op = op;
    call.handle = handle;
    return call;
}

class FakeScript {
public:
    // --- opens -------------------------------------------------------------
    std::set<int> failingDriverNumbers;
    std::set<std::string> failingPaths;

    // --- transfers ---------------------------------------------------------
    void Push(Step step) { steps_.push_back(std::move(step)); }
    void Written(bool ok = true) { Push(MakeStep(Op::Write, ok)); }
    void Reply(Bytes data) { Push(MakeStep(Op::Read, true, std::move(data))); }
    void FailRead() { Push(MakeStep(Op::Read, false)); }
    void FeatureSet(bool ok = true) { Push(MakeStep(Op::HidSetFeature, ok)); }
    void FeatureReply(Bytes data) { Push(MakeStep(Op::HidGetFeature, true, std::move(data))); }
    void FailFeatureGet() { Push(MakeStep(Op::HidGetFeature, false)); }
    void Attributes(std::uint16_t vendorId, std::uint16_t productId, bool ok = true) {
        Step step = MakeStep(Op::HidGetAttributes, ok);
        step.attributes.vendorId = vendorId;
        step.attributes.productId = productId;
        Push(std::move(step));
    }
    void FeatureValueCaps(std::uint16_t count, bool ok = true) {
        Step step = MakeStep(Op::HidGetFeatureValueCaps, ok);
        step.featureValueCaps = count;
        Push(std::move(step));
    }
    void ControlReply(Bytes data, std::optional<std::uint32_t> count = std::nullopt, bool ok = true) {
        Step step = MakeStep(Op::Control, ok, std::move(data));
        step.count = count;
        Push(std::move(step));
    }
    std::size_t Remaining() const { return steps_.size(); }

    // --- HID interface walk ------------------------------------------------
    bool walkFails = false;
    std::uint32_t walkError = 0;
    // How the channel words a failed walk; none: the interface's own line.
    std::optional<std::string> walkFailureLine;
    std::vector<HidWalkMember> walkMembers;  // past the end: End
    void AddInterface(std::string path) { walkMembers.push_back({HidWalkStatus::Path, std::move(path)}); }

    // --- what happened -----------------------------------------------------
    std::vector<Call> calls;
    std::vector<std::string> problems;
    const std::set<ZQ_Handle>& OpenHandles() const { return open_; }
    int channelsMade = 0;

    std::vector<Call> CallsOf(Op op) const {
        std::vector<Call> out;
        std::copy_if(calls.begin(), calls.end(), std::back_inserter(out), [op](const Call& c) { return c.op == op; });
        return out;
    }
    std::vector<Call> Transfers() const {
        std::vector<Call> out;
        std::copy_if(calls.begin(), calls.end(), std::back_inserter(out),
                     [](const Call& c) { return IsTransfer(c.op); });
        return out;
    }
    void ClearLog() { calls.clear(); }

    // --- used by FakeIO ----------------------------------------------------
    ZQ_Handle NewHandle() {
        const ZQ_Handle handle = nextHandle_++;
        open_.insert(handle);
        return handle;
    }
    bool Release(ZQ_Handle handle) {
        if (handle == ZQ_InvalidHandle) return true;
        if (open_.erase(handle) == 0) {
            problems.push_back("close of a handle that is not open: " + std::to_string(handle));
            return false;
        }
        return true;
    }
    bool IsOpen(ZQ_Handle handle) const { return open_.count(handle) != 0; }
    // The next step if it answers `op`; none (and a problem noted) otherwise.
    std::optional<Step> Take(Op op) {
        if (steps_.empty()) {
            problems.push_back("transfer with nothing scripted (op " + std::to_string(static_cast<int>(op)) + ")");
            return std::nullopt;
        }
        if (steps_.front().op != op) {
            problems.push_back("transfer op " + std::to_string(static_cast<int>(op)) + " met a step for op " +
                               std::to_string(static_cast<int>(steps_.front().op)));
            return std::nullopt;
        }
        Step step = std::move(steps_.front());
        steps_.pop_front();
        return step;
    }

private:
    std::deque<Step> steps_;
    std::set<ZQ_Handle> open_;
    ZQ_Handle nextHandle_ = 0x100;
};

class FakeHidWalk final : public ZQ_HID_Walk {
public:
    FakeHidWalk(std::shared_ptr<FakeScript> script, int channel) : script_(std::move(script)), channel_(channel) {}
    ~FakeHidWalk() override { script_->calls.push_back(MakeCall(channel_, Op::ReleaseWalk)); }

    HidWalkMember Member(std::uint32_t index) override {
        Call call = MakeCall(channel_, Op::WalkMember);
        call.number = static_cast<int>(index);
        script_->calls.push_back(call);
        if (index < script_->walkMembers.size()) return script_->walkMembers[index];
        return {HidWalkStatus::End, {}};
    }

private:
    std::shared_ptr<FakeScript> script_;
    int channel_;
};

class FakeIO final : public ZQ_IO {
public:
    explicit FakeIO(std::shared_ptr<FakeScript> script)
        : script_(std::move(script)), channel_(++script_->channelsMade) {}
    ~FakeIO() override { script_->calls.push_back(MakeCall(channel_, Op::DestroyChannel)); }

    int ChannelId() const { return channel_; }

    ZQ_Handle OpenDriver(int number, std::uint32_t flags) override {
        Call call = MakeCall(channel_, Op::OpenDriver);
        call.number = number;
        call.flags = flags;
        call.handle = script_->failingDriverNumbers.count(number) ? ZQ_InvalidHandle : script_->NewHandle();
        call.result = call.handle != ZQ_InvalidHandle;
        script_->calls.push_back(call);
        return call.handle;
    }

    ZQ_Handle OpenDevice(const std::string& path, std::uint32_t flags) override {
        Call call = MakeCall(channel_, Op::OpenDevice);
        call.path = path;
        call.flags = flags;
        call.handle = script_->failingPaths.count(path) ? ZQ_InvalidHandle : script_->NewHandle();
        call.result = call.handle != ZQ_InvalidHandle;
        script_->calls.push_back(call);
        return call.handle;
    }

    bool Close(ZQ_Handle handle) override {
        Call call = MakeCall(channel_, Op::Close, handle);
        call.result = script_->Release(handle);
        script_->calls.push_back(call);
        return call.result;
    }

    bool Read(ZQ_Handle handle, std::span<std::uint8_t> buffer, std::uint32_t* transferred) override {
        return Fill(Op::Read, handle, buffer, transferred);
    }

    bool Write(ZQ_Handle handle, std::span<const std::uint8_t> data, std::uint32_t* transferred) override {
        return Send(Op::Write, handle, data, transferred);
    }

    bool Control(ZQ_Handle handle, int kind, std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                 std::uint32_t* returned) override {
        Call call = MakeCall(channel_, Op::Control, handle);
        call.number = kind;
        call.bytes.assign(in.begin(), in.end());
        call.size = out.size();
        if (kind == ListDevices && script_->IsOpen(handle)) {
            if (auto step = script_->Take(Op::Control)) {
                const std::size_t copied = std::min(step->data.size(), out.size());
                std::copy_n(step->data.begin(), copied, out.begin());
                if (returned) *returned = step->count.value_or(static_cast<std::uint32_t>(copied));
                call.result = step->ok;
            }
        }
        script_->calls.push_back(call);
        return call.result;
    }

    bool HidGetAttributes(ZQ_Handle handle, HidAttributes& attributes) override {
        Call call = MakeCall(channel_, Op::HidGetAttributes, handle);
        if (script_->IsOpen(handle)) {
            if (auto step = script_->Take(Op::HidGetAttributes)) {
                if (step->ok) attributes = step->attributes;
                call.result = step->ok;
            }
        }
        script_->calls.push_back(call);
        return call.result;
    }

    bool HidGetFeatureValueCaps(ZQ_Handle handle, std::uint16_t& count) override {
        Call call = MakeCall(channel_, Op::HidGetFeatureValueCaps, handle);
        if (script_->IsOpen(handle)) {
            if (auto step = script_->Take(Op::HidGetFeatureValueCaps)) {
                if (step->ok) count = step->featureValueCaps;
                call.result = step->ok;
            }
        }
        script_->calls.push_back(call);
        return call.result;
    }

    bool HidGetFeature(ZQ_Handle handle, std::span<std::uint8_t> buffer) override {
        return Fill(Op::HidGetFeature, handle, buffer, nullptr);
    }

    bool HidSetFeature(ZQ_Handle handle, std::span<const std::uint8_t> report) override {
        return Send(Op::HidSetFeature, handle, report, nullptr);
    }

    std::unique_ptr<ZQ_HID_Walk> OpenHidWalk(std::uint32_t& error) override {
        Call call = MakeCall(channel_, Op::OpenHidWalk);
        call.result = !script_->walkFails;
        script_->calls.push_back(call);
        if (script_->walkFails) {
            error = script_->walkError;
            return nullptr;
        }
        return std::make_unique<FakeHidWalk>(script_, channel_);
    }

    std::string HidWalkFailureLine(std::uint32_t error) const override {
        return script_->walkFailureLine ? *script_->walkFailureLine : ZQ_IO::HidWalkFailureLine(error);
    }

private:
    // A transfer on a handle that is not open fails without taking a step.
    bool Fill(Op op, ZQ_Handle handle, std::span<std::uint8_t> buffer, std::uint32_t* transferred) {
        Call call = MakeCall(channel_, op, handle);
        call.bytes.assign(buffer.begin(), buffer.end());
        call.size = buffer.size();
        if (script_->IsOpen(handle)) {
            if (auto step = script_->Take(op)) {
                if (step->ok) {
                    const std::size_t copied = std::min(step->data.size(), buffer.size());
                    std::copy_n(step->data.begin(), copied, buffer.begin());
                    if (transferred) *transferred = step->count.value_or(static_cast<std::uint32_t>(copied));
                }
                call.result = step->ok;
            }
        }
        script_->calls.push_back(call);
        return call.result;
    }

    bool Send(Op op, ZQ_Handle handle, std::span<const std::uint8_t> data, std::uint32_t* transferred) {
        Call call = MakeCall(channel_, op, handle);
        call.bytes.assign(data.begin(), data.end());
        call.size = data.size();
        if (script_->IsOpen(handle)) {
            if (auto step = script_->Take(op)) {
                if (step->ok && transferred)
                    *transferred = step->count.value_or(static_cast<std::uint32_t>(data.size()));
                call.result = step->ok;
            }
        }
        script_->calls.push_back(call);
        return call.result;
    }

    std::shared_ptr<FakeScript> script_;
    int channel_;
};

}  // namespace fake
