#pragma once
// What a run found and did, controller by controller: filled in as the run
// goes, and read afterwards for the result file, the system journal, the
// listing and the check.

#include "base/CommandLine.h"
#include "base/ResultCode.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A controller as the search found it.
struct ControllerIdentity {
    std::string route;     // "driver" (the touch driver's channel) or "hid"
    std::string address;   // driver number or interface path
    std::string portPath;  // where it is plugged in; "" when the channel cannot tell
    std::uint16_t productId = 0;
    std::optional<std::uint16_t> firmwareVersion;  // none until it answered Get ID
    bool inBootloader = false;
};

// What an update does, or would do, with one controller.
enum class UpdatePlan {
    None,                   // not known: the controller did not answer
    Ask,                    // equal or newer firmware: the user is asked (a silent run takes it)
    InPlace,                // written while it runs
    ThroughBootloader,      // written after a restart into its bootloader
    RefuseInBootloader,     // in its bootloader, and the run isn't forced
    RefuseKindMismatch,     // the payload is for the other controller kind
    RefuseTooLarge,         // the image has more pages than the controller can name
    RefuseNotInBootloader,  // found only under the bootloader's product, yet not in it
};

// How the decision to update was reached.
enum class Consent {
    NotAsked,   // the run did not get as far as deciding
    Automatic,  // an older version, another product, a silent run, or the bootloader fallback
    Forced,     // the run was forced
    Asked,      // the user was asked and said yes
    Declined,   // the user was asked and said no
};

struct ControllerRecord {
    ControllerIdentity before;
    // As found again after the update; none when it wasn't read back.
    std::optional<std::uint16_t> productAfter;
    std::optional<std::uint16_t> versionAfter;
    UpdatePlan plan = UpdatePlan::None;
    std::string reason;  // why this plan, in words (a check says it)
    Consent consent = Consent::NotAsked;
    bool written = false;           // any page of the image was sent
    bool settingsRestored = false;  // saved settings written back and read back the same
    ResultCode result = ResultCode::Success;
    std::uint64_t milliseconds = 0;
    // The cycle that handled it, from 1, in a run that cycles again when
    // controllers arrive (auto-detect); 0 in any other run.
    std::uint32_t cycle = 0;
};

struct PayloadRecord {
    std::string source;  // "embedded", or the payload file's name
    std::uint16_t sourceProductId = 0;
    std::uint16_t targetProductId = 0;
    std::uint16_t version = 0;
    std::uint32_t size = 0;
    std::string sha256;  // of the image, lower-case hex; "" when it could not be computed
};

struct RunRecord {
    RunMode mode = RunMode::Update;
    std::string programVersion;
    std::optional<PayloadRecord> payload;  // none when no payload was loaded
    std::vector<ControllerRecord> controllers;
    ResultCode result = ResultCode::Success;
    int exitStatus = 0;
};
