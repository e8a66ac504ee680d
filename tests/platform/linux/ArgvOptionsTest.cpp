// The Linux program's arguments: GNU-style options and slash switches, word
// by word, mapped to the run flags and the payload file name.

#include "linux/ArgvOptions.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace RunFlag;
using Words = std::vector<std::string>;

// Files that exist for these cases.
const std::set<std::string> existing = {"/fw.bin"};
// Only "/fw.bin" exists. This is what decides whether a word after "/f" that starts with a slash
// is a path or a switch: compare "/fw.bin" with "/sw.bin".
const FileExists fakeFiles = [](const std::string& path) { return existing.count(path) != 0; };

// PATH_MAX counts the terminating null, so PATH_MAX - 1 characters is the longest name kept and
// PATH_MAX characters is refused.
const std::string longestName(PATH_MAX - 1, 'n');
const std::string tooLongName(PATH_MAX, 'n');

// `flags` must match exactly, so a row lists every flag set, including implied ones; `fileName` is
// nullopt when no name is kept.
struct RunCase {
    const char* label;
    Words words;
    RunFlags flags;
    std::optional<std::string> fileName;
};

// Built once on the first call. Note that -a always brings DiscardSettings and -i always brings
// PayloadFile, even with no file given.
const std::vector<RunCase>& RunCases() {
    static const std::vector<RunCase> cases = {
        {"nothing", {}, 0, std::nullopt},
        // Each option and the slash switch it stands for.
        {"-s", {"-s"}, Silent, std::nullopt},
        {"--silent", {"--silent"}, Silent, std::nullopt},
        {"-a", {"-a"}, AutoDetect | DiscardSettings, std::nullopt},
        {"--auto", {"--auto"}, AutoDetect | DiscardSettings, std::nullopt},
        {"-b", {"-b"}, DiscardSettings, std::nullopt},
        {"--discard-settings", {"--discard-settings"}, DiscardSettings, std::nullopt},
        {"-p", {"-p"}, ShowPayloadInfo, std::nullopt},
        {"--payload-info", {"--payload-info"}, ShowPayloadInfo, std::nullopt},
        {"-V", {"-V"}, ShowVersion, std::nullopt},
        {"--version", {"--version"}, ShowVersion, std::nullopt},
        {"--status-codes", {"--status-codes"}, ShowStatusCodes, std::nullopt},
        {"a unique prefix of a long option", {"--sil"}, Silent, std::nullopt},
        {"short options together", {"-sa"}, Silent | AutoDetect | DiscardSettings, std::nullopt},
        // The file name.
        {"-f FILE", {"-f", "fw.bin"}, PayloadFile, "fw.bin"},
        {"-fFILE", {"-ffw.bin"}, PayloadFile, "fw.bin"},
        {"--file FILE", {"--file", "fw.bin"}, PayloadFile, "fw.bin"},
        {"--file=FILE", {"--file=fw.bin"}, PayloadFile, "fw.bin"},
        {"-f takes an absolute path", {"-f", "/abs/fw.bin"}, PayloadFile, "/abs/fw.bin"},
        {"-f takes a word starting with a dash", {"-f", "-s"}, PayloadFile, "-s"},
        {"-i alone", {"-i"}, Force | PayloadFile, std::nullopt},
        {"--force alone", {"--force"}, Force | PayloadFile, std::nullopt},
        {"-i FILE", {"-i", "fw.bin"}, Force | PayloadFile, "fw.bin"},
        {"-iFILE", {"-ifw.bin"}, Force | PayloadFile, "fw.bin"},
        {"--force FILE", {"--force", "fw.bin"}, Force | PayloadFile, "fw.bin"},
        {"--force=FILE", {"--force=fw.bin"}, Force | PayloadFile, "fw.bin"},
        {"-i then an option takes no file", {"-i", "-s", "fw.bin"}, Force | PayloadFile | Silent, std::nullopt},
        {"-i /abs/path", {"-i", "/abs/fw.bin"}, Force | PayloadFile, "/abs/fw.bin"},
        {"--force /abs/path", {"--force", "/abs/fw.bin"}, Force | PayloadFile, "/abs/fw.bin"},
        {"-i then a switch takes no file", {"-i", "/s"}, Force | PayloadFile | Silent, std::nullopt},
        {"a later name replaces an earlier one", {"-f", "a.bin", "--file=b.bin"}, PayloadFile, "b.bin"},
        {"a stray word is ignored", {"fw.bin", "-s"}, Silent, std::nullopt},
        // Words as the shell split them.
        {"a name with a space", {"-f", "my fw.bin"}, PayloadFile, "my fw.bin"},
        {"a name with a space after /f", {"/f", "my fw.bin"}, PayloadFile, "my fw.bin"},
        {"a line feed does not end the arguments", {"x\n", "/s", "/f", "fw.bin"}, Silent | PayloadFile, "fw.bin"},
        {"a line feed inside a name", {"-f", "a\nb.bin"}, PayloadFile, "a\nb.bin"},
        {"a name as long as the system allows", {"-f", longestName}, PayloadFile, longestName},
        {"a longer name is refused", {"-f", tooLongName}, PayloadFile, std::nullopt},
        {"a refused name drops the earlier one", {"-f", "a.bin", "/f", tooLongName}, PayloadFile, std::nullopt},
        // The slash switches, as the Windows program reads them.
        {"/s", {"/S"}, Silent, std::nullopt},
        {"/silent", {"/silent"}, Silent, std::nullopt},
        {"/? /h /m /x /v /p",
         {"/?", "/h", "/m", "/x", "/v", "/p"},
         ShowHelp | ShowStatusCodes | ShowVersion | ShowPayloadInfo,
         std::nullopt},
        {"an unknown slash switch is ignored", {"/z"}, 0, std::nullopt},
        {"/f FILE", {"/f", "fw.bin"}, PayloadFile, "fw.bin"},
        {"/i FILE", {"/i", "fw.bin"}, Force | PayloadFile, "fw.bin"},
        {"/f then a switch takes no file", {"/f", "/s", "fw.bin"}, PayloadFile | Silent, std::nullopt},
        {"/f /abs/path", {"/f", "/abs/fw.bin"}, PayloadFile, "/abs/fw.bin"},
        {"/i /abs/path", {"/i", "/abs/fw.bin"}, Force | PayloadFile, "/abs/fw.bin"},
        {"/f an existing file in /", {"/f", "/fw.bin"}, PayloadFile, "/fw.bin"},
        {"/f a missing file in / is a switch", {"/f", "/sw.bin"}, PayloadFile | Silent, std::nullopt},
        {"a path without /f is a switch", {"/abs/fw.bin"}, AutoDetect | DiscardSettings, std::nullopt},
        // Both kinds together.
        {"mixed",
         {"-s", "/f", "/abs/fw.bin", "--auto"},
         Silent | PayloadFile | AutoDetect | DiscardSettings,
         "/abs/fw.bin"},
        {"slash then dash", {"/s", "-f", "/abs/fw.bin"}, Silent | PayloadFile, "/abs/fw.bin"},
        // "--" ends the options.
        {"-- then an option is a stray word", {"--", "-s"}, 0, std::nullopt},
        {"after -- a switch word is a name", {"/f", "--", "/s"}, PayloadFile, "/s"},
        {"-- then a dash name", {"-s", "-i", "--", "-fw.bin"}, Silent | Force | PayloadFile, "-fw.bin"},
    };
    return cases;
}

