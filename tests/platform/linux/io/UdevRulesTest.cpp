// The installed udev rules, as configured for this build: well-formed, and
// granting the seat access to every node of our vendor.

#include "base/ControllerVendorId.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#ifndef ZQ_UDEV_RULES_FILE
#error "ZQ_UDEV_RULES_FILE names the configured rules file"
#endif

namespace {

// One KEY OP "VALUE" pair of a rule line as ParseRule splits it; a rule is kept as a vector of
// these in file order, and Find returns the first pair whose key matches exactly.
struct Assignment {
    std::string key;    // "ATTRS{idVendor}" keeps its attribute
    std::string op;     // ==, !=, =, +=, -=, :=
    std::string value;  // without the quotes
};

// One rule line as udev reads it: comma-separated KEY OP "VALUE" pairs.
std::optional<std::vector<Assignment>> ParseRule(const std::string& line, std::string& fault) {
    std::vector<Assignment> pairs;
    // `at` is the single cursor every step advances, and each fault text reports the column where
    // it stopped or the key in hand.
    std::size_t at = 0;
    const auto skipSpace = [&] {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    };
    // Each pass reads one pair, then either returns at the end of the line or requires a comma
    // before the next pair; a trailing comma therefore fails on the next pass with "no key", as an
    // empty line would.
    while (true) {
        skipSpace();
        const std::size_t keyStart = at;
        while (at < line.size() && (std::isalnum(static_cast<unsigned char>(line[at])) || line[at] == '_')) ++at;
        if (at == keyStart) {
            fault = "no key at column " + std::to_string(at);
            return std::nullopt;
        }
        std::string key = line.substr(keyStart, at - keyStart);
        // A braced attribute stays on the key with its braces, for example ATTRS{idVendor}, which
        // is the exact text Find and BaseKey work on; nothing inside the braces is checked.
        if (at < line.size() && line[at] == '{') {
            const std::size_t close = line.find('}', at);
            if (close == std::string::npos) {
                fault = "unclosed attribute";
                return std::nullopt;
            }
            key += line.substr(at, close - at + 1);
            at = close + 1;
        }
        skipSpace();
        std::string op;
        // Two-character operators are tried before "=", or "==" would be read as "=" followed by a
        // value starting with "="; "=~" is not listed, so it matches "=" and then fails because
        // "~" is not a quote.
        for (const char* candidate : {"==", "!=", "+=", "-=", ":=", "="}) {
            // After skipSpace, at never exceeds line.size(), so compare cannot throw; at the very
            // end it compares against nothing, and no operator is found.
            if (line.compare(at, std::string(candidate).size(), candidate) == 0) {
                op = candidate;
                break;
            }
        }
        if (op.empty()) {
            fault = "no operator after " + key;
            return std::nullopt;
        }
        at += op.size();
        skipSpace();
        if (at >= line.size() || line[at] != '"') {
            fault = "value of " + key + " is not quoted";
            return std::nullopt;
        }
        // The value runs to the next double quote, with no escape handling, and is stored without
        // its quotes.
        const std::size_t closeQuote = line.find('"', at + 1);
        if (closeQuote == std::string::npos) {
            fault = "unterminated value of " + key;
            return std::nullopt;
        }
        pairs.push_back({key, op, line.substr(at + 1, closeQuote - at - 1)});
        at = closeQuote + 1;
        skipSpace();
        // Spaces or tabs after the last value are accepted because skipSpace runs first.
        if (at == line.size()) {
            return pairs;
        }
        if (line[at] != ',') {
            fault = "expected a comma at column " + std::to_string(at);
            return std::nullopt;
        }
        ++at;
    }
}

// Drops the attribute part, so ATTRS{idVendor} becomes ATTRS and the key sets below list each key
// once.
std::string BaseKey(const std::string& key) { return key.substr(0, key.find('{')); }

// Keys allowed with a match operator; TAG and ENV are also in AssignKeys, because they can both
// test and set.
const std::set<std::string> MatchKeys = {"ACTION",  "DEVPATH", "KERNEL", "KERNELS", "SUBSYSTEM", "SUBSYSTEMS", "DRIVER",
                                         "DRIVERS", "ATTR",    "ATTRS",  "ENV",     "TAG",       "TAGS",       "TEST"};
const std::set<std::string> AssignKeys = {"TAG", "ENV", "MODE", "GROUP", "OWNER", "SYMLINK", "RUN", "GOTO", "LABEL"};

// Formats the vendor id as four lowercase, zero-padded hex digits, so a value of 0x0a1b gives
// "0a1b"; the 8-byte buffer holds those digits and the terminator.
std::string ExpectedVendor() {
    char text[8];
    std::snprintf(text, sizeof text, "%04x", static_cast<unsigned>(ControllerVendorId));
    return text;
}

// EXPECT is used rather than ASSERT so that every faulty line is reported in one run; a missing
// file yields no rules, and the vendor test then reports both the hidraw rule and the usb rule as
// absent.
std::vector<std::vector<Assignment>> ReadRules() {
    std::ifstream file(ZQ_UDEV_RULES_FILE);
    EXPECT_TRUE(file.good()) << ZQ_UDEV_RULES_FILE
                             << " is missing: the top CMakeLists.txt must include(cmake/Packaging.cmake)";
    std::vector<std::vector<Assignment>> rules;
    std::string line;
    int number = 0;
    while (std::getline(file, line)) {
        ++number;
        const std::size_t first = line.find_first_not_of(" \t");
        // Blank lines and comment lines, including indented ones, are skipped before any check.
        if (first == std::string::npos || line[first] == '#') {
            continue;
        }
        // A leftover @ means a placeholder in the template was not substituted when the file was
        // configured.
        EXPECT_EQ(line.find('@'), std::string::npos) << "line " << number << " was not configured: " << line;
        // Backslash continuations are refused because ParseRule treats one physical line as a
        // whole rule.
        EXPECT_NE(line.back(), '\\') << "line " << number << " continues";
        std::string fault;
        const std::optional<std::vector<Assignment>> rule = ParseRule(line, fault);
        EXPECT_TRUE(rule.has_value()) << "line " << number << ": " << fault;
        if (!rule) {
            continue;
        }
        for (const Assignment& pair : *rule) {
            // == and != are matches and need a key from MatchKeys; any other operator is an
            // assignment and needs a key from AssignKeys, both looked up without the attribute
            // part.
            const bool match = pair.op == "==" || pair.op == "!=";
            EXPECT_TRUE(match ? MatchKeys.count(BaseKey(pair.key)) == 1 : AssignKeys.count(BaseKey(pair.key)) == 1)
                << "line " << number << ": " << pair.key << pair.op;
        }
        // A line that failed to parse has already been reported and is left out, so the later
        // tests see only parsed rules.
        rules.push_back(*rule);
    }
    return rules;
}

const Assignment* Find(const std::vector<Assignment>& rule, const std::string& key) {
    for (const Assignment& pair : rule) {
        if (pair.key == key) return &pair;
    }
    return nullptr;
}

// udev reads rules files in the lexical order of their names, so the two-digit prefix must sort
// below 73 for the uaccess tag set here to take effect.
TEST(UdevRules, NumberedSoThatUaccessApplies) {
    const std::string name = std::filesystem::path(ZQ_UDEV_RULES_FILE).filename().string();
    ASSERT_GE(name.size(), 3u);
    EXPECT_LT(std::stoi(name.substr(0, 2)), 73);
    EXPECT_EQ(name.substr(name.size() - 6), ".rules");
}

TEST(UdevRules, GrantTheSeatEveryNodeOfOurVendor) {
    const std::vector<std::vector<Assignment>> rules = ReadRules();
    bool hidraw = false;
    bool usb = false;
    for (const std::vector<Assignment>& rule : rules) {
        const Assignment* subsystem = Find(rule, "SUBSYSTEM");
        ASSERT_NE(subsystem, nullptr);
        // A hidraw node must be matched with ATTRS, which also searches its parents, where the USB
        // vendor attribute lives; a usb device node carries idVendor itself, so ATTR is used.
        const Assignment* vendor = Find(rule, subsystem->value == "hidraw" ? "ATTRS{idVendor}" : "ATTR{idVendor}");
        ASSERT_NE(vendor, nullptr) << "rule for " << subsystem->value << " does not match the vendor";
        EXPECT_EQ(vendor->op, "==");
        EXPECT_EQ(vendor->value, ExpectedVendor());
        // Every product: the running firmware and the bootloader alike.
        EXPECT_EQ(Find(rule, "ATTRS{idProduct}"), nullptr);
        EXPECT_EQ(Find(rule, "ATTR{idProduct}"), nullptr);
        // The tag must be appended with +=, because = would replace tags that other rules set.
        const Assignment* tag = Find(rule, "TAG");
        ASSERT_NE(tag, nullptr);
        EXPECT_EQ(tag->op, "+=");
        EXPECT_EQ(tag->value, "uaccess");
        if (subsystem->value == "hidraw") {
            hidraw = true;
        } else if (subsystem->value == "usb") {
            // Limits the usb rule to the device node itself, not its interfaces.
            const Assignment* devtype = Find(rule, "ENV{DEVTYPE}");
            ASSERT_NE(devtype, nullptr);
            EXPECT_EQ(devtype->value, "usb_device");
            usb = true;
        }
    }
    EXPECT_TRUE(hidraw);
    EXPECT_TRUE(usb);
}

// The checker itself must refuse what udev refuses.
TEST(UdevRules, CheckerRefusesMalformedLines) {
    const std::string bad[] = {
        R"(SUBSYSTEM=="hidraw" TAG+="uaccess")",        // missing comma
        R"(SUBSYSTEM==hidraw, TAG+="uaccess")",         // unquoted value
        R"(SUBSYSTEM=="hidraw", TAG+="uaccess)",        // unterminated value
        R"(SUBSYSTEM=="hidraw", ATTRS{idVendor=="1")",  // unclosed attribute
        R"(SUBSYSTEM=~"hidraw")",                       // no such operator
    };
    for (const std::string& line : bad) {
        std::string fault;
        EXPECT_FALSE(ParseRule(line, fault).has_value()) << line;
    }
    std::string fault;
    EXPECT_TRUE(ParseRule(R"(SUBSYSTEM=="usb", ENV{DEVTYPE}=="usb_device", TAG+="uaccess")", fault).has_value())
        << fault;
}

}  // namespace
