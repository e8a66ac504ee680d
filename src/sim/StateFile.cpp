/*
 * Reads and writes the JSON file of saved controller states, and pairs saved states with a
 * scenario's controllers. LoadStateFile checks that the file exists and reads it. ParseStateFile
 * turns the text into a JSON document and hands it to Reader, which walks each controller entry
 * field by field and keeps only the first fault as one error line. RenderStateFile goes the other
 * way, writing every field in a fixed order, and WriteFileAtomically puts that text in place
 * through a temporary file. MatchStates then gives each saved state to a controller of the same
 * name.
 */
#include "sim/StateFile.h"

#include "sim/Hex.h"
#include "sim/JsonFields.h"
#include "sim/Report.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <system_error>

namespace sim {
namespace {

using Json = nlohmann::json;

// Largest value a 16-bit id may take; Id refuses anything above it.
constexpr std::uint64_t Max16 = 0xFFFF;
// Largest page number Pages accepts, so the later cast to std::uint32_t loses nothing.
constexpr std::uint64_t Max32 = 0xFFFFFFFF;

// One table serves both directions: ReadController looks the JSON text up here, and ModeName looks
// the mode up.
constexpr std::pair<FirmwareMode, std::string_view> ModeNames[] = {
    {FirmwareMode::Running, "running"},
    {FirmwareMode::ReadyToCommit, "readyToCommit"},
    {FirmwareMode::Bootloader, "bootloader"},
};

// Returns an empty view for a mode not in the table, so the rendered field is then an empty
// string.
std::string_view ModeName(FirmwareMode mode) {
    for (const auto& [entry, name] : ModeNames)
        if (entry == mode) return name;
    return {};
}

// Checks a parsed document against the state-file layout and builds the NamedState list; one
// Reader serves one file, and every message names that file.
class Reader {
public:
    explicit Reader(std::string file) : file_(std::move(file)) {}

    std::optional<std::vector<NamedState>> Read(const Json& document);
    const std::string& Error() const { return error_; }

private:
    // Records only the first fault, so the message names the field that stopped reading; it
    // returns false so that callers can write return Fail(...).
    bool Fail(const std::string& field, const std::string& fault) {
        if (error_.empty()) error_ = file_ + ": " + field + ": " + fault;
        return false;
    }
    static std::string Field(const std::string& prefix, std::string_view key) {
        return prefix + "." + std::string(key);
    }
    // Returns a pointer into object, or null when the key is absent; the pointer is valid only as
    // long as object is.
    static const Json* Member(const Json& object, std::string_view key) {
        const auto found = object.find(std::string(key));
        return found == object.end() ? nullptr : &*found;
    }

    bool ReadController(const Json& value, const std::string& prefix, NamedState& saved);
    bool Id(const Json& object, std::string_view key, const std::string& prefix, bool required, std::uint16_t& out);
    bool Boolean(const Json& object, std::string_view key, const std::string& prefix, bool& out);
    template <std::size_t N>
    bool Bytes(const Json& object, std::string_view key, const std::string& prefix, std::array<std::uint8_t, N>& out);
    bool Pages(const Json& object, std::string_view key, const std::string& prefix, PageArea& out);

