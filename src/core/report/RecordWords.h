#pragma once
// The words the run's record is told in, shared by its text and its JSON.

#include "update/RunRecord.h"

#include <cstdint>
#include <string>
#include <string_view>

std::string HexWord(std::uint16_t value);  // "0x053F"
std::string HexCode(ResultCode code);      // "0x800203EC"

std::string_view ModeName(RunMode mode);        // "update", "list", "check"
std::string_view PlanName(UpdatePlan plan);     // "in-place", "bootloader", "ask", "refuse-…", "unknown"
std::string_view PlanAction(UpdatePlan plan);   // "update in place", "update through the bootloader", …
std::string_view ConsentName(Consent consent);  // "automatic", "forced", "asked", "declined", "not-asked"
