#include "base/ResultCode.h"

int MapExitStatus(ResultCode code) {
    // Whole-value comparison only: the code field is never used as a number,
    // so ReadBlockFailed and WriteBlockFailed (code fields 1007, 1008) give 1009.
    switch (code) {
        case ResultCode::Success: return 0;
        case ResultCode::ControllerNotFound: return 1000;
        case ResultCode::ControllerAccess: return 1001;
        case ResultCode::GetIdFailed: return 1002;
        case ResultCode::WritePageFailed: return 1003;
        case ResultCode::SetPageFailed: return 1004;
        case ResultCode::GetStatusFailed: return 1005;
        case ResultCode::OutOfMemory: return 1006;
        default: return 1009;
    }
}

std::string_view StatusCodesText() {
    // Shown as it stands; the numbers 1007, 1008 and 1012 are never returned.
    static constexpr std::string_view text =
        "Status Codes\n"
        "\n"
        "1000    Error could not find controller.\n"
        "1001    Error controller access.\n"
        "\n"
        "1002    Error controller command Get ID.\n"
        "1003    Error controller command Write Page.\n"
        "1004    Error controller command Set Page.\n"
        "1005    Error controller command Get Status.\n"
        "1006    Error allocating memory.\n"
        "\n"
        "1007    Error controller command Write Block.\n"
        "1008    Error controller command Read Block.\n"
        "1009    Error controller command Restore Defaults.\n"
        "1012    Error internal error.\n";
    return text;
}
