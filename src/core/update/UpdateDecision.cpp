/*
 * Decides what an update does with one controller without sending any command. The predicates read
 * only the controller's search entry, the payload and the run's options. PlanUpdate applies them
 * in the same order as the update's pass, so the first rule that matches fixes the plan.
 * PlanReason turns that plan back into words; for a plan that takes the payload, WhyTaken and
 * WhyThere name the first condition that held.
 */
#include "update/UpdateDecision.h"

#include "base/Products.h"
#include "base/RunFlags.h"
#include "update/DeviceLookup.h"
#include "update/Paging.h"
#include "update/UpdateRun.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace {

// Written in place unless the payload asks for the bootloader.
constexpr std::array<std::uint16_t, 4> InPlaceProducts{0x0524, 0x052A, 0x052F, 0x0531};

// True when the controller has a nonzero capability flag or is one of the listed products;
// WhyThere and WrittenThroughBootloader negate it so that every other product goes through its
// bootloader.
bool WrittenInPlaceUnlessAsked(const ZQ_Controller& controller) {
    return controller.capabilityFlag != 0 ||
           std::find(InPlaceProducts.begin(), InPlaceProducts.end(), controller.productId) != InPlaceProducts.end();
}

// Formats a value as "0x" plus four uppercase hex digits, e.g. 1322 gives "0x052A"; the widest
// result, "0xFFFF", needs 7 bytes with its terminator, so 8 is enough.
std::string Hex(std::uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

// Why the controller takes the payload without asking.
std::string WhyTaken(const ZQ_Controller& record, const PayloadImage& payload, const UpdateOptions& options,
                     bool bootloaderFallback) {
    // Checks the conditions in TakenWithoutAsking's order, so the text names the first one that
    // held; the last line is reached only when a silent run is the sole reason left.
    if (options.force) return "the run is forced";
    if (payload.sourceProductId != payload.targetProductId) {
        return "the payload turns product " + Hex(payload.sourceProductId) + " into " + Hex(payload.targetProductId);
    }
    if (bootloaderFallback) return "it was found only under the bootloader's product";
    if (record.firmwareVersion < payload.version) {
        return "firmware " + Hex(record.firmwareVersion) + " is older than the payload's " + Hex(payload.version);
    }
    return "a silent run takes the payload whatever its version";
}

// Why it is written where it is.
std::string WhyThere(const ZQ_Controller& record, const PayloadImage& payload) {
    // Same order as WrittenThroughBootloader: bootloader first, then product, then the payload's
    // flag; the in-place text is reached only when none of them holds.
    if (RunsBootloader(record)) return "it is in its bootloader";
    if (!WrittenInPlaceUnlessAsked(record))
        return "product " + Hex(record.productId) + " is written through its bootloader";
    if ((payload.flags & RunFlag::UseBootloader) != 0) return "the payload asks for the bootloader";
    return "product " + Hex(record.productId) + " is written in place";
}

}  // namespace

bool FallbackMisled(const ZQ_Controller& record, bool bootloaderFallback, std::uint16_t searchProductId,
                    const PayloadImage& payload) {
    // Only meaningful when the search fell back to the bootloader's product; a controller listed
    // there but running firmware is refused unless the search was for the payload's target
    // product.
    return bootloaderFallback && !RunsBootloader(record) && searchProductId != payload.targetProductId;
}

bool HeldInBootloader(const ZQ_Controller& record, const PayloadImage& payload, bool force, bool journalHolds) {
    const bool anySource = payload.sourceProductId == AnyProductId || payload.sourceProductId == BootloaderProductId;
    // With journalHolds true the controller is let through, so an update that an earlier run left
    // unfinished can be completed.
    return !force && anySource && RunsBootloader(record) && !journalHolds;
}

bool KindDiffers(const ZQ_Controller& record, const UpdateOptions& options) {
    // With kindCheck off the kind is ignored whatever kindBit holds.
    return options.kindCheck && static_cast<std::uint32_t>(record.kindBit) != options.payloadKind;
}

