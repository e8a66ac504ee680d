/*
 * Builds the run record's JSON document with nlohmann's ordered_json, so keys come out in the
 * order written here rather than sorted. RenderRecordJson turns each ControllerRecord into one
 * object through Controller and the optional payload through Payload. The run and each controller
 * share the Outcome shape. Unknown values are written as JSON null rather than left out; only
 * reason and cycle are omitted when unset.
 */
#include "report/RecordJson.h"

#include "report/RecordWords.h"

#include <nlohmann/json.hpp>

using nlohmann::ordered_json;

namespace {

// Written as schemaVersion at the top of every document.
constexpr int SchemaVersion = 1;

// Gives the code both as hex text and as its message, next to an exit status. The run passes its
// own status; each controller passes the one MapExitStatus gives its code.
ordered_json Outcome(ResultCode code, int exitStatus) {
    return {{"resultCode", HexCode(code)}, {"text", std::string(ResultCodeText(code))}, {"exitStatus", exitStatus}};
}

// Empty text becomes null, so an unknown port or hash reads as absent rather than as "".
ordered_json OrNull(const std::string& text) { return text.empty() ? ordered_json(nullptr) : ordered_json(text); }

template <class T>
ordered_json HexOrNull(const std::optional<T>& value) {
    return value ? ordered_json(HexWord(*value)) : ordered_json(nullptr);
}

// A run without a payload record gets "payload": null. Size stays a JSON number, while the 16-bit
// ids and the version are hex strings such as "0x053F".
ordered_json Payload(const std::optional<PayloadRecord>& payload) {
    if (!payload) return nullptr;
    return {{"source", payload->source},
            {"sourceProduct", HexWord(payload->sourceProductId)},
            {"targetProduct", HexWord(payload->targetProductId)},
            {"version", HexWord(payload->version)},
            {"size", payload->size},
            {"sha256", OrNull(payload->sha256)}};
}

ordered_json Controller(const ControllerRecord& controller) {
    const ControllerIdentity& before = controller.before;
    ordered_json entry = {
        {"route", before.route},
        {"address", before.address},
        {"port", OrNull(before.portPath)},
        {"product", HexWord(before.productId)},
        {"version", HexOrNull(before.firmwareVersion)},
        {"inBootloader", before.inBootloader},
    };
    // after is null only when neither the product nor the version after the run is known. If only
    // one is known, the other is null inside the object.
    entry["after"] = controller.productAfter || controller.versionAfter
                         ? ordered_json{{"product", HexOrNull(controller.productAfter)},
                                        {"version", HexOrNull(controller.versionAfter)}}
                         : ordered_json(nullptr);
    entry["plan"] = PlanName(controller.plan);
    entry["action"] = PlanAction(controller.plan);
    if (!controller.reason.empty()) entry["reason"] = controller.reason;
    entry["decision"] = ConsentName(controller.consent);
    entry["written"] = controller.written;
    entry["settingsRestored"] = controller.settingsRestored;
    entry["outcome"] = Outcome(controller.result, MapExitStatus(controller.result));
    // Milliseconds become fractional seconds: 1500 gives 1.5.
    entry["seconds"] = static_cast<double>(controller.milliseconds) / 1000.0;
    // A zero cycle leaves the key out.
    if (controller.cycle != 0) entry["cycle"] = controller.cycle;
    return entry;
}

}  // namespace

// dump(2, ' ', false, replace) indents by two spaces and keeps non-ASCII as UTF-8 instead of
// escaping it. It also substitutes invalid bytes instead of throwing.
std::string RenderRecordJson(const RunRecord& record) {
    ordered_json controllers = ordered_json::array();
    for (const ControllerRecord& controller : record.controllers) controllers.push_back(Controller(controller));
    const ordered_json document = {
        {"schemaVersion", SchemaVersion},        {"program", {{"version", OrNull(record.programVersion)}}},
        {"mode", ModeName(record.mode)},         {"payload", Payload(record.payload)},
        {"controllers", std::move(controllers)}, {"outcome", Outcome(record.result, record.exitStatus)},
    };
    // Replacement characters for bytes that aren't UTF-8 (a file name may hold any).
    return document.dump(2, ' ', false, ordered_json::error_handler_t::replace) + "\n";
}
