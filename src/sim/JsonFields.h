#pragma once
// Pieces shared by the readers of the simulator's JSON files (scenario, state).

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sim {

// Text as it may appear in a one-line message: control characters as '?'.
std::string Printable(std::string_view text);
// "field[index]".
std::string Indexed(const std::string& field, std::size_t index);
// A whole number >= 0: a JSON number, or a string "0x..." (hexadecimal) or "..." (decimal).
std::optional<std::uint64_t> WholeNumber(const nlohmann::json& value);
// Decimal or hexadecimal digits and nothing else; none when empty or too large.
std::optional<std::uint64_t> ParseDigits(std::string_view digits, int base);
// The line (from 1) of the byte at 1-based offset `byte` of `text`, as a parse error gives it.
std::size_t LineAt(std::string_view text, std::size_t byte);
// `message` with its line breaks as spaces.
std::string OneLine(std::string message);
// The whole text of the file at `path`; none when it cannot be read (or is a folder).
std::optional<std::string> ReadWholeFile(const std::string& path);
// The JSON document in `text`, comments allowed; none with `error` set to
// "FILE: invalid JSON ..." (`file` as Printable gives it).
std::optional<nlohmann::json> ParseDocument(std::string_view text, const std::string& file, std::string& error);

}  // namespace sim