TEST(ArgvOptions, MapsWordsToFlagsAndFileName) {
    for (const auto& c : RunCases()) {
        SCOPED_TRACE(c.label);
        const ArgvOptions parsed = ParseArguments(c.words, fakeFiles);
        // Every row must parse as a run; on failure the parser's error text is printed.
        EXPECT_EQ(parsed.outcome, ArgvOptions::Outcome::Run) << parsed.error;
        EXPECT_EQ(parsed.commandLine.flags, c.flags);
        // A refused or never-given name leaves fileName empty, and PayloadFile can be set while
        // the name is nullopt.
        EXPECT_EQ(parsed.commandLine.fileName, c.fileName);
    }
}

TEST(ArgvOptions, ListCheckJsonAndResultFile) {
    struct ModeCase {
        Words words;
        RunMode mode;
        bool json;
        std::optional<std::string> resultFile;
    };
    // -l with -c gives Check; "--result" takes the next word as the result file name, and
    // "--result=" takes the rest of its own word.
    const ModeCase cases[] = {
        {{}, RunMode::Update, false, std::nullopt},
        {{"-l"}, RunMode::List, false, std::nullopt},
        {{"--list", "--json"}, RunMode::List, true, std::nullopt},
        {{"/L"}, RunMode::List, false, std::nullopt},
        {{"-c", "-f", "fw.bin"}, RunMode::Check, false, std::nullopt},
        {{"--json", "/check"}, RunMode::Check, true, std::nullopt},
        {{"-l", "-c"}, RunMode::Check, false, std::nullopt},
        {{"-s", "--result", "/tmp/r.json"}, RunMode::Update, false, "/tmp/r.json"},
        {{"--result=r.json", "-c"}, RunMode::Check, false, "r.json"},
    };
    for (const ModeCase& c : cases) {
        // The first word labels the case; the empty case is labelled "nothing".
        SCOPED_TRACE(c.words.empty() ? "nothing" : c.words.front());
        const ArgvOptions parsed = ParseArguments(c.words, fakeFiles);
        ASSERT_EQ(parsed.outcome, ArgvOptions::Outcome::Run) << parsed.error;
        EXPECT_EQ(parsed.commandLine.mode, c.mode);
        EXPECT_EQ(parsed.commandLine.json, c.json);
        EXPECT_EQ(parsed.resultFile, c.resultFile);
    }
    // JSON is the form of a list or a check; an update has a result file.
    const ArgvOptions json = ParseArguments({"--json", "-s"}, fakeFiles);
    EXPECT_EQ(json.outcome, ArgvOptions::Outcome::Error);
    EXPECT_NE(json.error.find("'--json' goes with --list or --check"), std::string::npos);
    // --result with no following word is an error, not an empty name.
    EXPECT_EQ(ParseArguments({"--result"}, fakeFiles).outcome, ArgvOptions::Outcome::Error);
}

