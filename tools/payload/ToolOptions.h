#pragma once
// Command-line options of zq_payload: "--name value" pairs after the command.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

class ToolOptions {
public:
    // Fails (with `error` set) on an unknown option, a missing value or a repeated option.
    static std::optional<ToolOptions> Parse(std::span<const std::string_view> args,
                                            const std::set<std::string_view>& allowed, std::string& error);

    bool Has(std::string_view name) const { return values_.count(std::string(name)) != 0; }
    std::string Text(std::string_view name) const;
    // A decimal or 0x-prefixed hexadecimal number no larger than `max`.
    std::optional<std::uint64_t> Number(std::string_view name, std::uint64_t max, std::string& error) const;

private:
    std::map<std::string, std::string> values_;
};
