#pragma once
// Status codes of the run, in the layout of a Windows HRESULT:
// bit 31 failure, bits 16-30 facility, bits 0-15 code. 0 is success.

#include <cstdint>
#include <string_view>

enum class ResultCode : std::uint32_t {
    Success = 0,
    ControllerNotFound = 0x800203E8,
    ControllerAccess = 0x800203E9,
    GetIdFailed = 0x800203EA,
    WritePageFailed = 0x800203EB,
    SetPageFailed = 0x800203EC,
    GetStatusFailed = 0x800203ED,
    OutOfMemory = 0x800103EE,
    ReadBlockFailed = 0x800203EF,
    WriteBlockFailed = 0x800203F0,
    CommitFailed = 0x8002C009,
    SetModeFailed = 0x8002C00B,
    ResetFailed = 0x8002C014,
    VersionMismatch = 0x8002C01D,
    RestoreDefaultsFailed = 0x8002C0F1,
    ResourceNotFound = 0x8003C011,
    ResourceLoadFailed = 0x8003C012,
    ResourceLockFailed = 0x8003C013,
    FileOpenFailed = 0x800003E9,
    FileEmpty = 0x8000C001,
    FileSeekFailed = 0x8000C003,
    FileReadFailed = 0x8000C004,
    PartialPage = 0x8000C01C,
    InBootloader = 0x0000C01E,
    KindMismatch = 0x0000C01F,
};

constexpr std::uint32_t ToValue(ResultCode code) { return static_cast<std::uint32_t>(code); }
constexpr ResultCode FromValue(std::uint32_t value) { return static_cast<ResultCode>(value); }
constexpr bool Failed(ResultCode code) { return code != ResultCode::Success; }

// Exit status of the process for the run's final code (0, or 1000..1009).
int MapExitStatus(ResultCode code);

// The code's meaning in a few words ("the Set Page command failed, ...").
std::string_view ResultCodeText(ResultCode code);

// The status-code text shown by the information output: title, empty line, rows.
std::string_view StatusCodesText();