    std::string file_;
    std::string error_;
};

// Unknown top-level keys are checked before controllers, so a document with a stray key and no
// controllers reports the stray key. Entries are read in array order, and the first bad one ends
// the read with nothing returned.
std::optional<std::vector<NamedState>> Reader::Read(const Json& document) {
    if (!document.is_object()) {
        // Set directly rather than through Fail because no field is at fault, which gives the
        // FILE: FAULT form.
        error_ = file_ + ": must be a JSON object";
        return std::nullopt;
    }
    for (auto it = document.begin(); it != document.end(); ++it) {
        if (it.key() != "controllers") {
            Fail(Printable(it.key()), "unknown field");
            return std::nullopt;
        }
    }
    const Json* list = Member(document, "controllers");
    if (!list) {
        Fail("controllers", "required");
        return std::nullopt;
    }
    if (!list->is_array()) {
        Fail("controllers", "must be an array");
        return std::nullopt;
    }
    std::vector<NamedState> controllers;
    for (std::size_t i = 0; i < list->size(); ++i) {
        NamedState saved;
        if (!ReadController((*list)[i], Indexed("controllers", i), saved)) return std::nullopt;
        controllers.push_back(std::move(saved));
    }
    return controllers;
}

// Fills saved from one controller object. Optional fields that are absent keep defaults:
// busProductId copies productId, and flashStarted is true unless the mode is bootloader. For
// example, {mode: "bootloader", productId: 5} yields busProductId 5 and flashStarted false.
bool Reader::ReadController(const Json& value, const std::string& prefix, NamedState& saved) {
    if (!value.is_object()) return Fail(prefix, "must be an object");
    static constexpr std::array<std::string_view, 11> Known = {
        "name",         "mode",   "productId", "firmwareVersion", "busProductId", "imageInstalled",
        "flashStarted", "block1", "block5",    "flash",           "staging"};
    for (auto it = value.begin(); it != value.end(); ++it)
        if (std::find(Known.begin(), Known.end(), it.key()) == Known.end())
            return Fail(Field(prefix, Printable(it.key())), "unknown field");

    const Json* name = Member(value, "name");
    if (!name) return Fail(Field(prefix, "name"), "required");
    if (!name->is_string()) return Fail(Field(prefix, "name"), "must be a string");
    saved.name = name->get<std::string>();

    FirmwareState& state = saved.state;
    const Json* mode = Member(value, "mode");
    if (!mode) return Fail(Field(prefix, "mode"), "required");
    bool known = false;
    // Every table row is compared; a mode that is not a string matches no row and leaves known
    // false.
    for (const auto& [entry, text] : ModeNames) {
        if (mode->is_string() && mode->get_ref<const std::string&>() == text) {
            state.mode = entry;
            known = true;
        }
    }
    if (!known) return Fail(Field(prefix, "mode"), "must be \"running\", \"readyToCommit\" or \"bootloader\"");

    if (!Id(value, "productId", prefix, true, state.productId) ||
        !Id(value, "firmwareVersion", prefix, true, state.firmwareVersion))
        return false;
    // The defaults are set after the required ids and before the optional reads, so a present
    // field overrides them and an absent one keeps them.
    state.busProductId = state.productId;
    state.flashStarted = state.mode != FirmwareMode::Bootloader;
    if (!Id(value, "busProductId", prefix, false, state.busProductId) ||
        !Boolean(value, "imageInstalled", prefix, state.imageInstalled) ||
        !Boolean(value, "flashStarted", prefix, state.flashStarted))
        return false;
    // Bytes expects its member to exist, so the presence of both blocks is checked first.
    for (const auto key : {"block1", "block5"})
        if (!Member(value, key)) return Fail(Field(prefix, key), "required");
    return Bytes(value, "block1", prefix, state.block1) && Bytes(value, "block5", prefix, state.block5) &&
           Pages(value, "flash", prefix, state.flash) && Pages(value, "staging", prefix, state.staging);
}

// An absent optional id returns true and leaves out unchanged, while an absent required one fails.
// WholeNumber decides what counts as a number, and anything above 0xFFFF fails.
bool Reader::Id(const Json& object, std::string_view key, const std::string& prefix, bool required,
                std::uint16_t& out) {
    const Json* value = Member(object, key);
    if (!value) return !required || Fail(Field(prefix, key), "required");
    const auto number = WholeNumber(*value);
    if (!number || *number > Max16) return Fail(Field(prefix, key), "must be a number from 0 to 0xFFFF");
    out = static_cast<std::uint16_t>(*number);
    return true;
}

// An absent key keeps out's preset value; only a JSON true or false is accepted, not 0 or 1.
bool Reader::Boolean(const Json& object, std::string_view key, const std::string& prefix, bool& out) {
    const Json* value = Member(object, key);
    if (!value) return true;
    if (!value->is_boolean()) return Fail(Field(prefix, key), "must be true or false");
    out = value->get<bool>();
    return true;
}

// The hex must decode to exactly N bytes, and too few or too many give the same fault. The caller
// has already made sure the key exists.
template <std::size_t N>
bool Reader::Bytes(const Json& object, std::string_view key, const std::string& prefix,
                   std::array<std::uint8_t, N>& out) {
    const Json* value = Member(object, key);
    const std::string fault = "must be " + std::to_string(N) + " bytes of hex";
    if (!value->is_string()) return Fail(Field(prefix, key), fault);
    const auto bytes = ParseHex(value->get_ref<const std::string&>());
    if (!bytes || bytes->size() != N) return Fail(Field(prefix, key), fault);
    std::copy(bytes->begin(), bytes->end(), out.begin());
    return true;
}

// Each key must be a decimal page number up to 0xFFFFFFFF, and each value a hex string of 1 to
// MaxHidPageSize bytes. Pages are added to out without clearing it, and when two keys parse to one
// number, the one iterated later is kept.
bool Reader::Pages(const Json& object, std::string_view key, const std::string& prefix, PageArea& out) {
    const Json* value = Member(object, key);
    if (!value) return true;
    const std::string field = Field(prefix, key);
    if (!value->is_object()) return Fail(field, "must be an object of pages");
    for (auto it = value->begin(); it != value->end(); ++it) {
        const std::string page = Field(field, Printable(it.key()));
        const auto number = ParseDigits(it.key(), 10);
        if (!number || *number > Max32) return Fail(page, "must be a page number");
        const auto bytes = it.value().is_string() ? ParseHex(it.value().get_ref<const std::string&>()) : std::nullopt;
        if (!bytes || bytes->empty() || bytes->size() > MaxHidPageSize)
            return Fail(page, "must be 1 to " + std::to_string(MaxHidPageSize) + " bytes of hex");
        out[static_cast<std::uint32_t>(*number)] = std::move(*bytes);
    }
    return true;
}

// Writes each page under its decimal number as a string key, with its bytes as hex, in the area's
// iteration order; ordered_json keeps that order in the output.
nlohmann::ordered_json PagesJson(const PageArea& area) {
    nlohmann::ordered_json pages = nlohmann::ordered_json::object();
    for (const auto& [page, bytes] : area) pages[std::to_string(page)] = ToHex(bytes);
    return pages;
}

}  // namespace

// found is true even when the text fails, since the file existed. Any exception from parsing or
// reading ends in one generic line with no controllers, so callers never get a partial list or an
// exception.
StateFileResult ParseStateFile(std::string_view text, const std::string& path) {
    StateFileResult result;
    result.found = true;
    const std::string file = Printable(path);
    try {
        const std::optional<Json> document = ParseDocument(text, file, result.error);
        if (!document) return result;
        Reader reader(file);
        auto controllers = reader.Read(*document);
        if (controllers)
            result.controllers = std::move(*controllers);
        else
            result.error = OneLine(reader.Error());
    } catch (const std::exception&) {
        result.controllers.clear();
        result.error = file + ": cannot be read as a simulation state";
    }
    return result;
}

// A missing file or an empty file gives a default result: found false, no error. A file that
// exists but cannot be read gives found true and an error. If the existence check itself fails,
// the file counts as missing.
StateFileResult LoadStateFile(const std::string& path) {
    std::error_code ignored;
    if (!std::filesystem::exists(path, ignored)) return {};
    const std::optional<std::string> text = ReadWholeFile(path);
    if (!text) return {true, {}, Printable(path) + ": cannot read file"};
    if (text->empty()) return {};
    return ParseStateFile(*text, path);
}

// Writes every field, defaults included, in a fixed order; ids go through HexId and byte fields
// through ToHex.
std::string RenderStateFile(const std::vector<NamedState>& controllers) {
    using Ordered = nlohmann::ordered_json;
    Ordered list = Ordered::array();
    for (const NamedState& saved : controllers) {
        const FirmwareState& state = saved.state;
        Ordered json = Ordered::object();
        json["name"] = saved.name;
        json["mode"] = ModeName(state.mode);
        json["productId"] = HexId(state.productId);
        json["firmwareVersion"] = HexId(state.firmwareVersion);
        json["busProductId"] = HexId(state.busProductId);
        json["imageInstalled"] = state.imageInstalled;
        json["flashStarted"] = state.flashStarted;
        json["block1"] = ToHex(state.block1);
        json["block5"] = ToHex(state.block5);
        json["flash"] = PagesJson(state.flash);
        json["staging"] = PagesJson(state.staging);
        list.push_back(std::move(json));
    }
    // Dumped with an indent of 2 and ensure_ascii off, so names stay UTF-8 instead of being
    // escaped, and a newline ends the text.
    Ordered document = Ordered::object();
    document["controllers"] = std::move(list);
    // Names may hold any byte; replace what is not UTF-8.
    return document.dump(2, ' ', false, Ordered::error_handler_t::replace) + "\n";
}

// Writes to path plus .tmp, then renames it over path. The inner scope closes the stream before
// the rename. A failed write or close removes the temporary and returns false, and so does a
// failed rename.
bool WriteFileAtomically(const std::string& path, std::string_view text) {
    const std::filesystem::path target(path);
    std::filesystem::path temporary = target;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.close();
        // Checked after close so that a failure while flushing the last buffered bytes is caught
        // too.
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return false;
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, target, error);
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return false;
    }
    return true;
}