TEST(ArgvOptions, HelpAsksForTheUsageText) {
    // --help anywhere among other words still gives Usage.
    for (const Words& words : {Words{"-h"}, Words{"--help"}, Words{"-s", "--help", "/f", "fw.bin"}}) {
        SCOPED_TRACE(words.front());
        EXPECT_EQ(ParseArguments(words, fakeFiles).outcome, ArgvOptions::Outcome::Usage);
    }
    // The slash forms keep the help box of their own.
    const ArgvOptions slash = ParseArguments({"/?"}, fakeFiles);
    EXPECT_EQ(slash.outcome, ArgvOptions::Outcome::Run);
    EXPECT_EQ(slash.commandLine.flags, ShowHelp);
}

TEST(ArgvOptions, RefusedOptionsNameThemselves) {
    // Every refusal ends with this hint after its own line, and the program name comes first.
    const std::string tryHelp = "Try 'zq_uefi_capsule --help' for more information.\n";
    struct ErrorCase {
        Words words;
        std::string line;
    };
    const ErrorCase cases[] = {
        {{"--frobnicate"}, "unrecognized option '--frobnicate'"},
        {{"-s", "--frobnicate=1", "/f", "fw.bin"}, "unrecognized option '--frobnicate=1'"},
        {{"--s"}, "option '--s' is ambiguous"},
        {{"--file"}, "option '--file' requires an argument"},
        {{"-f"}, "option requires an argument -- 'f'"},
        {{"--silent=yes"}, "option '--silent' doesn't allow an argument"},
        {{"-z"}, "invalid option -- 'z'"},
        {{"-sz"}, "invalid option -- 'z'"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.words.front());
        const ArgvOptions parsed = ParseArguments(c.words, fakeFiles);
        EXPECT_EQ(parsed.outcome, ArgvOptions::Outcome::Error);
        // The whole error text is compared: program name, the line, a line feed, then the hint.
        EXPECT_EQ(parsed.error, "zq_uefi_capsule: " + c.line + "\n" + tryHelp);
    }
}

TEST(ArgvOptions, UsageTextNamesEveryOption) {
    const std::string usage = UsageText();
    // rfind from position 0 returning 0 means the text begins with this prefix.
    EXPECT_EQ(usage.rfind("Usage: zq_uefi_capsule ", 0), 0u);
    for (const char* option : {"-f, --file FILE", "-i, --force [FILE]", "-s, --silent", "-a, --auto",
                               "-b, --discard-settings", "-p, --payload-info", "-V, --version", "--status-codes",
                               "-l, --list", "-c, --check", "--json", "--result FILE", "-h, --help"}) {
        // Each option must appear in the usage text exactly as written in the list above, short
        // and long forms together.
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    }
}

}  // namespace
