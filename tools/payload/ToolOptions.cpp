/*
 * Parses "--name value" pairs into a name-to-text map, then turns stored text into bounded
 * unsigned numbers on request. Parse fills the map once; Text and Number only read it, and Number
 * builds on Text.
 */
#include "ToolOptions.h"

#include <charconv>

std::optional<ToolOptions> ToolOptions::Parse(std::span<const std::string_view> args,
                                              const std::set<std::string_view>& allowed, std::string& error) {
    ToolOptions options;
    for (std::size_t i = 0; i < args.size(); i += 2) {
        const std::string_view name = args[i];
        // The key is stored without its leading dashes, so "--out" is checked and kept as "out"; a
        // lone "-x" or "--" is unknown.
        if (name.substr(0, 2) != "--" || allowed.count(name.substr(2)) == 0) {
            error = "unknown option " + std::string(name);
            return std::nullopt;
        }
        if (i + 1 >= args.size()) {
            error = "option " + std::string(name) + " needs a value";
            return std::nullopt;
        }
        // emplace leaves an existing entry untouched and reports inserted as false, which turns a
        // repeated name into an error.
        const auto [it, inserted] = options.values_.emplace(std::string(name.substr(2)), std::string(args[i + 1]));
        if (!inserted) {
            error = "option " + std::string(name) + " given twice";
            return std::nullopt;
        }
    }
    return options;
}

std::string ToolOptions::Text(std::string_view name) const {
    const auto it = values_.find(std::string(name));
    return it == values_.end() ? std::string() : it->second;
}

std::optional<std::uint64_t> ToolOptions::Number(std::string_view name, std::uint64_t max, std::string& error) const {
    const std::string text = Text(name);
    std::string_view digits = text;
    int base = 10;
    // "0x1F" is read in base 16 as 31, while "0x" alone stays base 10 and fails at the 'x'.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits.remove_prefix(2);
        base = 16;
    }
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    // A sign, trailing text, an empty or absent value, overflow of 64 bits and anything above max
    // all end up here.
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || value > max) {
        error = "--" + std::string(name) + ": not a number from 0 to " + std::to_string(max) + ": " + text;
        return std::nullopt;
    }
    return value;
}
