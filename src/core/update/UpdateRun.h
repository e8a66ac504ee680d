#pragma once
// One run of the update: the search for controllers, then, for each one
// found, identify → decide → enter the bootloader → download → finish →
// verify → restore its settings. It owns the run's devices, the controller in
// use and the saved settings blocks, and reports through an UpdateReporter.

#include "base/ResultCode.h"
#include "device/ZQ_Device.h"
#include "journal/SettingsJournal.h"
#include "payload/PayloadImage.h"
#include "update/HandledControllers.h"
#include "update/RunAllocator.h"
#include "update/RunRecord.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class ZQ_Clock;
class ZQ_DeviceOwner;
class UpdateReporter;

// What start-up decided about the run.
struct UpdateOptions {
    bool force = false;         // product and version ignored
    bool silent = false;        // no questions, no pauses after status messages
    bool carrySettings = true;  // blocks 1 and 5 saved and written back
    bool kindCheck = false;     // the controller's Discrete/ASIC kind must be `payloadKind`
    std::uint32_t payloadKind = 0;
};

class UpdateRun {
public:
    UpdateRun(ZQ_DeviceOwner& owner, UpdateReporter& reporter, SettingsJournal& journal, RunAllocator allocator);
    ~UpdateRun();
    UpdateRun(const UpdateRun&) = delete;
    UpdateRun& operator=(const UpdateRun&) = delete;

    // The search: the driver's controllers first, then the HID interfaces;
    // `productId`, then `alternativeProductId`, then the bootloader's product.
    // True when controllers were found; the result tells why not.
    bool Search(std::uint16_t productId, std::uint16_t alternativeProductId);
    // Updates every controller the search found with `payload`, but those
    // whose search position `skip` marks; they get no record.
    void Cycle(const PayloadImage& payload, const UpdateOptions& options, const std::vector<bool>& skip = {});
    // After Search, without writing: reads each controller found (Get ID) and
    // marks those `handled` holds, by search position.
    std::vector<bool> KnownAmongFound(const HandledControllers& handled);
    void ReleaseDevices();

    // Without writing to any controller (UpdateCheck.cpp): every controller
    // of ours found, with its identity; or, after Search, what Cycle would do
    // with each controller found. Both leave their findings in Records().
    void Survey();
    void Check(const PayloadImage& payload, const UpdateOptions& options);

    ResultCode Result() const { return result_; }
    // The product the search found controllers under.
    std::uint16_t SearchProductId() const { return searchProductId_; }
    std::int32_t ControllersFound() const { return controllersFound_; }
    const ZQ_Device* SearchDevice() const { return device_.get(); }
    // What the cycle did with each controller of the search, in cycle order.
    const std::vector<ControllerRecord>& Records() const { return records_; }

private:
    // How a pass of the cycle over one position ends.
    struct PassEnd {
        bool report = false;     // the error report follows
        bool again = false;      // the same position runs once more
        bool stop = false;       // the cycle ends here
        bool untouched = false;  // nothing was written to the controller: the report leaves it alone
    };

    // Opens entry `index` of the search's device, reads its identity into
    // `into` and closes it again; the page size, 0 when it did not answer.
    std::uint32_t ReadIdentity(std::int32_t index, ControllerRecord& into);

    // The record of the position the cycle is at.
    ControllerRecord& Current() { return records_[static_cast<std::size_t>(position_)]; }

    // The pass (UpdatePass.cpp). `position` is the cycle's position (shown to
    // the user); `index` is the controller's entry in the device lists.
    PassEnd RunPass(std::int32_t position, std::int32_t& retryBudget);
    PassEnd RetryIdentify(std::int32_t index, std::int32_t& retryBudget);
    std::optional<PassEnd> Screen(const ZQ_Controller& record, std::int32_t& retryBudget);
    bool Decide(std::int32_t index, const ZQ_Controller& record);
    PassEnd Write(std::int32_t position, std::int32_t index, const ZQ_Controller& record, std::uint32_t pageSize);
    PassEnd Outcome(bool repeat);
    std::int32_t LocatePosition(std::int32_t position);
    void ErrorReport(std::int32_t position, bool untouched);

    // Writing (Download.cpp).
    bool EnterBootloader(std::int32_t index);
    bool Download(std::uint32_t pageSize);
    bool WritePieces(const std::uint8_t* source, std::uint32_t pieces, std::uint32_t shortLength);
    bool ProgramPage(std::uint32_t page, const std::uint8_t* source, std::uint32_t pieces, std::uint32_t shortLength);
    void UseSearchDevice();

    // Bringing the new firmware into service (FinishUpdate.cpp).
    void FinishUpdate(std::int32_t index, bool through, std::uint16_t targetProductId);
    void FinishThroughBootloader(std::uint16_t targetProductId);
    void FinishInPlace(std::int32_t index);
    void VerifyVersion(std::int32_t index);

    // Settings carried over the update (SettingsCarry.cpp).
    bool SaveSettings(std::int32_t index);
    bool RestoreSettings(std::int32_t index, std::uint16_t productId, const std::vector<std::string>& before);
    void RestoreOnly(std::int32_t index, std::uint16_t productId);
    bool JournalHolds(const ZQ_Controller& controller);

    // Finding the controller again after it left the bus (Rediscovery.cpp).
    std::int32_t FindSwitched(const ZQ_Device& onDevice, const std::vector<std::string>& before,
                              bool inBootloader) const;
    std::int32_t FindAgain(std::uint16_t productId, const std::vector<std::string>& before, int& budget);

    // Waits that keep the window responsive (Waits.cpp).
    void WaitSeconds(std::int32_t seconds);
    bool WaitForController(ZQ_Device& onDevice, std::uint16_t position);
    void PumpMessages();

    ZQ_DeviceOwner& owner_;
    UpdateReporter& reporter_;
    ZQ_Clock& clock_;
    SettingsJournal& journal_;
    RunAllocator allocator_;

    const PayloadImage* payload_ = nullptr;  // the cycle's payload
    UpdateOptions options_;
    ResultCode result_ = ResultCode::Success;

    // The search.
    std::uint16_t searchProductId_ = 0;
    bool bootloaderFallback_ = false;  // found only under the bootloader's product
    std::int32_t controllersFound_ = 0;
    std::unique_ptr<ZQ_Device> device_;            // the search's controllers
    std::unique_ptr<ZQ_Device> bootloaderDevice_;  // the second device of an update through the bootloader
    ZQ_Device* writeDevice_ = nullptr;             // `device_`, or `bootloaderDevice_` while one is in use
    std::vector<std::string> searchAddresses_;     // the controllers of the search, in cycle order
    bool listReplaced_ = false;                    // `device_` no longer holds the search's list as found
    std::vector<ControllerRecord> records_;        // one per controller of the search
    std::int32_t position_ = 0;                    // the cycle's position

    // The controller in use.
    std::int32_t writeIndex_ = 0;  // its entry on `writeDevice_`
    std::string switchedPort_;     // its port path ("" unknown)
    std::array<std::uint8_t, SettingsBlock1Size> savedBlock1_{};
    std::array<std::uint8_t, SettingsBlock5Size> savedBlock5_{};
};
