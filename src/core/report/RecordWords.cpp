/*
 * Turns record values into the fixed words both renderers share: hex numbers padded to a set
 * width, and names or phrases for modes, plans and consents. Each switch covers every enumerator.
 * The return after it catches a value outside the enum and falls back to "update", "unknown" or
 * "not-asked".
 */
#include "report/RecordWords.h"

#include <cstdio>

std::string HexWord(std::uint16_t value) {
    // Eight bytes hold "0x", four digits and the terminator, and a 16-bit value never needs more
    // than four: 0x53F prints as 0x053F.
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

std::string HexCode(ResultCode code) {
    // Twelve bytes hold "0x", eight digits and the terminator.
    char text[12];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(ToValue(code)));
    return text;
}

std::string_view ModeName(RunMode mode) {
    switch (mode) {
        case RunMode::Update: return "update";
        case RunMode::List: return "list";
        case RunMode::Check: return "check";
    }
    return "update";
}

std::string_view PlanName(UpdatePlan plan) {
    switch (plan) {
        // None is named "unknown", the same word PlanAction uses for it.
        case UpdatePlan::None: return "unknown";
        case UpdatePlan::Ask: return "ask";
        case UpdatePlan::InPlace: return "in-place";
        case UpdatePlan::ThroughBootloader: return "bootloader";
        case UpdatePlan::RefuseInBootloader: return "refuse-in-bootloader";
        case UpdatePlan::RefuseKindMismatch: return "refuse-kind-mismatch";
        case UpdatePlan::RefuseTooLarge: return "refuse-too-large";
        case UpdatePlan::RefuseNotInBootloader: return "refuse-not-in-bootloader";
    }
    return "unknown";
}

std::string_view PlanAction(UpdatePlan plan) {
    switch (plan) {
        case UpdatePlan::None: return "unknown";
        case UpdatePlan::Ask: return "ask";
        case UpdatePlan::InPlace: return "update in place";
        case UpdatePlan::ThroughBootloader: return "update through the bootloader";
        // The four refusals share one action word; PlanName keeps them apart.
        case UpdatePlan::RefuseInBootloader:
        case UpdatePlan::RefuseKindMismatch:
        case UpdatePlan::RefuseTooLarge:
        case UpdatePlan::RefuseNotInBootloader: return "refuse";
    }
    return "unknown";
}

std::string_view ConsentName(Consent consent) {
    switch (consent) {
        case Consent::NotAsked: return "not-asked";
        case Consent::Automatic: return "automatic";
        case Consent::Forced: return "forced";
        case Consent::Asked: return "asked";
        case Consent::Declined: return "declined";
    }
    return "not-asked";
}
