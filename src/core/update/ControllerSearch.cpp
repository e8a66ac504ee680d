// The controller search of start-up: the driver's controllers first, then the
// HID interfaces; the source product, then the alternative, then the bootloader.

#include "base/Products.h"
#include "base/MakeNoThrow.h"
#include "device/ZQ_Orca_Device.h"
#include "device/ZQ_USB_Device.h"
#include "ui/CZQ_UEFI_CapsuleDlg.h"
#include "text/StringTable.h"

#include <type_traits>

void CZQ_UEFI_CapsuleDlg::ControllerSearch(std::uint16_t alternativeProductId) {
    const std::uint32_t firstId = searchProductId;
    const bool alternativeAllowed = firstId != alternativeProductId;
    const bool bootloaderAllowed = firstId != BootloaderProductId;
    bool alternativeTried = false;
    bool bootloaderTried = false;

    // One device of kind `Kind` for the search product, in both fields; false
    // when it can't be had. Its result is the run's.
    const auto attempt = [this]<class Kind>(std::type_identity<Kind>) {
        device.reset();
        writeDevice = nullptr;
        if (!Allocates("device")) return false;
        device = MakeNoThrow<Kind>(*this, static_cast<std::int32_t>(searchProductId));
        if (!device) return false;
        writeDevice = device.get();
        resultCode = device->TakeResult();
        return true;
    };

    for (;;) {
        ReleaseDevices();
        bool allocated = attempt(std::type_identity<ZQ_Orca_Device>{});
        if (allocated && resultCode != ResultCode::Success) allocated = attempt(std::type_identity<ZQ_USB_Device>{});
        if (!allocated) {
            resultCode = ResultCode::OutOfMemory;
            Close();
            return;
        }
        if (resultCode == ResultCode::Success) break;

        if (alternativeAllowed && !alternativeTried) {
            searchProductId = alternativeProductId;
            alternativeTried = true;
        } else if (bootloaderAllowed && !bootloaderTried) {
            searchProductId = BootloaderProductId;
            bootloaderTried = true;
            bootloaderFallback = true;
        } else {
            if (!silent) ShowBox(StringId::ControllerNotFound, StringId::FindingDevice, BoxType::Ok);
            Close();
            return;
        }
    }

    controllersFound = static_cast<std::int32_t>(device->controllerCount);
    timerId = host_.window.StartTimer(UpdateTimerId, UpdateTimerPeriodMs);
}
