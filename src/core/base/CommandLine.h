#pragma once
// The command line: tokens separated by spaces only, switches named by the
// character after "/", and the payload file name captured after /f or /i.

#include "base/RunFlags.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Longest file name the parser takes (the name buffer holds 259 characters
// plus its terminator). A longer token is refused rather than cut short.
inline constexpr std::size_t MaxFileNameLength = 259;

// What the run does: update the controllers, list them, or say what an
// update would do to each without writing to any ("/l", "/c").
enum class RunMode { Update, List, Check };

struct CommandLine {
    RunFlags flags = 0;
    std::optional<std::string> fileName;
    RunMode mode = RunMode::Update;
    bool json = false;  // a listing or check printed as JSON
};

// The mode a switch token asks for; none for every other switch.
std::optional<RunMode> SwitchMode(std::string_view token);

// Splits the text at spaces. The text ends at the first NUL or line feed;
// tabs, quotes and every other character stay in the tokens.
std::vector<std::string_view> TokenizeCommandLine(std::string_view text);

// The run flags of one switch token ("/s", "/Silent", ...): named by its
// second character, either case; none for "/" alone or an unknown switch.
RunFlags SwitchFlags(std::string_view token);

// The run flags of the command line and the payload file name, if one is given.
CommandLine ParseCommandLine(std::string_view text);
