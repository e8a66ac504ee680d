// The command line: tokens, switches and the payload file name. The input is
// the command line's text.

#include "harness/Check.h"

#include "base/CommandLine.h"

#include <cstdint>
#include <functional>
#include <string_view>

namespace {

constexpr RunFlags KnownFlags = RunFlag::PayloadFile | RunFlag::AutoDetect | RunFlag::Force | RunFlag::Silent |
                                RunFlag::ShowPayloadInfo | RunFlag::ShowStatusCodes | RunFlag::ShowVersion |
                                RunFlag::ShowHelp | RunFlag::DiscardSettings;

// True when part lies wholly inside whole's storage; std::less_equal gives a total order even on
// unrelated pointers, where the built-in <= does not.
bool Inside(std::string_view part, std::string_view whole) {
    const std::less_equal<const char*> notAfter;
    return notAfter(whole.data(), part.data()) && notAfter(part.data() + part.size(), whole.data() + whole.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The line ends at the first NUL or newline (the length 2 keeps the NUL in the set); with
    // neither, find_first_of gives npos and substr keeps all of the text.
    const std::string_view line = text.substr(0, text.find_first_of(std::string_view("\0\n", 2)));

    // Tokens are the non-empty runs between spaces of the text before its end.
    std::size_t characters = 0;
    for (const std::string_view token : TokenizeCommandLine(text)) {
        ZQ_FUZZ_CHECK(!token.empty() && Inside(token, line));
        ZQ_FUZZ_CHECK(token.find(' ') == std::string_view::npos);
        ZQ_FUZZ_CHECK(token.data() == line.data() || token.data()[-1] == ' ');
        characters += token.size();
    }
    std::size_t nonSpaces = 0;
    for (const char c : line) nonSpaces += c != ' ';
    // Tokens hold no spaces, so equal counts mean each non-space character falls in exactly one
    // token: "a  bc" gives "a" and "bc", 3 characters against 3 non-spaces.
    ZQ_FUZZ_CHECK(characters == nonSpaces);

    const CommandLine parsed = ParseCommandLine(text);
    ZQ_FUZZ_CHECK((parsed.flags & ~KnownFlags) == 0);
    // A file name only comes with the PayloadFile flag; the length 3 below puts NUL among the
    // forbidden characters.
    if (parsed.fileName) {
        const std::string& name = *parsed.fileName;
        ZQ_FUZZ_CHECK(parsed.flags & RunFlag::PayloadFile);
        ZQ_FUZZ_CHECK(!name.empty() && name.size() <= MaxFileNameLength && name.front() != '/');
        ZQ_FUZZ_CHECK(name.find_first_of(std::string_view(" \n\0", 3)) == std::string::npos);
        ZQ_FUZZ_CHECK(line.find(name) != std::string_view::npos);
    }
    return 0;
}
