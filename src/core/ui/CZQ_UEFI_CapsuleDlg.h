#pragma once
// The main dialog: owner of the run. Its initialisation handler is the
// start-up sequence; its timer handler runs the update cycle. Whichever front
// end hosts it (Windows dialog, Qt window, terminal) calls the handlers and
// provides the window, console, resources, clock and channel objects.

#include "base/ResultCode.h"
#include "base/RunFlags.h"
#include "device/ZQ_Device.h"
#include "device/ZQ_DeviceOwner.h"
#include "journal/SettingsJournal.h"
#include "payload/PayloadImage.h"
#include "ui/ZQ_Window.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class ZQ_Clock;
class ZQ_Console;
class ZQ_Resources;
class ZQ_StateStore;

// Everything the platform hands the dialog.
struct DialogHost {
    ZQ_Window& window;
    ZQ_Console& console;
    ZQ_Resources& resources;
    ZQ_Clock& clock;
    std::function<std::unique_ptr<ZQ_IO>()> createChannel;
    // Where the settings journal lives; none keeps it for this run only.
    ZQ_StateStore* stateStore = nullptr;
};

inline constexpr std::uint32_t UpdateTimerId = 1;
inline constexpr std::uint32_t UpdateTimerPeriodMs = 2000;
inline constexpr std::size_t VersionTextCapacity = 130;

class CZQ_UEFI_CapsuleDlg final : public ZQ_DeviceOwner {
public:
    CZQ_UEFI_CapsuleDlg(std::string commandLineText, DialogHost host);
    ~CZQ_UEFI_CapsuleDlg() override;
    CZQ_UEFI_CapsuleDlg(const CZQ_UEFI_CapsuleDlg&) = delete;
    CZQ_UEFI_CapsuleDlg& operator=(const CZQ_UEFI_CapsuleDlg&) = delete;

    // ---- Handlers, called by the hosting front end ----
    bool OnInitDialog();           // the start-up sequence
    void OnTimer(std::uint32_t timerId);
    bool OnDeviceChange();         // grants the request, does nothing else
    void OnDestroy();              // releases devices, controllers and payload

    // ---- Start-up and information output ----
    bool ShowInformation(RunFlags commandLineFlags);
    bool ReadProductVersion();
    void OpenConsole();
    void HideForSilent();
    void Close();

    // ---- Status line and boxes ----
    void SetStatus(int captionId, std::string_view text);
    void ShowStatusMessage(int titleId, int messageId) override;
    BoxAnswer ShowBox(int textId, int captionId, BoxType type);
    BoxAnswer ShowBox(std::string_view text, std::string_view caption, BoxType type);

    // ---- Update procedure ----
    void ControllerSearch(std::uint16_t alternativeProductId);
    void UpdateCycle();
    void FinishUpdate(std::int32_t index, bool through, std::uint16_t targetProductId);
    void VerifyVersion(std::int32_t index);
    void WaitSeconds(std::int32_t seconds);
    bool WaitForController(ZQ_Device& onDevice, std::uint16_t position);
    void PumpMessages();

    // ---- ZQ_DeviceOwner ----
    std::unique_ptr<ZQ_IO> CreateChannel() override;
    ZQ_Clock& Clock() override;
    void PrintStdout(std::string_view text) override;

    // ---- Run state ----
    std::string commandLine;
    std::string payloadFileName;
    std::string statusText;
    std::string versionText;  // at most VersionTextCapacity - 1 characters

    bool force = false;
    bool kindCheck = false;
    std::uint32_t payloadKind = 0;
    bool carrySettings = true;
    bool autoDetect = false;
    bool silent = false;
    std::uint32_t searchProductId = 0;
    ResultCode resultCode = ResultCode::Success;

    // ---- Update state ----
    std::unique_ptr<ZQ_Device> device;
    ZQ_Device* writeDevice = nullptr;             // `device`, or `bootloaderDevice` while one is in use
    std::unique_ptr<ZQ_Device> bootloaderDevice;  // the second device of an update through the bootloader
    std::unique_ptr<PayloadImage> payload;
    std::int32_t controllersFound = 0;
    std::uint32_t timerId = 0;
    bool bootloaderFallback = false;
    static constexpr std::uint32_t Block1Size = SettingsBlock1Size;
    static constexpr std::uint32_t Block5Size = SettingsBlock5Size;
    std::array<std::uint8_t, Block5Size> savedBlock5{};
    std::array<std::uint8_t, Block1Size> savedBlock1{};

    // Test seam: fails the allocation of the payload record or of a device.
    std::function<bool(std::string_view what)> allocationFails;

private:
    bool Allocates(std::string_view what) const { return !allocationFails || !allocationFails(what); }
    // Update-cycle steps (update/). `position` is the cycle's position (shown
    // to the user); `index` is the controller's entry in the device lists.
    struct PassEnd {
        bool report = false;     // the error report follows
        bool again = false;      // the same position runs once more
        bool stop = false;       // the cycle ends here
        bool untouched = false;  // nothing was written to the controller: the report leaves it alone
    };
    PassEnd RunPass(std::int32_t position, std::int32_t& retryBudget);
    PassEnd Outcome(bool repeat);
    std::int32_t LocatePosition(std::int32_t position);
    bool SaveSettings(std::int32_t index);
    bool EnterBootloader(std::int32_t index);
    void Download(std::int32_t index, std::uint32_t pageSize, bool switchToBootloader);
    bool WritePieces(const std::uint8_t* source, std::uint32_t pieces, std::uint32_t shortLength);
    bool ProgramPage(std::uint32_t page, const std::uint8_t* source, std::uint32_t pieces, std::uint32_t shortLength);
    void ErrorReport(std::int32_t position, bool untouched);
    bool RestoreSettings(std::int32_t index, std::uint16_t productId, const std::vector<std::string>& before);
    std::int32_t FindSwitched(const ZQ_Device& onDevice, const std::vector<std::string>& before,
                              bool inBootloader) const;
    std::int32_t FindAgain(std::uint16_t productId, const std::vector<std::string>& before, int& budget);
    bool JournalHolds(const ZQ_Controller& controller);
    void RestoreOnly(std::int32_t index, std::uint16_t productId);
    void FinishThroughBootloader(std::int32_t index, std::uint16_t targetProductId);
    void FinishInPlace(std::int32_t index);
    void ReleaseDevices();

    std::vector<std::string> searchAddresses_;  // the controllers of the search, in cycle order
    bool listReplaced_ = false;                 // `device` no longer holds the search's list as found
    std::int32_t writeIndex_ = 0;               // entry of the controller in use on `writeDevice`
    std::string switchedPort_;                  // port path of the controller being updated ("" unknown)
    SettingsJournal journal_;

    DialogHost host_;
};
