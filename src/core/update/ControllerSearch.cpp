// The controller search of start-up: the driver's controllers first, then the
// HID interfaces; the source product, then the alternative, then the bootloader.

#include "device/ZQ_Orca_Device.h"
#include "device/ZQ_USB_Device.h"
#include "ui/StringTable.h"
#include "ui/CZQ_UEFI_CapsuleDlg.h"

void CZQ_UEFI_CapsuleDlg::ControllerSearch(std::uint16_t alternativeProductId) {
    const std::uint32_t firstId = searchProductId;
    const bool alternativeAllowed = firstId != alternativeProductId;
    const bool bootloaderAllowed = firstId != BootloaderProductId;
    bool alternativeTried = false;
    bool bootloaderTried = false;

    for (;;) {
        ReleaseDevices();
        if (!Allocates("device")) {
            resultCode = ResultCode::OutOfMemory;
            Close();
            return;
        }
        device = std::make_unique<ZQ_Orca_Device>(*this, static_cast<std::int32_t>(searchProductId));
        writeDevice = device.get();
        resultCode = device->TakeResult();
        if (resultCode == ResultCode::Success) break;

        device.reset();
        writeDevice = nullptr;
        if (!Allocates("device")) {
            resultCode = ResultCode::OutOfMemory;
            Close();
            return;
        }
        device = std::make_unique<ZQ_USB_Device>(*this, static_cast<std::int32_t>(searchProductId));
        writeDevice = device.get();
        resultCode = device->TakeResult();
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
