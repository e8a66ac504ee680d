#pragma once
// The rules that decide what an update does with one controller, apart from
// the commands that carry it out: the update's pass acts on them, and a check
// reports them without sending anything that writes.

#include "controller/ZQ_Controller.h"
#include "payload/PayloadImage.h"
#include "update/RunRecord.h"

#include <cstdint>
#include <string>

struct UpdateOptions;

// Found only under the bootloader's product, yet not in its bootloader: the
// search was misled, and the cycle stops.
bool FallbackMisled(const ZQ_Controller& record, bool bootloaderFallback, std::uint16_t searchProductId,
                    const PayloadImage& payload);
// In its bootloader while the payload is for any product (or the bootloader's)
// and the run isn't forced; `journalHolds` (an earlier run's unfinished update
// of it) lets it be updated all the same.
bool HeldInBootloader(const ZQ_Controller& record, const PayloadImage& payload, bool force, bool journalHolds);
// The kind check is on and the controller is of the other kind.
bool KindDiffers(const ZQ_Controller& record, const UpdateOptions& options);
// Taken without asking: forced, another product, the bootloader fallback, an
// older version, or a silent run.
bool TakenWithoutAsking(std::uint16_t version, const PayloadImage& payload, const UpdateOptions& options,
                        bool bootloaderFallback);
// Written through its bootloader rather than in place.
bool WrittenThroughBootloader(const ZQ_Controller& record, const PayloadImage& payload);
// More pages than the controller's Set Page can name.
bool ImageTooLarge(const ZQ_Controller& controller, const PayloadImage& payload, std::uint32_t pageSize);

// The plan for a controller that answered Get ID with `pageSize` and
// `version` (its entry `record` of the search).
UpdatePlan PlanUpdate(const ZQ_Controller& record, std::uint16_t version, std::uint32_t pageSize,
                      const PayloadImage& payload, const UpdateOptions& options, bool bootloaderFallback,
                      std::uint16_t searchProductId, bool journalHolds);

// Why `plan` was reached, in words.
std::string PlanReason(UpdatePlan plan, const ZQ_Controller& record, std::uint32_t pageSize,
                       const PayloadImage& payload, const UpdateOptions& options, bool bootloaderFallback);
