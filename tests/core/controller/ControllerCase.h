#pragma once
// One row of a controller table: what the channel answers, the command run,
// and what must come out of it: the result, the code left in `lastResult`,
// the time paused on the clock and the exact transfers on the channel.

#include "controller/ZQ_Controller.h"
#include "support/FakeDeviceOwner.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace controller_case {

// Preloaded into `lastResult` before each row: no controller records it, so a
// row that expects it back proves that nothing was recorded and nothing cleared.
inline constexpr ResultCode Untouched = ResultCode::VersionMismatch;

// One expected transfer. For writes and set-feature calls `bytes` is what was
// sent; for reads and get-feature calls it is the buffer as handed to the
// channel (its size and its preset content). Empty bytes: only the kind counts.
struct Transfer {
    fake::Op op;
    fake::Bytes bytes;
};
inline Transfer Sent(fake::Bytes bytes) { return {fake::Op::Write, std::move(bytes)}; }
inline Transfer Read(fake::Bytes buffer) { return {fake::Op::Read, std::move(buffer)}; }
inline Transfer FeatureSent(fake::Bytes bytes) { return {fake::Op::HidSetFeature, std::move(bytes)}; }
inline Transfer FeatureRead(fake::Bytes buffer) { return {fake::Op::HidGetFeature, std::move(buffer)}; }
inline Transfer Any(fake::Op op) { return {op, {}}; }

struct Case {
    std::string name{};
    std::function<void(fake::FakeScript&)> script{};
    std::function<std::uint32_t(ZQ_Controller&)> run{};
    std::uint32_t result = 0;
    std::vector<Transfer> transfers{};
    ResultCode code = Untouched;
    std::uint64_t pausedMs = 0;
    bool open = true;  // whether the controller's channel is open before the command
};

inline std::ostream& operator<<(std::ostream& out, const Case& c) { return out << c.name; }

inline std::string Name(const testing::TestParamInfo<Case>& info) { return info.param.name; }

inline std::string HexOf(const fake::Bytes& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (std::uint8_t b : bytes) {
        if (!out.empty()) out += ' ';
        out += digits[b >> 4];
        out += digits[b & 0xF];
    }
    return out;
}

// Runs one row on `controller`, whose channel is `owner`'s script.
inline void Check(const Case& c, ZQ_Controller& controller, fake::FakeDeviceOwner& owner) {
    fake::FakeScript& script = *owner.script;
    if (c.open) {
        ASSERT_TRUE(controller.OpenChannel());
    }
    script.ClearLog();
    controller.lastResult = Untouched;
    if (c.script) c.script(script);
    const std::uint64_t before = owner.clock.SleptMs();

    EXPECT_EQ(c.run(controller), c.result);

    EXPECT_EQ(ToValue(controller.lastResult), ToValue(c.code));
    EXPECT_EQ(owner.clock.SleptMs() - before, c.pausedMs);
    const auto transfers = script.Transfers();
    ASSERT_EQ(transfers.size(), c.transfers.size());
    for (std::size_t i = 0; i < transfers.size(); ++i) {
        SCOPED_TRACE("transfer " + std::to_string(i));
        EXPECT_EQ(transfers[i].op, c.transfers[i].op);
        if (!c.transfers[i].bytes.empty()) {
            EXPECT_EQ(HexOf(transfers[i].bytes), HexOf(c.transfers[i].bytes));
        }
    }
    EXPECT_EQ(script.Remaining(), 0u) << "scripted answers left unused";
    EXPECT_TRUE(script.problems.empty()) << script.problems.front();
}

}  // namespace controller_case
