#pragma once
// Every text the program shows in a window, by number.

#include <string_view>

// The text of string `id`; empty for a number the table doesn't hold.
std::string_view LoadStringId(int id);

// The numbers of the texts the program shows; the table also keeps shipped
// texts that nothing shows.
namespace StringId {
inline constexpr int AboutItem = 101;
inline constexpr int FindingDevice = 102;
inline constexpr int ControllerNotFound = 106;
inline constexpr int DownloadError = 107;
inline constexpr int FirmwareDownload = 108;
inline constexpr int Downloading = 109;
inline constexpr int VerifyingFirmware = 110;
inline constexpr int LoadError = 111;
inline constexpr int SelectFirmwareFile = 113;
inline constexpr int DownloadComplete = 114;
inline constexpr int FirmwareUpdated = 115;
inline constexpr int ConfirmQuestion = 120;
inline constexpr int ConfirmCaption = 121;
inline constexpr int ResetEepFailed = 125;
inline constexpr int UpdateFailed = 127;
inline constexpr int UpdatedToRevision = 128;
inline constexpr int InBootloaderCaption = 129;
inline constexpr int InBootloaderText = 130;
inline constexpr int KindMismatchCaption = 131;
inline constexpr int KindMismatchText = 132;
inline constexpr int NoPayload = 133;
}  // namespace StringId
