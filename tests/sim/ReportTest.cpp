/*
 * Checks the JSON that RenderReport produces. The tests cover the fixed set of top-level keys, the
 * form of each kind of event, and controller state shown with hex IDs and hex block bytes. They
 * also check that a trace appears only when one is passed and that text which is not valid UTF-8
 * still gives parsable JSON. HexId and HexCode are checked on their own.
 */
#include "sim/Report.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace {

using Json = nlohmann::json;

// The flag drives present, mode, productId and imageInstalled together, so the two controllers in
// a report differ in all four.
sim::ControllerState State(const char* name, bool bootloader) {
    sim::ControllerState state;
    state.name = name;
    state.present = !bootloader;
    state.mode = bootloader ? sim::FirmwareMode::Bootloader : sim::FirmwareMode::ReadyToCommit;
    state.productId = bootloader ? 0x0502 : 0x053F;
    state.firmwareVersion = 0x0106;
    state.block1.fill(0xAB);
    state.block5 = {0x00, 0x0F, 0xF0, 0xFF};
    state.imageInstalled = !bootloader;
    state.pagesProgrammed = 232;
    state.transfers = 7900;
    return state;
}

TEST(Report, CarriesOutcomeEventsAndControllersInTheirFormats) {
    const sim::EventLog events = {
        sim::StatusEvent{"Controller Firmware has been updated."},
        sim::BoxEvent{"Confirm Firmware Update", "The firmware\n", "yesno", "no"},
        sim::OpenFileEvent{"/tmp/fw.bin"},
        sim::OpenFileEvent{std::nullopt},
        sim::ProgressEvent{37},
        sim::ConsoleEvent{"Press any key to exit"},
        sim::CloseEvent{},
    };
    // The trace pointer is nullptr, so the key set below must lack a trace entry.
    const auto text =
        sim::RenderReport({1009, 0x8002C01D, 41234}, events, {State("A", false), State("B", true)}, nullptr);
    const Json report = Json::parse(text);

    const std::vector<std::string> keys = {"exitStatus", "resultCode", "virtualMs", "events", "controllers"};
    std::vector<std::string> got;
    for (const auto& item : report.items()) got.push_back(item.key());
    std::sort(got.begin(), got.end());
    auto want = keys;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << "no trace unless asked";

    EXPECT_EQ(report["exitStatus"], 1009);
    EXPECT_EQ(report["resultCode"], "0x8002C01D");
    EXPECT_EQ(report["virtualMs"], 41234);

    // Each event becomes a one-key object named after its kind. A cancelled file dialog renders as
    // null, and CloseEvent renders as true.
    const Json expectedEvents = Json::parse(R"([
        {"status": "Controller Firmware has been updated."},
        {"box": {"caption": "Confirm Firmware Update", "text": "The firmware\n", "type": "yesno", "answer": "no"}},
        {"openFile": "/tmp/fw.bin"}, {"openFile": null}, {"progress": 37},
        {"console": "Press any key to exit"}, {"close": true}])");
    EXPECT_EQ(report["events"], expectedEvents);

    // ReadyToCommit renders as "running", IDs as four-digit uppercase hex, and block bytes as
    // lowercase hex pairs, so the 0xAB fill gives "ab" for each byte.
    const Json expectedA = Json::parse(R"({"name": "A", "present": true, "mode": "running", "productId": "0x053F",
        "firmwareVersion": "0x0106", "block1": "abababababababababababababababababababababababababab",
        "block5": "000ff0ff", "imageInstalled": true, "pagesProgrammed": 232, "transfers": 7900})");
    EXPECT_EQ(report["controllers"][0], expectedA);
    EXPECT_EQ(report["controllers"][1]["mode"], "bootloader");
    EXPECT_EQ(report["controllers"][1]["productId"], "0x0502");
    EXPECT_EQ(report["controllers"][1]["present"], false);
}

TEST(Report, ListsTheTraceWhenAsked) {
    const std::vector<sim::TraceEntry> trace = {{"A", "setFeature", {0x03, 0x12, 0, 0, 0x07, 0, 0, 0}},
                                                {"B", "read", {}}};
    // A default result renders its code as eight zero digits, and events and controllers stay
    // arrays even when empty.
    const Json report = Json::parse(sim::RenderReport({}, {}, {}, &trace));
    EXPECT_EQ(report["resultCode"], "0x00000000");
    // Trace bytes render as lowercase hex, and an entry with no bytes renders as an empty string.
    EXPECT_EQ(report["trace"], Json::parse(R"([{"controller": "A", "op": "setFeature", "bytes": "0312000007000000"},
                                               {"controller": "B", "op": "read", "bytes": ""}])"));
    EXPECT_TRUE(report["events"].is_array());
    EXPECT_TRUE(report["controllers"].is_array());
}

TEST(Report, TextsThatAreNotUtf8StillGiveValidJson) {
    // Byte 0xE9 with no continuation byte is not valid UTF-8, and 0x01 is a control character. A
    // parse with exceptions off marks failure with a discarded value.
    const sim::EventLog events = {sim::StatusEvent{std::string("caf\xE9 \x01", 6)}};
    const auto text = sim::RenderReport({}, events, {}, nullptr);
    EXPECT_FALSE(Json::parse(text, nullptr, false).is_discarded()) << text;
}

TEST(Report, HexForms) {
    // HexId pads to four uppercase digits, and HexCode pads to eight.
    EXPECT_EQ(sim::HexId(0x053F), "0x053F");
    EXPECT_EQ(sim::HexId(0), "0x0000");
    EXPECT_EQ(sim::HexCode(0x0000C01E), "0x0000C01E");
    EXPECT_EQ(sim::HexCode(0xFFFFFFFF), "0xFFFFFFFF");
}

}  // namespace