// Example: scenario names [A, B, A] give positions A→{0,2} and B→{1}, and saved entries [A, B, A]
// then fill states[0], states[1] and states[2] in that order. Controllers with no saved entry stay
// empty. A saved name missing from the scenario, or a third A, clears every state and returns an
// error naming that entry.
StartStates MatchStates(const std::vector<ControllerConfig>& controllers, const std::vector<NamedState>& saved,
                        const std::string& path) {
    StartStates result;
    result.states.resize(controllers.size());
    // Each name's saved states, in file order, go to that name's controllers in scenario order.
    std::map<std::string, std::vector<std::size_t>> positions;
    for (std::size_t i = 0; i < controllers.size(); ++i) positions[controllers[i].name].push_back(i);
    std::map<std::string, std::size_t> taken;
    for (std::size_t k = 0; k < saved.size(); ++k) {
        const auto found = positions.find(saved[k].name);
        // Counts how many saved entries of this name were already placed; operator[] starts a new
        // name at zero.
        std::size_t& next = taken[saved[k].name];
        if (found == positions.end() || next >= found->second.size()) {
            std::string name = "\"";
            name += Printable(saved[k].name);
            name += '"';
            result.states.clear();
            result.error = Printable(path) + ": " + Indexed("controllers", k) + ".name: " +
                           (found == positions.end() ? "no controller " + name + " in the scenario"
                                                     : "more controllers " + name + " than the scenario has");
            return result;
        }
        result.states[found->second[next++]] = saved[k].state;
    }
    return result;
}

}  // namespace sim