bool TakenWithoutAsking(std::uint16_t version, const PayloadImage& payload, const UpdateOptions& options,
                        bool bootloaderFallback) {
    // Any one of these is enough; a false result makes the plan Ask, which leaves the choice to
    // the user.
    return options.force || payload.sourceProductId != payload.targetProductId || bootloaderFallback ||
           version < payload.version || options.silent;
}

bool WrittenThroughBootloader(const ZQ_Controller& record, const PayloadImage& payload) {
    // A controller already in its bootloader has no firmware to commit to.
    return RunsBootloader(record) || !WrittenInPlaceUnlessAsked(record) ||
           (payload.flags & RunFlag::UseBootloader) != 0;
}

bool ImageTooLarge(const ZQ_Controller& controller, const PayloadImage& payload, std::uint32_t pageSize) {
    const std::uint32_t pageLimit = controller.PageLimit();
    // A page limit of 0 means the controller reports no limit, so no image counts as too large.
    return pageLimit != 0 && PageCount(payload.size, pageSize) > pageLimit;
}

UpdatePlan PlanUpdate(const ZQ_Controller& record, std::uint16_t version, std::uint32_t pageSize,
                      const PayloadImage& payload, const UpdateOptions& options, bool bootloaderFallback,
                      std::uint16_t searchProductId, bool journalHolds) {
    // The order matters: the refusals come first, and the size check comes before Ask so the user
    // is never asked about an image that would be refused anyway.
    if (FallbackMisled(record, bootloaderFallback, searchProductId, payload)) return UpdatePlan::RefuseNotInBootloader;
    if (HeldInBootloader(record, payload, options.force, journalHolds)) return UpdatePlan::RefuseInBootloader;
    if (KindDiffers(record, options)) return UpdatePlan::RefuseKindMismatch;
    // Too large is refused whatever the user would answer.
    if (ImageTooLarge(record, payload, pageSize)) return UpdatePlan::RefuseTooLarge;
    if (!TakenWithoutAsking(version, payload, options, bootloaderFallback)) return UpdatePlan::Ask;
    return WrittenThroughBootloader(record, payload) ? UpdatePlan::ThroughBootloader : UpdatePlan::InPlace;
}

std::string PlanReason(UpdatePlan plan, const ZQ_Controller& record, std::uint32_t pageSize,
                       const PayloadImage& payload, const UpdateOptions& options, bool bootloaderFallback) {
    // Each refusal's text matches the result code ExpectedResult gives that plan, e.g. None pairs
    // with GetIdFailed.
    switch (plan) {
        case UpdatePlan::None: return "it did not answer Get ID";
        case UpdatePlan::RefuseNotInBootloader:
            return "it was found only under the bootloader's product, yet it is not in its bootloader";
        case UpdatePlan::RefuseInBootloader:
            return "it is in its bootloader and the run is not forced; the update restarts it once and refuses it "
                   "if it stays there";
        case UpdatePlan::RefuseKindMismatch: return "the payload is for the other controller kind";
        case UpdatePlan::RefuseTooLarge:
            // Reports the page count, the page size and the limit, so a reader can see by how many
            // pages the image exceeds what Set Page can name.
            return "the image has " + std::to_string(PageCount(payload.size, pageSize)) + " pages of " +
                   std::to_string(pageSize) + " bytes; the controller can name " + std::to_string(record.PageLimit());
        case UpdatePlan::Ask:
            return "firmware " + Hex(record.firmwareVersion) + " is not older than the payload's " +
                   Hex(payload.version);
        case UpdatePlan::InPlace:
        case UpdatePlan::ThroughBootloader:
            return WhyTaken(record, payload, options, bootloaderFallback) + "; " + WhyThere(record, payload);
    }
    // Reached only for a value outside the enumerators handled above, which gives an empty reason.
    return {};
}
