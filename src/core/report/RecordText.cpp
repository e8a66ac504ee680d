/*
 * Renders the listing and the check for the terminal from a RunRecord. Both print one identity
 * line per controller, built by IdentityLine. The check first adds a payload line and, under each
 * controller, its planned action and reason. Both end with "no controller found" when the list is
 * empty, then an outcome line with the exit status, the hex code and its text.
 */
#include "report/RecordText.h"

#include "report/RecordWords.h"

#include <cstddef>

namespace {

// "controller 1: hid /dev/hidraw3, port 1-2, product 0x053F, firmware 0x0107, running"
std::string IdentityLine(std::size_t position, const ControllerIdentity& identity) {
    // position is zero-based, so the first controller is printed as "controller 1".
    std::string line = "controller " + std::to_string(position + 1) + ": " + identity.route + " " + identity.address;
    line += ", port " + (identity.portPath.empty() ? std::string("unknown") : identity.portPath);
    line += ", product " + HexWord(identity.productId);
    line += ", firmware " + (identity.firmwareVersion ? HexWord(*identity.firmwareVersion) : std::string("unknown"));
    line += identity.inBootloader ? ", in its bootloader" : ", running";
    return line + "\n";
}

// The exit status is taken from the record as stored; it is not derived from the code here.
std::string OutcomeLine(const RunRecord& record) {
    return "exit status " + std::to_string(record.exitStatus) + " (" + HexCode(record.result) + ": " +
           std::string(ResultCodeText(record.result)) + ")\n";
}

std::string NoneFound(const RunRecord& record) {
    // An empty string when there is at least one controller, so callers append it unconditionally.
    return record.controllers.empty() ? "no controller found\n" : std::string();
}

}  // namespace

std::string RenderListText(const RunRecord& record) {
    std::string text;
    for (std::size_t i = 0; i < record.controllers.size(); ++i) {
        text += IdentityLine(i, record.controllers[i].before);
    }
    return text + NoneFound(record) + OutcomeLine(record);
}

std::string RenderCheckText(const RunRecord& record) {
    std::string text;
    if (record.payload) {
        text += "payload: " + record.payload->source + ", product " + HexWord(record.payload->sourceProductId) +
                " to " + HexWord(record.payload->targetProductId) + ", version " + HexWord(record.payload->version) +
                ", " + std::to_string(record.payload->size) + " bytes\n";
    }
    for (std::size_t i = 0; i < record.controllers.size(); ++i) {
        const ControllerRecord& controller = record.controllers[i];
        text += IdentityLine(i, controller.before);
        // UpdatePlan::None reads "cannot tell"; any other plan reads "would" plus its action. All
        // four refusals therefore print "would refuse", and only the reason after the colon tells
        // them apart.
        text += controller.plan == UpdatePlan::None ? std::string("  cannot tell")
                                                    : "  would " + std::string(PlanAction(controller.plan));
        if (!controller.reason.empty()) text += ": " + controller.reason;
        text += "\n";
    }
    return text + NoneFound(record) + OutcomeLine(record);
}
