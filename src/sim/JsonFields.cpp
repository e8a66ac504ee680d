/*
 * Helpers the JSON readers share: making file text printable on one line, reading non-negative
 * whole numbers from JSON numbers or digit strings, and loading and parsing a file with comments
 * allowed. ParseDocument turns the library's exceptions into a "file: invalid JSON" message, and
 * LineAt converts the reported byte offset into a line number.
 */
#include "sim/JsonFields.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

namespace sim {

std::string Printable(std::string_view text) {
    std::string out;
    // Bytes below 0x20 and DEL become '?'. The cast to unsigned char keeps bytes 0x80 and up from
    // reading as negative, so they are kept.
    for (const char c : text) out.push_back(static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c);
    return out;
}

std::string Indexed(const std::string& field, std::size_t index) { return field + "[" + std::to_string(index) + "]"; }

std::optional<std::uint64_t> ParseDigits(std::string_view digits, int base) {
    if (digits.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : digits) {
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0) return std::nullopt;
        // Refuses before multiplying when value * base + digit would pass 2^64-1, so
        // "18446744073709551616" in base 10 gives none instead of wrapping.
        if (value > (std::numeric_limits<std::uint64_t>::max() - static_cast<std::uint64_t>(digit)) /
                        static_cast<std::uint64_t>(base))
            return std::nullopt;
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
    }
    return value;
}

std::optional<std::uint64_t> WholeNumber(const nlohmann::json& value) {
    if (value.is_number_unsigned()) return value.get<std::uint64_t>();
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        if (number < 0) return std::nullopt;
        return static_cast<std::uint64_t>(number);
    }
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // !(number >= 0.0) also rejects NaN; values above 2^53 and fractions such as 1.5 are
        // refused too.
        if (!(number >= 0.0) || number > 9007199254740992.0 || std::floor(number) != number) return std::nullopt;
        return static_cast<std::uint64_t>(number);
    }
    if (value.is_string()) {
        const auto& text = value.get_ref<const std::string&>();
        const std::string_view view = text;
        // At least one digit must follow the prefix; "0x" alone falls to the decimal branch and
        // fails on 'x'.
        if (view.size() > 2 && view[0] == '0' && (view[1] == 'x' || view[1] == 'X'))
            return ParseDigits(view.substr(2), 16);
        return ParseDigits(view, 10);
    }
    return std::nullopt;
}

std::size_t LineAt(std::string_view text, std::size_t byte) {
    const std::size_t end = std::min(byte > 0 ? byte - 1 : 0, text.size());
    return 1 +
           static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(end), '\n'));
}

std::string OneLine(std::string message) {
    for (char& c : message)
        if (c == '\n' || c == '\r') c = ' ';
    return message;
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
    std::error_code ignored;
    std::ifstream in(path, std::ios::binary);
    // An ifstream may open on a folder, so folders are refused separately; an error in that check
    // counts as not a folder.
    if (!in || std::filesystem::is_directory(path, ignored)) return std::nullopt;
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return std::nullopt;
    return text;
}

std::optional<nlohmann::json> ParseDocument(std::string_view text, const std::string& file, std::string& error) {
    try {
        // The last two arguments keep exceptions on and allow comments; the null callback keeps
        // every value.
        return nlohmann::json::parse(text.begin(), text.end(), nullptr, true, true);
    } catch (const nlohmann::json::parse_error& parseError) {
        error = file + ": invalid JSON at line " + std::to_string(LineAt(text, parseError.byte));
    } catch (const nlohmann::json::exception&) {
        error = file + ": invalid JSON: a number is out of range";
    }
    return std::nullopt;
}

}  // namespace sim
