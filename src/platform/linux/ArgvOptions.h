#pragma once
// The Linux program's arguments, word by word as the shell hands them over:
// GNU-style options (getopt_long) beside the slash switches, both mapped to
// the same run flags.
//
// Each word is a GNU option (it starts with "-"), a slash switch (it starts
// with "/", read as the Windows program reads it), or a plain word. A plain
// word after /f, /i, -i or --force is the payload file name; so is a word
// starting with "/" there when it names an existing file or holds a second
// "/" (an absolute path such as /home/me/fw.bin). "--" ends the options: the
// words after it are plain words.

#include "base/CommandLine.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

struct ArgvOptions {
    enum class Outcome {
        Run,    // run with `commandLine`
        Usage,  // --help: print UsageText(), exit status 0
        Error,  // print `error` on standard error, exit status 2
    };
    Outcome outcome = Outcome::Run;
    CommandLine commandLine;
    std::optional<std::string> resultFile;  // --result FILE
    std::string error;                      // the lines to print, each ending in a line feed
};

// Whether a path names an existing file.
using FileExists = std::function<bool(const std::string& path)>;

// `arguments` excludes the program name. `fileExists` decides whether a word
// starting with "/" after /f or /i is a file name rather than a switch.
ArgvOptions ParseArguments(const std::vector<std::string>& arguments, const FileExists& fileExists);

// The usage text --help prints.
const char* UsageText();

// The exit status of a command-line error.
inline constexpr int UsageErrorStatus = 2;
