#pragma once
// The main dialog: owner of the run. Its initialisation handler is the
// start-up sequence; its timer handler runs the update cycle, which its
// update run carries out and reports back through it. Whichever front end
// hosts it (Windows dialog, Qt window, terminal) calls the handlers and
// provides the window, console, resources, clock and channel objects.

#include "base/CommandLine.h"
#include "base/ResultCode.h"
#include "base/RunFlags.h"
#include "device/ZQ_DeviceOwner.h"
#include "journal/SettingsJournal.h"
#include "payload/PayloadImage.h"
#include "ui/ZQ_Window.h"
#include "update/HandledControllers.h"
#include "update/RunAllocator.h"
#include "update/UpdateReporter.h"
#include "update/UpdateRun.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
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
    // Where the run's payload record and devices come from.
    RunAllocator allocator{};
    // Told once the payload is loaded (the simulator keeps a copy of it).
    std::function<void(const PayloadImage&)> payloadLoaded{};
    // The SHA-256 of an image as lower-case hex, for the run's record; none
    // leaves the digest out.
    std::function<std::string(std::span<const std::uint8_t>)> imageDigest{};
    // Told once, before the first search, when the run takes device arrivals
    // (an auto-detect update that isn't silent): the platform starts
    // watching for devices then, and tells OnDeviceArrival what it sees.
    std::function<void()> watchArrivals{};
};

inline constexpr std::uint32_t UpdateTimerId = 1;
inline constexpr std::uint32_t UpdateTimerPeriodMs = 2000;
// After the cycle of an auto-detect run, before the closing message.
inline constexpr std::uint32_t ParkPauseMs = 2000;
// A parked auto-detect run searches again once devices stopped arriving for
// this long: a controller shows up as several interfaces, one notification
// each, and a burst of them is one cycle.
inline constexpr std::uint32_t ArrivalTimerId = 2;
inline constexpr std::uint32_t ArrivalSettleMs = 2000;

class CZQ_UEFI_CapsuleDlg final : public ZQ_DeviceOwner, public UpdateReporter {
public:
    CZQ_UEFI_CapsuleDlg(std::string commandLineText, DialogHost host);
    // With the command line already parsed (the Linux program's argv).
    CZQ_UEFI_CapsuleDlg(CommandLine parsed, DialogHost host);
    ~CZQ_UEFI_CapsuleDlg() override;
    CZQ_UEFI_CapsuleDlg(const CZQ_UEFI_CapsuleDlg&) = delete;
    CZQ_UEFI_CapsuleDlg& operator=(const CZQ_UEFI_CapsuleDlg&) = delete;

    // ---- Handlers, called by the hosting front end ----
    bool OnInitDialog();  // the start-up sequence
    void OnTimer(std::uint32_t timerId);
    bool OnDeviceChange();  // grants the request, does nothing else
    // A device of ours may have arrived (the platform's device notification,
    // or the simulator). In a parked auto-detect run that isn't silent, it
    // (re)starts the wait before the next cycle; during a cycle it is kept for
    // when the run parks. True when the run took it.
    bool OnDeviceArrival();
    void OnDestroy();  // releases devices, controllers and payload

    // ---- Start-up and information output ----
    bool ShowInformation(RunFlags commandLineFlags);
    bool ReadProductVersion();
    void OpenConsole();
    void HideForSilent();
    void Close();

    // ---- Status line, boxes and progress (UpdateReporter) ----
    void SetStatus(int captionId, std::string_view text) override;
    void ShowStatusMessage(int titleId, int messageId) override;
    BoxAnswer ShowBox(int textId, int captionId, BoxType type);
    BoxAnswer ShowBox(std::string_view text, std::string_view caption, BoxType type) override;
    void SetProgressRange(int low, int high) override;
    void SetProgressPos(int pos) override;
    void PumpMessages() override;

    // ---- Update procedure, carried out by the update run ----
    void ControllerSearch(std::uint16_t alternativeProductId);
    // One cycle over the controllers of the last search; `skip` (by search
    // position) leaves controllers out. Its records join the run's.
    void UpdateCycle(const std::vector<bool>& skip = {});
    const UpdateRun& Run() const { return run_; }
    // What the run found and did so far (its result and exit status are the application's).
    const RunRecord& Record() const { return record_; }

    // ---- ZQ_DeviceOwner ----
    std::unique_ptr<ZQ_IO> CreateChannel() override;
    ZQ_Clock& Clock() override;
    void PrintStdout(std::string_view text) override;

    // ---- Run state ----
    std::string commandLine;
    std::optional<CommandLine> parsedCommandLine;  // when given parsed, else parsed from the text
    std::string payloadFileName;
    std::string statusText;
    std::string versionText;  // at most MaxVersionTextLength characters

    bool force = false;
    bool kindCheck = false;
    std::uint32_t payloadKind = 0;
    bool carrySettings = true;
    bool autoDetect = false;
    bool silent = false;
    std::uint32_t searchProductId = 0;
    ResultCode resultCode = ResultCode::Success;

    std::unique_ptr<PayloadImage> payload;
    std::uint32_t timerId = 0;

private:
    // Start-up's steps (StartUp.cpp).
    bool LoadPayload(RunFlags commandLineFlags);
    void ReportPayloadFileError();
    void ApplyRunFlags(RunFlags flags);
    std::uint16_t ChooseSearchProducts();

    // Listing and check (Inspection.cpp): print, then close.
    void ListControllers(bool json);
    void CheckControllers(std::uint16_t alternativeProductId, bool json);
    void PrintRecord(const std::string& text);
    UpdateOptions Options() const;

    void RecordStart(RunMode mode);
    void RecordPayload();

    // Hot-plug while parked (ArrivalHandlers.cpp).
    bool TakesArrivals() const { return autoDetect && !silent && !closing_; }
    void Park();
    void WaitParked();
    void ArrivalCycle();

    bool closing_ = false;
    bool parked_ = false;
    bool arrivalWhileBusy_ = false;  // an arrival came during a cycle
    std::uint32_t cycles_ = 0;
    std::uint16_t firstProductId_ = 0;  // the first search's products, for the searches after it
    std::uint16_t alternativeProductId_ = 0;
    HandledControllers handled_;

    RunRecord record_;
    SettingsJournal journal_;
    DialogHost host_;
    UpdateRun run_;  // after `journal_` and `host_`, which it uses
};
