/*
 * Turns a scenario JSON document into a Scenario, checking each field and stopping at the first
 * fault, with a message that names the field's dotted path, such as "controllers[2].pageSize: must
 * be ...". Reader walks the document from the top: Read handles the top-level keys, then
 * ReadAnswers and ReadController, which in turn uses ReadUpdated and ReadFault. Each helper
 * returns false after Fail has recorded the message. Absent optional fields keep their defaults,
 * and relative paths resolve against the scenario file's folder. ParseScenario and LoadScenario
 * wrap the Reader and turn exceptions into a generic error.
 */
#include "sim/Scenario.h"

#include "sim/Hex.h"
#include "sim/JsonFields.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <limits>

namespace sim {
namespace {

using Json = nlohmann::json;

// Upper bounds passed to Number for 16- and 32-bit fields.
constexpr std::uint64_t Max16 = 0xFFFF;
constexpr std::uint64_t Max32 = 0xFFFFFFFF;

// Accepts a JSON number or a numeric string such as "0.5" or "1e3". The character check rules out
// text strtod would otherwise take, like "inf", " 1" or "0x1", and the end check rules out
// trailing text, as in "1.2.3".
std::optional<double> RealNumber(const Json& value) {
    if (value.is_number()) return value.get<double>();
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        if (text.empty() || text.find_first_not_of("0123456789.eE+-") != std::string::npos) return std::nullopt;
        char* end = nullptr;
        const double number = std::strtod(text.c_str(), &end);
        if (end != text.c_str() + text.size()) return std::nullopt;
        return number;
    }
    return std::nullopt;
}

// Holds the file name used in messages, the folder that relative paths resolve against, and the
// first error found.
class Reader {
public:
    Reader(std::string file, std::filesystem::path folder) : file_(std::move(file)), folder_(std::move(folder)) {}

    std::optional<Scenario> Read(const Json& document);
    const std::string& Error() const { return error_; }

private:
    // Keeps only the first message, so a failure reported again on the way out cannot overwrite
    // the precise one; it always returns false, so it can end a return statement.
    bool Fail(const std::string& field, const std::string& fault) {
        if (error_.empty()) error_ = file_ + ": " + field + ": " + fault;
        return false;
    }

    bool KnownFields(const Json& object, const std::string& prefix, std::initializer_list<std::string_view> known);
    bool Object(const Json& value, const std::string& field);
    bool Boolean(const Json& object, std::string_view key, const std::string& prefix, bool& out);
    bool Unsigned(const Json& object, std::string_view key, const std::string& prefix, std::uint64_t low,
                  std::uint64_t high, const std::string& fault, std::uint64_t& out);
    template <typename Int>
    bool Number(const Json& object, std::string_view key, const std::string& prefix, std::uint64_t low,
                std::uint64_t high, const std::string& fault, Int& out) {
        // value starts as out's current value, so when the key is absent Unsigned leaves it alone
        // and out keeps its default.
        std::uint64_t value = out;
        if (!Unsigned(object, key, prefix, low, high, fault, value)) return false;
        out = static_cast<Int>(value);
        return true;
    }
    template <std::size_t N>
    bool Bytes(const Json& object, std::string_view key, const std::string& prefix, std::array<std::uint8_t, N>& out);
    bool Path(const Json& value, const std::string& field, std::string& out);

    bool ReadAnswers(const Json& value, Answers& answers);
    bool ReadController(const Json& value, std::size_t index, ControllerConfig& config);
    bool ReadUpdated(const Json& value, const std::string& field, UpdatedSettings& updated);
    bool ReadFault(const Json& value, const std::string& field, Fault& fault);

    // Builds a dotted path: prefix "" with "timeScale" gives "timeScale", and "controllers[0]"
    // with "name" gives "controllers[0].name".
    static std::string Field(const std::string& prefix, std::string_view key) {
        return prefix.empty() ? std::string(key) : prefix + "." + std::string(key);
    }
    static const Json* Member(const Json& object, std::string_view key) {
        const auto found = object.find(std::string(key));
        return found == object.end() ? nullptr : &*found;
    }

