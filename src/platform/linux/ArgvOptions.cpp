/*
 * Turns the Linux program's words into a CommandLine. getopt_long walks the words, and each known
 * option is mapped by SlashSwitchOf to its slash switch and fed to Collector, so it sets the same
 * flags and mode that the slash switch sets. Plain words reach Collector::Word in order. The
 * collector carries one piece of state from word to word: a switch that awaits a payload file and
 * came without one makes the next plain word the file name, and also a slash word that looks like
 * a path. --help, --json and --result are kept outside the collector, and the first refused word
 * ends the scan with an error.
 */
#include "linux/ArgvOptions.h"

#include <getopt.h>

#include <climits>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace {

// argv[0] for getopt_long, and the name the error lines and the help hint print.
constexpr const char* ProgramName = "zq_uefi_capsule";

// A file name up to the system's limit (PATH_MAX counts the terminator).
constexpr std::size_t MaxPathLength = PATH_MAX - 1;

// Long options without a short form return these.
enum : int { StatusCodesOption = 0x100, JsonOption, ResultOption };

// "-" returns plain words in order (code 1), ":" reports a missing argument as ':'.
constexpr const char* ShortOptions = "-:f:i::sabpVhlc";

// getopt_long accepts any unambiguous prefix of these names, and RefusedWord counts prefixes
// against this same table. --force takes a file in the same word only, as --force=FILE; with
// "--force FILE" the FILE comes back as a plain word and the collector takes it as the awaited
// name.
const option LongOptions[] = {
    {"file", required_argument, nullptr, 'f'},
    {"force", optional_argument, nullptr, 'i'},
    {"silent", no_argument, nullptr, 's'},
    {"auto", no_argument, nullptr, 'a'},
    {"discard-settings", no_argument, nullptr, 'b'},
    {"payload-info", no_argument, nullptr, 'p'},
    {"version", no_argument, nullptr, 'V'},
    {"status-codes", no_argument, nullptr, StatusCodesOption},
    {"list", no_argument, nullptr, 'l'},
    {"check", no_argument, nullptr, 'c'},
    {"json", no_argument, nullptr, JsonOption},
    {"result", required_argument, nullptr, ResultOption},
    {"help", no_argument, nullptr, 'h'},
    {nullptr, 0, nullptr, 0},
};

// The slash switch each option stands for, so that both give the same flags.
const char* SlashSwitchOf(int option) {
    // Codes dealt with before the call to Switch (plain words, 'h', --json, --result) never reach
    // this switch; 'V' maps to the lower-case "/v".
    switch (option) {
        case 'f': return "/f";
        case 'i': return "/i";
        case 's': return "/s";
        case 'a': return "/a";
        case 'b': return "/b";
        case 'p': return "/p";
        case 'V': return "/v";
        case StatusCodesOption: return "/m";
        case 'l': return "/l";
        case 'c': return "/c";
        default: return "/";
    }
}

// With ErrorLine the error text is "zq_uefi_capsule: TEXT", a line feed, then this hint, so every
// line ends in a line feed as ArgvOptions::error asks.
std::string TryHelp() { return std::string("Try '") + ProgramName + " --help' for more information.\n"; }

std::string ErrorLine(const std::string& text) { return std::string(ProgramName) + ": " + text + "\n" + TryHelp(); }

// The message for a word getopt refused.
std::string RefusedWord(std::string_view word, int optionCode, bool missingArgument) {
    // For "--forc=x" the name is "forc": the text after the dashes up to any '='.
    if (word.substr(0, 2) == "--") {
        const std::string_view name =
            word.substr(2, word.find('=') == std::string_view::npos ? std::string_view::npos : word.find('=') - 2);
        if (missingArgument) return "option '--" + std::string(name) + "' requires an argument";
        // A nonzero code on a refused long word means getopt matched the option but it takes no
        // argument, as with --silent=x.
        if (optionCode != 0) return "option '--" + std::string(name) + "' doesn't allow an argument";
        int matches = 0;
        for (const option* o = LongOptions; o->name != nullptr; ++o) {
            // For "--s" both "silent" and "status-codes" match, so the word is reported as
            // ambiguous rather than unknown.
            if (std::string_view(o->name).substr(0, name.size()) == name) ++matches;
        }
        if (matches > 1) return "option '" + std::string(word) + "' is ambiguous";
        return "unrecognized option '" + std::string(word) + "'";
    }
    // For a short option optopt holds the refused character: "-x" gives "invalid option -- 'x'",
    // and a final "-f" gives "option requires an argument -- 'f'".
    const char c = static_cast<char>(optionCode);
    if (missingArgument) return std::string("option requires an argument -- '") + c + "'";
    return std::string("invalid option -- '") + c + "'";
}

class Collector {
public:
    // Only a reference to fileExists is kept; the caller's function must outlive the collector, as
    // it does within ParseArguments.
    explicit Collector(const FileExists& fileExists) : fileExists_(fileExists) {}

    // An option or slash switch; `file` is its argument, if it has one.
    void Switch(std::string_view slashSwitch, const char* file) {
        // Flags accumulate over all switches, and the last switch that names a mode sets it.
        const RunFlags bits = SwitchFlags(slashSwitch);
        result_.flags |= bits;
        if (const std::optional<RunMode> mode = SwitchMode(slashSwitch)) result_.mode = *mode;
        // Any switch first cancels a pending capture; a new one starts only for a switch whose
        // flags include PayloadFile and that came without a file.
        capturePending_ = false;
        if (file != nullptr) {
            TakeName(file);
        } else if (bits & RunFlag::PayloadFile) {
            capturePending_ = true;
        }
    }

