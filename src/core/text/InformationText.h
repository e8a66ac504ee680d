#pragma once
// Fixed texts of the information output and of the start-up sequence.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr std::string_view HelpText =
    "Proper command line format is:\n\n"
    "/f Filename\tUse payload file\n"
    "/? /h\t\tShow this help text\n"
    "/i\t\tIgnore ProductId / Revision\n"
    "\t\t\t(forced download)\n"
    "/p\t\tShow Payload Information\n"
    "/s\t\tSilent Mode\n"
    "\t\t\t(no user interface, revision ignored)\n"
    "/v\t\tShow Software Version\n"
    "/m /x\t\tShow Exit Status Message Codes\n"
    "/a\t\tAuto Detect Hot Plugged Controllers\n"
    "\t\t\t(ignored in silent mode)\n\n";

// Captions of the information boxes of an interactive run.
inline constexpr std::string_view HelpCaption = "Ombrix ZORuruvo Help";
inline constexpr std::string_view VersionCaption = "Ombrix ZORuruvo Version";
inline constexpr std::string_view StatusCodesCaption = "Ombrix ZORuruvo Exit Messages";
inline constexpr std::string_view PayloadInfoCaption = "Ombrix ZORuruvo Payload Info";

// End of a silent information run (followed by a line end).
inline constexpr std::string_view PressAnyKeyText = "Press any key to exit";
// Silent run without any payload: printed to standard output.
inline constexpr std::string_view NoPayloadLine = "No payload in executable or payload file name specified.\n";

// The payload-information text is built in a buffer of this many bytes.
inline constexpr std::size_t PayloadInfoCapacity = 260;

// "Source Product ID = 0x053f, Target Product ID = 0x053f, Version =  106\n"
std::string PayloadInfoText(std::uint16_t sourceProductId, std::uint16_t targetProductId, std::uint16_t version);
