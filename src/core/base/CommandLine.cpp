/*
 * Turns command-line text into run flags, a run mode and an optional payload file name.
 * TokenizeCommandLine splits the text, and ParseCommandLine walks the tokens. For each switch it
 * ORs in SwitchFlags and takes any mode from SwitchMode. A file switch arms a capture that only
 * the next plain token can satisfy.
 */
#include "base/CommandLine.h"

namespace {

struct SwitchBits {
    char name;
    RunFlags bits;
};

// Upper-case letters are folded to lower case before the lookup.
constexpr SwitchBits switches[] = {
    {'?', RunFlag::ShowHelp},
    {'h', RunFlag::ShowHelp},
    {'a', RunFlag::AutoDetect | RunFlag::DiscardSettings},
    {'b', RunFlag::DiscardSettings},
    {'f', RunFlag::PayloadFile},
    {'i', RunFlag::Force | RunFlag::PayloadFile},
    {'m', RunFlag::ShowStatusCodes},
    {'x', RunFlag::ShowStatusCodes},
    {'p', RunFlag::ShowPayloadInfo},
    {'s', RunFlag::Silent},
    {'v', RunFlag::ShowVersion},
};

// Only ASCII 'A' to 'Z' are folded; every other byte is compared as it stands.
char FoldCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

RunFlags SwitchFlags(std::string_view token) {
    // Only the second character is looked at, so "/silent", "/S" and "/sx" all give Silent.
    if (token.size() < 2) return 0;  // "/" alone
    const char name = FoldCase(token[1]);
    for (const auto& entry : switches) {
        if (entry.name == name) return entry.bits;
    }
    return 0;
}

std::optional<RunMode> SwitchMode(std::string_view token) {
    if (token.size() < 2) return std::nullopt;
    switch (FoldCase(token[1])) {
        case 'l': return RunMode::List;
        case 'c': return RunMode::Check;
        default: return std::nullopt;
    }
}

std::vector<std::string_view> TokenizeCommandLine(std::string_view text) {
    // The two-character view includes the NUL itself; a plain literal would stop before it.
    const auto end = text.find_first_of(std::string_view("\0\n", 2));
    if (end != std::string_view::npos) text = text.substr(0, end);

    std::vector<std::string_view> tokens;
    std::size_t pos = 0;
    while (pos < text.size()) {
        if (text[pos] == ' ') {
            ++pos;
            continue;
        }
        // Runs of spaces are skipped one at a time above, so no token is ever empty;
        // ParseCommandLine relies on this when it reads token.front(). Example: "/f  a.bin" gives
        // "/f" and "a.bin".
        const auto stop = text.find(' ', pos);
        const auto length = (stop == std::string_view::npos ? text.size() : stop) - pos;
        tokens.push_back(text.substr(pos, length));
        pos += length;
    }
    return tokens;
}

CommandLine ParseCommandLine(std::string_view text) {
    CommandLine result;
    bool capturePending = false;
    for (const auto token : TokenizeCommandLine(text)) {
        // A later switch cancels any capture still armed. With "/f /s a.bin", the name is not
        // taken.
        if (token.front() == '/') {
            capturePending = false;
            const RunFlags bits = SwitchFlags(token);
            result.flags |= bits;
            // Set after the reset above, so "/f /i name" still captures through /i.
            if (bits & RunFlag::PayloadFile) capturePending = true;
            if (const std::optional<RunMode> mode = SwitchMode(token)) result.mode = *mode;
            continue;
        }
        // Plain tokens that follow no file switch are ignored. Only the first plain token after /f
        // or /i is taken.
        if (!capturePending || !(result.flags & RunFlag::PayloadFile)) continue;
        capturePending = false;
        if (token.size() > MaxFileNameLength) {
            // A shortened name would name a different file: take none at all,
            // and drop an earlier name too, since this one was meant to replace it.
            result.fileName.reset();
            continue;
        }
        // A later /f with a name of allowed length replaces an earlier name.
        result.fileName = std::string(token);
    }
    return result;
}