    void Word(const std::string& word, bool optionsEnded) {
        // After "--" a word starting with '/' is never a switch.
        const bool slash = !optionsEnded && !word.empty() && word.front() == '/';
        // While a file is awaited, a slash word that is a path is the file: after /f,
        // "/home/me/fw.bin" is the name, and "/s" is a switch unless a file of that name exists.
        if (slash && !(capturePending_ && IsPath(word))) {
            Switch(word, nullptr);
            return;
        }
        // Plain words with no file awaited are dropped without an error.
        if (!capturePending_) return;  // a stray word
        capturePending_ = false;
        TakeName(word);
    }

    const CommandLine& Result() const { return result_; }

private:
    bool IsPath(const std::string& word) const {
        // The search starts at 1 to skip the leading slash, so a word like "/a" is a path only
        // when fileExists says such a file exists.
        return word.find('/', 1) != std::string::npos || (fileExists_ && fileExists_(word));
    }

    void TakeName(const std::string& name) {
        // As on Windows: a name too long to open names no file, and it drops
        // an earlier name too, since it was meant to replace it.
        if (name.size() > MaxPathLength) {
            result_.fileName.reset();
            return;
        }
        result_.fileName = name;
    }

    const FileExists& fileExists_;
    CommandLine result_;
    // Set by a switch that awaits a payload file; cleared by the next switch or when a name is
    // taken.
    bool capturePending_ = false;
};

}  // namespace

// getopt_long is run over copies of the words, so the caller's strings are never changed; the
// pointers in argv are taken after the last insert into words, and words lives for the whole call.
ArgvOptions ParseArguments(const std::vector<std::string>& arguments, const FileExists& fileExists) {
    // getopt_long works on a writable argv with the program name first.
    std::vector<std::string> words;
    words.reserve(arguments.size() + 1);
    words.emplace_back(ProgramName);
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const int argc = static_cast<int>(words.size());

    ArgvOptions parsed;
    Collector collector(fileExists);
    bool json = false;
    // This also lets ParseArguments be called more than once in one process, each time reading
    // ShortOptions' leading '-' again.
    optind = 0;  // a full restart of getopt's scan
    opterr = 0;  // its messages are ours to write
    for (;;) {
        const int code = getopt_long(argc, argv.data(), ShortOptions, LongOptions, nullptr);
        if (code == -1) break;
        if (code == '?' || code == ':') {
            // A refused long option has been passed over; a short one is named by optopt.
            const int refused = optind > 1 ? optind - 1 : 1;
            parsed.outcome = ArgvOptions::Outcome::Error;
            parsed.error = ErrorLine(RefusedWord(argv[refused], optopt, code == ':'));
            return parsed;
        }
        // --help does not stop the scan: the flags are still collected, and a later refused word
        // still ends in Error.
        if (code == 'h') {
            parsed.outcome = ArgvOptions::Outcome::Usage;
            continue;
        }
        // Code 1 is a plain word met before "--"; the leading '-' in ShortOptions makes getopt
        // hand these back in order instead of moving them to the end.
        if (code == 1) {
            collector.Word(optarg, false);
            continue;
        }
        if (code == JsonOption) {
            json = true;
            continue;
        }
        if (code == ResultOption) {
            parsed.resultFile = optarg;
            continue;
        }
        // Every other option takes the same Switch path as its slash form, with optarg as its file
        // when it had one in the same word.
        collector.Switch(SlashSwitchOf(code), optarg);
    }
    // getopt stops at "--" with optind past it; the words left are read with options ended, so
    // none of them is a switch.
    for (int i = optind; i < argc; ++i) collector.Word(argv[static_cast<std::size_t>(i)], true);
    parsed.commandLine = collector.Result();
    // --json with an update run is refused only while the outcome is Run, so "--help --json" still
    // shows the usage.
    if (json && parsed.commandLine.mode == RunMode::Update && parsed.outcome == ArgvOptions::Outcome::Run) {
        parsed.outcome = ArgvOptions::Outcome::Error;
        parsed.error = ErrorLine("option '--json' goes with --list or --check");
        return parsed;
    }
    parsed.commandLine.json = json;
    return parsed;
}

const char* UsageText() {
    return "Usage: zq_uefi_capsule [OPTION]...\n"
           "Update the firmware of the touch-screen controllers on USB.\n"
           "\n"
           "  -f, --file FILE          use the payload in FILE\n"
           "  -i, --force [FILE]       ignore product id and revision (forced download);\n"
           "                           use the payload in FILE when one is given\n"
           "  -s, --silent             silent mode: no user interface, revision ignored\n"
           "  -a, --auto               detect hot-plugged controllers (ignored in silent mode)\n"
           "  -b, --discard-settings   do not carry the controller settings over\n"
           "  -p, --payload-info       show the payload information\n"
           "  -V, --version            show the software version\n"
           "      --status-codes       show the exit status codes\n"
           "  -l, --list               list the controllers found, change nothing\n"
           "  -c, --check              say what an update would do to each controller,\n"
           "                           change nothing\n"
           "      --json               print the list or the check as JSON\n"
           "      --result FILE        write the run's result to FILE as JSON\n"
           "                           (also: environment variable ZQ_RESULT)\n"
           "  -h, --help               show this help and exit\n"
           "  --                       end of the options\n"
           "\n"
           "The switches /f /i /s /a /b /p /v /m /x /l /c /? /h are taken as well (/? shows\n"
           "their help). A file name may be absolute: after /f, /i, -i or --force a\n"
           "word starting with '/' is the file name when it names an existing file or\n"
           "holds a second '/', and a switch otherwise.\n"
           "\n"
           "Exit status: 0 when the run succeeds, 2 for a command-line error;\n"
           "--status-codes lists the others.\n";
}
