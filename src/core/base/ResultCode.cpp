/*
 * Maps result codes to process exit statuses and short English meanings, and supplies the
 * status-code table shown to users. The exit statuses and the table are separate fixed texts.
 * Nothing here derives one from the other or from a code's bit fields.
 */
#include "base/ResultCode.h"

int MapExitStatus(ResultCode code) {
    // Whole-value comparison only: the code field is never used as a number,
    // so ReadBlockFailed and WriteBlockFailed (code fields 1007, 1008) give 1009.
    switch (code) {
        // For these seven codes the exit status equals the low 16 bits. For example, 0x800203E8
        // has code field 0x03E8, which is 1000. FileOpenFailed also ends in 0x03E9 but is not
        // listed, so it falls to 1009.
        case ResultCode::Success: return 0;
        case ResultCode::ControllerNotFound: return 1000;
        case ResultCode::ControllerAccess: return 1001;
        case ResultCode::GetIdFailed: return 1002;
        case ResultCode::WritePageFailed: return 1003;
        case ResultCode::SetPageFailed: return 1004;
        case ResultCode::GetStatusFailed: return 1005;
        case ResultCode::OutOfMemory: return 1006;
        // Every other enumerator falls here, including those with the failure bit clear, such as
        // InBootloader. Any value made with FromValue that is not an enumerator lands here too.
        default: return 1009;
    }
}

// Every enumerator has its own case, so the text after the switch is reached only for a value that
// matches none of them.
std::string_view ResultCodeText(ResultCode code) {
    switch (code) {
        case ResultCode::Success: return "success";
        case ResultCode::ControllerNotFound: return "no controller of the wanted product was found";
        case ResultCode::ControllerAccess: return "a controller could not be opened or reopened";
        case ResultCode::GetIdFailed: return "the Get ID command failed";
        case ResultCode::WritePageFailed: return "the Write Page command failed";
        case ResultCode::SetPageFailed: return "the Set Page command failed, or the controller stayed busy after it";
        case ResultCode::GetStatusFailed: return "the Get Status command failed";
        case ResultCode::OutOfMemory: return "memory for the run could not be allocated";
        case ResultCode::ReadBlockFailed: return "reading a block of controller data failed";
        case ResultCode::WriteBlockFailed: return "writing a block of controller data failed";
        case ResultCode::CommitFailed: return "the Commit command failed";
        case ResultCode::SetModeFailed: return "the Set Mode command failed";
        case ResultCode::ResetFailed: return "the Reset command failed";
        case ResultCode::VersionMismatch:
            return "after the update the controller reports a version other than the payload's";
        case ResultCode::RestoreDefaultsFailed: return "the Restore Defaults command failed";
        case ResultCode::ResourceNotFound: return "a resource of the program was not found";
        case ResultCode::ResourceLoadFailed: return "a resource of the program could not be loaded";
        case ResultCode::ResourceLockFailed: return "a resource of the program could not be locked";
        case ResultCode::FileOpenFailed: return "the payload file could not be opened";
        case ResultCode::FileEmpty: return "the payload file is empty";
        case ResultCode::FileSeekFailed: return "positioning in the payload file failed";
        case ResultCode::FileReadFailed: return "reading the payload file failed";
        case ResultCode::PartialPage: return "the image size is not a whole number of pages";
        case ResultCode::InBootloader: return "the controller is in its bootloader and the run is not forced";
        case ResultCode::KindMismatch: return "the payload is for the other controller kind";
    }
    // Kept outside the switch so that any value not named by an enumerator still yields text
    // rather than falling off the end.
    return "unknown result code";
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
    // The view refers to string literals of static storage, so callers may hold it for the life of
    // the process.
    return text;
}
