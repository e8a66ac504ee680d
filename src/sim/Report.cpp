/*
 * Builds the report as an insertion-ordered JSON object, so keys appear in the order written here:
 * exit status, result code, virtual time, events, controllers and, when a trace pointer is given,
 * the trace. EventJson turns each event alternative into a one-key object, and ControllerJson
 * flattens a controller's state using the hex text forms. The result is printed with two-space
 * indentation and a final newline.
 */
#include "sim/Report.h"

#include "sim/Hex.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <type_traits>

namespace sim {
namespace {

using Json = nlohmann::ordered_json;

Json EventJson(const Event& event) {
    return std::visit(
        [](const auto& e) -> Json {
            using E = std::decay_t<decltype(e)>;
            Json json = Json::object();
            if constexpr (std::is_same_v<E, StatusEvent>) {
                json["status"] = e.text;
            } else if constexpr (std::is_same_v<E, BoxEvent>) {
                Json box = Json::object();
                box["caption"] = e.caption;
                box["text"] = e.text;
                box["type"] = e.type;
                box["answer"] = e.answer;
                json["box"] = std::move(box);
            } else if constexpr (std::is_same_v<E, OpenFileEvent>) {
                // A cancelled dialog is written as "openFile": null rather than leaving the key
                // out.
                json["openFile"] = e.path ? Json(*e.path) : Json(nullptr);
            } else if constexpr (std::is_same_v<E, ProgressEvent>) {
                json["progress"] = e.position;
            } else if constexpr (std::is_same_v<E, ConsoleEvent>) {
                json["console"] = e.text;
            } else if constexpr (std::is_same_v<E, ArrivalEvent>) {
                json["arrival"] = e.controller;
            } else if constexpr (std::is_same_v<E, CycleEvent>) {
                json["cycle"] = e.cycle;
            } else {
                // Any alternative not matched above is written as "close": true.
                json["close"] = true;
            }
            return json;
        },
        event);
}

Json ControllerJson(const ControllerState& state) {
    Json json = Json::object();
    json["name"] = state.name;
    json["present"] = state.present;
    // Any mode other than Bootloader is written as running.
    json["mode"] = state.mode == FirmwareMode::Bootloader ? "bootloader" : "running";
    json["productId"] = HexId(state.productId);
    json["firmwareVersion"] = HexId(state.firmwareVersion);
    json["block1"] = ToHex(state.block1);
    json["block5"] = ToHex(state.block5);
    json["imageInstalled"] = state.imageInstalled;
    json["pagesProgrammed"] = state.pagesProgrammed;
    json["transfers"] = state.transfers;
    return json;
}

}  // namespace

std::string HexId(std::uint16_t value) {
    char text[8];
    // %04X pads to four upper-case digits, so 0x53F becomes "0x053F"; six characters plus the
    // terminator fit the 8-byte buffer.
    std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(value));
    return text;
}

std::string HexCode(std::uint32_t value) {
    char text[12];
    // "0x", eight digits and the terminator make 11 bytes, which fits the 12-byte buffer.
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
    return text;
}

std::string RenderReport(const RunSummary& run, const EventLog& events, const std::vector<ControllerState>& controllers,
                         const std::vector<TraceEntry>* trace) {
    Json report = Json::object();
    report["exitStatus"] = run.exitStatus;
    report["resultCode"] = HexCode(run.resultCode);
    report["virtualMs"] = run.virtualMs;
    Json eventList = Json::array();
    for (const Event& event : events) eventList.push_back(EventJson(event));
    report["events"] = std::move(eventList);
    Json controllerList = Json::array();
    for (const ControllerState& state : controllers) controllerList.push_back(ControllerJson(state));
    report["controllers"] = std::move(controllerList);
    // With no trace the key is absent, not an empty array.
    if (trace) {
        Json traceList = Json::array();
        for (const TraceEntry& entry : *trace) {
            Json json = Json::object();
            json["controller"] = entry.controller;
            json["op"] = entry.op;
            json["bytes"] = ToHex(entry.bytes);
            traceList.push_back(std::move(json));
        }
        report["trace"] = std::move(traceList);
    }
    // Texts the program shows may hold any byte; replace what is not UTF-8.
    return report.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

bool WriteReportFile(const std::string& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closing before the check means write errors that appear only on flush also make the result
    // false.
    out.close();
    return static_cast<bool>(out);
}

}  // namespace sim