    std::string file_;
    std::filesystem::path folder_;
    std::string error_;
};

bool Reader::KnownFields(const Json& object, const std::string& prefix, std::initializer_list<std::string_view> known) {
    // Any key not listed in known fails, with its name passed through Printable, since keys come
    // from the file and may hold control characters.
    for (auto it = object.begin(); it != object.end(); ++it) {
        if (std::find(known.begin(), known.end(), it.key()) == known.end())
            return Fail(Field(prefix, Printable(it.key())), "unknown field");
    }
    return true;
}

bool Reader::Object(const Json& value, const std::string& field) {
    return value.is_object() || Fail(field, "must be an object");
}

bool Reader::Boolean(const Json& object, std::string_view key, const std::string& prefix, bool& out) {
    const Json* value = Member(object, key);
    // An absent key succeeds without touching out; Unsigned and Bytes behave the same way.
    if (!value) return true;
    if (!value->is_boolean()) return Fail(Field(prefix, key), "must be true or false");
    out = value->get<bool>();
    return true;
}

bool Reader::Unsigned(const Json& object, std::string_view key, const std::string& prefix, std::uint64_t low,
                      std::uint64_t high, const std::string& fault, std::uint64_t& out) {
    const Json* value = Member(object, key);
    if (!value) return true;
    const auto number = WholeNumber(*value);
    // WholeNumber accepts numbers and "0x..." or decimal strings; a value outside low..high, such
    // as "0x10000" against high 0xFFFF, gets the caller's fault text.
    if (!number || *number < low || *number > high) return Fail(Field(prefix, key), fault);
    out = *number;
    return true;
}

template <std::size_t N>
bool Reader::Bytes(const Json& object, std::string_view key, const std::string& prefix,
                   std::array<std::uint8_t, N>& out) {
    const Json* value = Member(object, key);
    if (!value) return true;
    // The message names the size, for example "must be 16 bytes of hex" when N is 16.
    const std::string fault = "must be " + std::to_string(N) + " bytes of hex";
    if (!value->is_string()) return Fail(Field(prefix, key), fault);
    const auto bytes = ParseHex(value->get_ref<const std::string&>());
    // The length must match exactly, so a short string cannot leave old bytes at the end of out.
    if (!bytes || bytes->size() != N) return Fail(Field(prefix, key), fault);
    std::copy(bytes->begin(), bytes->end(), out.begin());
    return true;
}

bool Reader::Path(const Json& value, const std::string& field, std::string& out) {
    if (!value.is_string()) return Fail(field, "must be a string");
    const auto& text = value.get_ref<const std::string&>();
    if (text.empty()) return Fail(field, "must not be empty");
    const std::filesystem::path path(text);
    // A relative path is joined to the scenario's folder, so "fw.bin" in a scenario inside "runs"
    // becomes runs/fw.bin whatever the working directory is.
    out = path.is_absolute() ? path.string() : (folder_ / path).string();
    return true;
}

std::optional<Scenario> Reader::Read(const Json& document) {
    // The message is set directly, since there is no field to name.
    if (!document.is_object()) {
        error_ = file_ + ": must be a JSON object";
        return std::nullopt;
    }
    Scenario scenario;
    scenario.file = file_;
    // Unknown keys are refused before any value is read, so a typo such as "timescale" fails
    // instead of being ignored.
    if (!KnownFields(document, "",
                     {"timeScale", "resource", "driver", "foreignHidInterfaces", "trace", "addresses",
                      "transferLatencyUs", "portPaths", "answers", "controllers"}))
        return std::nullopt;

    if (const Json* value = Member(document, "timeScale")) {
        const auto number = RealNumber(*value);
        // !(x >= 0) catches NaN as well as negatives; strtod gives infinity for "1e999", which
        // isfinite then refuses.
        if (!number || !(*number >= 0.0) || !std::isfinite(*number)) {
            Fail("timeScale", "must be a number >= 0");
            return std::nullopt;
        }
        scenario.timeScale = *number;
    }
    if (const Json* value = Member(document, "resource")) {
        // The two reserved words are checked first. Any other string is a file path, and a
        // non-string fails in Path with "must be a string".
        if (value->is_string() && value->get_ref<const std::string&>() == "placeholder") {
            scenario.resource = ResourceChoice::Placeholder;
        } else if (value->is_string() && value->get_ref<const std::string&>() == "missing") {
            scenario.resource = ResourceChoice::Missing;
        } else {
            if (!Path(*value, "resource", scenario.resourcePath)) return std::nullopt;
            scenario.resource = ResourceChoice::File;
        }
    }
    // The || chain stops at the first helper that fails, leaving that helper's message as the
    // error.
    if (!Boolean(document, "driver", "", scenario.driver) || !Boolean(document, "trace", "", scenario.trace) ||
        !Boolean(document, "portPaths", "", scenario.portPaths) ||
        !Number(document, "foreignHidInterfaces", "", 0, MaxForeignHidInterfaces,
                "must be a number from 0 to " + std::to_string(MaxForeignHidInterfaces),
                scenario.foreignHidInterfaces) ||
        !Number(document, "transferLatencyUs", "", 0, MaxTransferLatencyUs,
                "must be a number from 0 to " + std::to_string(MaxTransferLatencyUs), scenario.transferLatencyUs))
        return std::nullopt;

    if (const Json* value = Member(document, "addresses")) {
        // A non-string becomes none without calling AddressModeFromName, so it gets the same
        // message as an unknown name.
        const auto mode = value->is_string() ? AddressModeFromName(value->get_ref<const std::string&>()) : std::nullopt;
        if (!mode) {
            Fail("addresses", "must be \"reuse\" or \"unique\"");
            return std::nullopt;
        }
        scenario.addresses = *mode;
    }

    if (const Json* value = Member(document, "answers")) {
        // The optional is engaged before reading, so "answers": {} still yields answers with every
        // default.
        scenario.answers.emplace();
        if (!ReadAnswers(*value, *scenario.answers)) return std::nullopt;
    }

    if (const Json* value = Member(document, "controllers")) {
        if (!value->is_array()) {
            Fail("controllers", "must be an array");
            return std::nullopt;
        }
        // The count is checked before any element is read, so an overlong list fails with no
        // per-controller message.
        if (value->size() > MaxScenarioControllers) {
            Fail("controllers", "at most " + std::to_string(MaxScenarioControllers) + " controllers");
            return std::nullopt;
        }
        for (std::size_t i = 0; i < value->size(); ++i) {
            ControllerConfig config;
            // Elements are read in order, and i gives both the default name and the index shown in
            // messages.
            if (!ReadController((*value)[i], i, config)) return std::nullopt;
            scenario.controllers.push_back(std::move(config));
        }
    }
    return scenario;
}

bool Reader::ReadAnswers(const Json& value, Answers& answers) {
    if (!Object(value, "answers") || !KnownFields(value, "answers", {"confirm", "openFile", "closeWhenParked"}))
        return false;
    if (const Json* confirm = Member(value, "confirm")) {
        if (!confirm->is_array()) return Fail("answers.confirm", "must be an array");
        for (std::size_t i = 0; i < confirm->size(); ++i) {
            const Json& answer = (*confirm)[i];
            // Comparing the Json value with a string matches only the exact strings "yes" and
            // "no"; true or "Yes" fail.
            if (answer == "yes")
                answers.confirm.push_back(true);
            else if (answer == "no")
                answers.confirm.push_back(false);
            else
                return Fail(Indexed("answers.confirm", i), "must be \"yes\" or \"no\"");
        }
    }
    // An openFile of null is treated like an absent key and leaves answers.openFile empty.
    if (const Json* openFile = Member(value, "openFile"); openFile && !openFile->is_null()) {
        std::string path;
        if (!Path(*openFile, "answers.openFile", path)) return false;
        answers.openFile = path;
    }
    return Boolean(value, "closeWhenParked", "answers", answers.closeWhenParked);
}

bool Reader::ReadController(const Json& value, std::size_t index, ControllerConfig& config) {
    const std::string prefix = Indexed("controllers", index);
    if (!Object(value, prefix) ||
        !KnownFields(value, prefix,
                     {"name",          "route",           "vendorId", "productId",     "firmwareVersion",
                      "pageSize",      "capability",      "asic",     "inBootloader",  "featureValueCaps",
                      "block1",        "block5",          "updated",  "reenumerateMs", "busyPolls",
                      "pageProgramMs", "keepsPageBuffer", "faults",   "arrivesAtMs",   "leavesAtMs"}))
        return false;

    // The default name is "c" plus the index, so the fourth controller is "c3"; a given name may
    // be any string, even an empty one.
    config.name = "c";
    config.name += std::to_string(index);
    if (const Json* name = Member(value, "name")) {
        if (!name->is_string()) return Fail(Field(prefix, "name"), "must be a string");
        config.name = name->get<std::string>();
    }
    if (const Json* route = Member(value, "route")) {
        const auto parsed = route->is_string() ? RouteFromName(route->get_ref<const std::string&>()) : std::nullopt;
        if (!parsed) return Fail(Field(prefix, "route"), "must be \"hid\", \"driver-hid\" or \"driver-vendor\"");
        config.route = *parsed;
    }
    if (const Json* vendor = Member(value, "vendorId")) {
        // The word "foreign" is tested first; anything else must be a 16-bit number.
        if (*vendor == "foreign") {
            config.vendorId = ForeignVendorId;
        } else if (!Number(value, "vendorId", prefix, 0, Max16, "must be a number from 0 to 0xFFFF or \"foreign\"",
                           config.vendorId)) {
            return false;
        }
    }
    const std::string word = "must be a number from 0 to 0xFFFF";
    // productId and firmwareVersion are checked for presence first, because Number alone would
    // accept a missing key.
    if (!Member(value, "productId")) return Fail(Field(prefix, "productId"), "required");
    if (!Member(value, "firmwareVersion")) return Fail(Field(prefix, "firmwareVersion"), "required");
    if (!Number(value, "productId", prefix, 0, Max16, word, config.productId) ||
        !Number(value, "firmwareVersion", prefix, 0, Max16, word, config.firmwareVersion))
        return false;

    // The driver-vendor route fixes the page size. The default is set first, so leaving pageSize
    // out gives VendorPageSize, and any other given value fails.
    if (config.route == Route::DriverVendor) {
        config.pageSize = VendorPageSize;
        if (!Number(value, "pageSize", prefix, VendorPageSize, VendorPageSize, "must be 64 on the driver-vendor route",
                    config.pageSize))
            return false;
    } else {
        // Other routes take 256 up to MaxHidPageSize in steps of 256: 512 passes, while 300 passes
        // the range check but fails the modulo test below.
        const std::string fault = "must be a positive multiple of 256 up to " + std::to_string(MaxHidPageSize);
        if (!Number(value, "pageSize", prefix, 256, MaxHidPageSize, fault, config.pageSize)) return false;
        if (config.pageSize % 256 != 0) return Fail(Field(prefix, "pageSize"), fault);
    }

    const std::string fault32 = "must be a number from 0 to " + std::to_string(Max32);
    if (!Boolean(value, "capability", prefix, config.capability) || !Boolean(value, "asic", prefix, config.asic) ||
        !Boolean(value, "inBootloader", prefix, config.inBootloader) ||
        !Number(value, "featureValueCaps", prefix, 0, Max16, "must be a number from 0 to 65535",
                config.featureValueCaps) ||
        !Bytes(value, "block1", prefix, config.block1) || !Bytes(value, "block5", prefix, config.block5) ||
        !Number(value, "reenumerateMs", prefix, 0, Max32, fault32, config.reenumerateMs) ||
        !Number(value, "busyPolls", prefix, 0, Max32, fault32, config.busyPolls) ||
        !Boolean(value, "keepsPageBuffer", prefix, config.keepsPageBuffer))
        return false;
    // busyPolls and pageProgramMs are alternatives: giving both fails even when each is valid.
    // Only a given pageProgramMs sets the optional.
    if (Member(value, "pageProgramMs")) {
        if (Member(value, "busyPolls"))
            return Fail(Field(prefix, "pageProgramMs"), "must not be given together with busyPolls");
        std::uint32_t programMs = 0;
        if (!Number(value, "pageProgramMs", prefix, 0, Max32, fault32, programMs)) return false;
        config.pageProgramMs = programMs;
    }
    // Both times are optional; each one given is read and stored into its optional through the
    // pointer.
    for (const auto& [field, into] :
         {std::pair{"arrivesAtMs", &config.arrivesAtMs}, std::pair{"leavesAtMs", &config.leavesAtMs}}) {
        if (!Member(value, field)) continue;
        std::uint32_t ms = 0;
        if (!Number(value, field, prefix, 0, Max32, fault32, ms)) return false;
        *into = ms;
    }
    // The order is checked only when both times are given: arrivesAtMs 100 with leavesAtMs 100
    // fails.
    if (config.arrivesAtMs && config.leavesAtMs && *config.leavesAtMs <= *config.arrivesAtMs)
        return Fail(Field(prefix, "leavesAtMs"), "must be later than arrivesAtMs");

    // ReadUpdated sets only the settings the updated object gives.
    if (const Json* updated = Member(value, "updated"))
        if (!ReadUpdated(*updated, Field(prefix, "updated"), config.updated)) return false;

    if (const Json* faults = Member(value, "faults")) {
        const std::string field = Field(prefix, "faults");
        if (!faults->is_array()) return Fail(field, "must be an array");
        // Faults keep their order in the file, each read under an indexed prefix such as
        // "controllers[0].faults[1]".
        for (std::size_t i = 0; i < faults->size(); ++i) {
            Fault fault;
            if (!ReadFault((*faults)[i], Indexed(field, i), fault)) return false;
            config.faults.push_back(fault);
        }
    }
    return true;
}

bool Reader::ReadUpdated(const Json& value, const std::string& field, UpdatedSettings& updated) {
    if (!Object(value, field) || !KnownFields(value, field, {"productId", "firmwareVersion", "block1"})) return false;
    const std::string word = "must be a number from 0 to 0xFFFF";
    // Each of the two keys is read only when present, and the ternary picks which field of updated
    // receives it.
    for (const auto key : {"productId", "firmwareVersion"}) {
        if (!Member(value, key)) continue;
        std::uint16_t number = 0;
        if (!Number(value, key, field, 0, Max16, word, number)) return false;
        (std::string_view(key) == "productId" ? updated.productId : updated.firmwareVersion) = number;
    }
    return Bytes(value, "block1", field, updated.block1);
}

bool Reader::ReadFault(const Json& value, const std::string& field, Fault& fault) {
    if (!Object(value, field) || !KnownFields(value, field, {"command", "occurrence", "times", "effect"})) return false;
    const Json* command = Member(value, "command");
    if (!command) return Fail(Field(field, "command"), "required");
    const auto parsed =
        command->is_string() ? FaultCommandFromName(command->get_ref<const std::string&>()) : std::nullopt;
    // A non-string command gets the same message as an unknown name.
    if (!parsed)
        return Fail(Field(field, "command"),
                    "must be one of GetIdentity, IsHidClass, GetId, SetMode, WritePage, SetPage, Commit, GetStatus, "
                    "ReadBlock, WriteBlock, Open");
    fault.command = *parsed;

    if (!Member(value, "occurrence")) return Fail(Field(field, "occurrence"), "required");
    // occurrence is required and must be at least 1; times is optional, keeps its default when
    // absent, and must be at least 1 when given.
    if (!Number(value, "occurrence", field, 1, Max32, "must be a number >= 1", fault.occurrence) ||
        !Number(value, "times", field, 1, Max32, "must be a number >= 1", fault.times))
        return false;

    // effect is optional; when it is absent, fault.effect keeps the Fault default.
    if (const Json* effect = Member(value, "effect")) {
        const auto named =
            effect->is_string() ? FaultEffectFromName(effect->get_ref<const std::string&>()) : std::nullopt;
        if (!named) return Fail(Field(field, "effect"), "must be \"fail\", \"busy\", \"zero\" or \"vanish\"");
        fault.effect = *named;
    }
    return true;
}

}  // namespace

// Messages use the Printable form of path, but the scenario stores path unchanged, and its parent
// folder anchors relative paths.
ScenarioResult ParseScenario(std::string_view text, const std::string& path) {
    ScenarioResult result;
    const std::string file = Printable(path);
    // Any std::exception thrown while parsing or reading clears a partial scenario and gives one
    // generic message.
    try {
        const std::optional<Json> document = ParseDocument(text, file, result.error);
        if (!document) return result;
        Reader reader(file, std::filesystem::path(path).parent_path());
        result.scenario = reader.Read(*document);
        // Reader messages go through OneLine, since they may hold line breaks.
        if (result.scenario)
            result.scenario->file = path;
        else
            result.error = OneLine(reader.Error());
    } catch (const std::exception&) {
        result.scenario.reset();
        result.error = file + ": cannot be read as a scenario";
    }
    return result;
}

ScenarioResult LoadScenario(const std::string& path) {
    const std::optional<std::string> text = ReadWholeFile(path);
    // A file that cannot be read is reported before any parsing, under its printable path.
    if (!text) return {std::nullopt, Printable(path) + ": cannot read file"};
    return ParseScenario(*text, path);
}

}  // namespace sim
