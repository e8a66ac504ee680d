/*
 * Reads a run's JSON report into a ReportOutcome and formats it as one line. ReadReportOutcome
 * parses without exceptions, takes the integer exitStatus and one entry of the controllers array,
 * and converts that entry's fields: the hex IDs through ParseHexId, the blocks through
 * sim::ParseHex, plus a boolean and a counter. Any missing or ill-typed field fails the whole
 * read, with a one-line reason left in `error`. OutcomeLine puts the shell-style exit status in
 * front of SummaryLine of the controller snapshot.
 */
#include "vm/host/ReportOutcome.h"

#include "sim/Hex.h"

#include <nlohmann/json.hpp>

#include <charconv>

namespace vm {
namespace {

using Json = nlohmann::json;

// Accepts only "0x" or "0X" followed by hex digits that fit 16 bits. from_chars flags overflow and
// the stop check flags trailing text, so "0x1FFFF", "0x12g" and a bare "0x" all give none, while
// "0x053f" gives 0x053F.
std::optional<std::uint16_t> ParseHexId(const std::string& text) {
    if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return std::nullopt;
    std::uint16_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, fault] = std::from_chars(text.data() + 2, end, value, 16);
    if (fault != std::errc{} || stop != end) return std::nullopt;
    return value;
}

}  // namespace

std::optional<ReportOutcome> ReadReportOutcome(std::string_view reportJson, std::size_t index, std::string& error) {
    // Parsing with exceptions off turns malformed text into a discarded value. Valid JSON that is
    // not an object, such as an array, is rejected as well.
    const Json report = Json::parse(reportJson, nullptr, false);
    if (report.is_discarded() || !report.is_object()) {
        error = "not a JSON report";
        return std::nullopt;
    }
    const auto exitStatus = report.find("exitStatus");
    const auto controllers = report.find("controllers");
    if (exitStatus == report.end() || !exitStatus->is_number_integer()) {
        error = "exitStatus missing";
        return std::nullopt;
    }
    // The size check guards the indexing below, so an empty controllers array fails for every
    // index.
    if (controllers == report.end() || !controllers->is_array() || index >= controllers->size()) {
        error = "no controller " + std::to_string(index) + " in the report";
        return std::nullopt;
    }
    const Json& state = (*controllers)[index];
    ReportOutcome outcome;
    // Keeps the low 8 bits as a shell reports them: 256 gives 0, 257 gives 1, and -1 gives 255.
    outcome.shellExitStatus = exitStatus->get<int>() & 0xFF;

    // An absent field and a field of another type both count as missing, so a numeric productId
    // fails the read.
    const auto text = [&](const char* field) -> std::optional<std::string> {
        const auto found = state.find(field);
        if (found == state.end() || !found->is_string()) return std::nullopt;
        return found->get<std::string>();
    };
    const std::optional<std::string> mode = text("mode");
    const std::optional<std::string> product = text("productId");
    const std::optional<std::string> version = text("firmwareVersion");
    const std::optional<std::string> block1 = text("block1");
    const std::optional<std::string> block5 = text("block5");
    const auto image = state.find("imageInstalled");
    const auto pages = state.find("pagesProgrammed");

    const std::optional<std::uint16_t> productId = product ? ParseHexId(*product) : std::nullopt;
    const std::optional<std::uint16_t> versionId = version ? ParseHexId(*version) : std::nullopt;
    std::optional<std::vector<std::uint8_t>> block1Bytes = block1 ? sim::ParseHex(*block1) : std::nullopt;
    std::optional<std::vector<std::uint8_t>> block5Bytes = block5 ? sim::ParseHex(*block5) : std::nullopt;
    // Every field is required. The mode must be exactly "running" or "bootloader", and
    // pagesProgrammed must be a non-negative integer, so -1 or 2.5 fails.
    if (!mode || (*mode != "running" && *mode != "bootloader") || !productId || !versionId || !block1Bytes ||
        !block5Bytes || image == state.end() || !image->is_boolean() || pages == state.end() ||
        !pages->is_number_unsigned()) {
        error = "controller " + std::to_string(index) + " of the report is incomplete";
        return std::nullopt;
    }
    outcome.controller.bootloader = *mode == "bootloader";
    outcome.controller.productId = *productId;
    outcome.controller.firmwareVersion = *versionId;
    outcome.controller.block1 = std::move(*block1Bytes);
    outcome.controller.block5 = std::move(*block5Bytes);
    outcome.controller.imageInstalled = image->get<bool>();
    outcome.controller.pagesProgrammed = pages->get<std::uint32_t>();
    return outcome;
}

std::string OutcomeLine(const ReportOutcome& outcome) {
    return "exit=" + std::to_string(outcome.shellExitStatus) + " " + SummaryLine(outcome.controller);
}

}  // namespace vm
