/*
 * Checks ParseCommandLine against a table of command texts, each paired with the run flags and
 * file name it must yield. It then checks which switches pick the run mode, and that
 * TokenizeCommandLine splits only at spaces. The rows spell out the parsing rules: a slash token
 * is a switch named by its second character, a file switch captures the next bare token, and a
 * name of 260 or more characters is refused.
 */
#include "base/CommandLine.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <string>
#include <vector>

namespace {

// Boundary names: 259 characters is the longest name accepted, and 260 the shortest refused.
const std::string name259(259, 'n');
const std::string name260(260, 'n');

// One row: the label SCOPED_TRACE shows on failure, the input, the exact flag set and the expected
// file name, or none.
struct ParseCase {
    const char* label;
    std::string text;
    RunFlags flags;
    std::optional<std::string> fileName;
};

using namespace RunFlag;

// Held in a function-local static, so the table is built on the first call and shared by later
// calls.
const std::vector<ParseCase>& ParseCases() {
    static const std::vector<ParseCase> cases = {
        {"empty", "", 0, std::nullopt},
        {"only spaces", "    ", 0, std::nullopt},
        {"upper S", "/S", Silent, std::nullopt},
        {"lower s", "/s", Silent, std::nullopt},
        {"only the second character names the switch", "/silent", Silent, std::nullopt},
        {"dash is a bare token", "-s", 0, std::nullopt},
        {"help by ?", "/?", ShowHelp, std::nullopt},
        {"help by H", "/H", ShowHelp, std::nullopt},
        {"status codes by m and X", "/m /X", ShowStatusCodes, std::nullopt},
        {"version and payload info", "/v /P", ShowVersion | ShowPayloadInfo, std::nullopt},
        {"force takes a file name", "/i a.bin", Force | PayloadFile, "a.bin"},
        {"file switch last", "/f", PayloadFile, std::nullopt},
        {"only the first bare token is the name", "/f a.bin b.bin", PayloadFile, "a.bin"},
        {"a later name replaces an earlier one", "/f a.bin /f b.bin", PayloadFile, "b.bin"},
        {"a switch cancels the capture", "/f /s a.bin", PayloadFile | Silent, std::nullopt},
        {"bare token before any file switch", "a.bin /f", PayloadFile, std::nullopt},
        {"auto-detect also discards settings", "/a", AutoDetect | DiscardSettings, std::nullopt},
        {"discard settings alone", "/B", DiscardSettings, std::nullopt},
        {"/fx acts as /f", "/fx a.bin", PayloadFile, "a.bin"},
        {"slash alone is ignored", "/ a.bin", 0, std::nullopt},
        {"slash alone cancels a pending capture", "/f / a.bin", PayloadFile, std::nullopt},
        {"unknown switch is ignored", "/z /q", 0, std::nullopt},
        {"several spaces between tokens", "  /s    /f   x.bin  ", Silent | PayloadFile, "x.bin"},
        {"tab belongs to the token", "/f\ta.bin", PayloadFile, std::nullopt},
        {"tab inside a name is kept", "/f a\tb.bin", PayloadFile, "a\tb.bin"},
        {"quotes are kept", "/f \"my file.bin\"", PayloadFile, "\"my"},
        {"a name with a space loses its second half", "/f my file.bin", PayloadFile, "my"},
        {"text ends at a line feed", "/s\n/f a.bin", Silent, std::nullopt},
        {"text ends at a NUL", std::string("/f a.bin\0/s", 11), PayloadFile, "a.bin"},
        {"an absolute path reads as a switch", "/f /tmp/a.bin", PayloadFile, std::nullopt},
        {"259-character name is taken", "/f " + name259, PayloadFile, name259},
        {"260-character name is refused", "/f " + name260, PayloadFile, std::nullopt},
        {"refused name drops the earlier one", "/f a.bin /f " + name260, PayloadFile, std::nullopt},
        {"refused name ends the capture", "/f " + name260 + " b.bin", PayloadFile, std::nullopt},
        {"a valid name after a refused one is taken", "/f " + name260 + " /f b.bin", PayloadFile, "b.bin"},
        {"everything at once", "/i fw.bin /s /a /? /v /m /p",
         Force | PayloadFile | Silent | AutoDetect | DiscardSettings | ShowHelp | ShowVersion | ShowStatusCodes |
             ShowPayloadInfo,
         "fw.bin"},
    };
    return cases;
}

// Each row is checked in full; the flags must match exactly, so an extra flag fails just as a
// missing one does.
TEST(CommandLine, ParsesFlagsAndFileName) {
    for (const auto& c : ParseCases()) {
        SCOPED_TRACE(c.label);
        const CommandLine parsed = ParseCommandLine(c.text);
        EXPECT_EQ(parsed.flags, c.flags);
        EXPECT_EQ(parsed.fileName, c.fileName);
    }
}

// /l and /c, in either case and with any tail, choose List or Check, and Check wins when both
// appear. The flag check allows only Silent and PayloadFile, so these switches set no other run
// flag.
TEST(CommandLine, ListAndCheckSwitchesPickTheMode) {
    const std::pair<const char*, RunMode> cases[] = {
        {"", RunMode::Update},        {"/s /f a.bin", RunMode::Update}, {"/l", RunMode::List},
        {"/List", RunMode::List},     {"/C", RunMode::Check},           {"/l /check", RunMode::Check},
        {"/c a.bin", RunMode::Check}, {"/lx", RunMode::List},
    };
    for (const auto& [text, mode] : cases) {
        SCOPED_TRACE(text);
        const CommandLine parsed = ParseCommandLine(text);
        EXPECT_EQ(parsed.mode, mode);
        EXPECT_EQ(parsed.flags & ~(Silent | PayloadFile), 0u);  // neither sets a run flag
    }
}

// Tab and carriage return stay inside tokens and quotes do not group, so "a b" splits in two;
// nothing after the line feed is returned.
TEST(CommandLine, TokensAreSplitAtSpacesOnly) {
    const auto tokens = TokenizeCommandLine("  /f\t\"a b\"  c\rd \n e");
    const std::vector<std::string_view> expected = {"/f\t\"a", "b\"", "c\rd"};
    EXPECT_EQ(tokens, expected);
}

}  // namespace
