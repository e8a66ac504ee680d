#include "win32/WindowsPortPath.h"

#include "win32/UsbPortLocation.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace {

// Properties larger than this are not a location: they are not read.
constexpr ULONG MaxPropertyBytes = 64 * 1024;

std::optional<DEVINST> ParentOf(DEVINST node, const DeviceTreeCalls& calls) {
    DEVINST parent = 0;
    if (calls.parent(&parent, node, 0) != CR_SUCCESS) return std::nullopt;
    return parent;
}

// The node's device instance ID; empty when it cannot be read.
std::string DeviceIdOf(DEVINST node, const DeviceTreeCalls& calls) {
    char id[MAX_DEVICE_ID_LEN + 1] = {};
    if (calls.deviceId(node, id, MAX_DEVICE_ID_LEN, 0) != CR_SUCCESS) return {};
    return std::string(id, std::find(id, id + MAX_DEVICE_ID_LEN, '\0'));
}

// A registry property of the node, of the type wanted, as its bytes; none
// when it is missing, of another type or too large.
std::optional<std::string> PropertyOf(DEVINST node, ULONG property, ULONG wantedType, const DeviceTreeCalls& calls) {
    ULONG type = 0;
    ULONG length = 0;
    const CONFIGRET asked = calls.property(node, property, &type, nullptr, &length, 0);
    if ((asked != CR_BUFFER_SMALL && asked != CR_SUCCESS) || length == 0 || length > MaxPropertyBytes) {
        return std::nullopt;
    }
    std::vector<char> buffer(length);
    ULONG filled = length;
    if (calls.property(node, property, &type, buffer.data(), &filled, 0) != CR_SUCCESS || type != wantedType) {
        return std::nullopt;
    }
    return std::string(buffer.data(), std::min(filled, length));
}

// The USB device the HID device `hid` belongs to (see the header).
std::optional<DEVINST> UsbDeviceAbove(DEVINST hid, const DeviceTreeCalls& calls) {
    std::optional<DEVINST> node = ParentOf(hid, calls);
    if (!node) return std::nullopt;
    DeviceNodeKind kind = KindOfDeviceNode(DeviceIdOf(*node, calls));
    if (kind == DeviceNodeKind::UsbInterface) {
        node = ParentOf(*node, calls);
        if (!node) return std::nullopt;
        kind = KindOfDeviceNode(DeviceIdOf(*node, calls));
    }
    if (kind != DeviceNodeKind::UsbDevice) return std::nullopt;
    return node;
}

}  // namespace

// In a set of its own that is released before this returns: a DEVINST
// outlives the set.
std::optional<DEVINST> DeviceOfInterface(const std::string& interfacePath, const DeviceTreeCalls& calls) {
    const HDEVINFO set = calls.createList(nullptr, nullptr);
    if (set == INVALID_HANDLE_VALUE) return std::nullopt;
    std::optional<DEVINST> device;
    SP_DEVICE_INTERFACE_DATA interfaceData{};
    interfaceData.cbSize = sizeof(interfaceData);
    if (calls.openInterface(set, interfacePath.c_str(), 0, &interfaceData)) {
        SP_DEVINFO_DATA deviceData{};
        if (ReadInterfaceDetail(calls.setup, set, interfaceData, &deviceData).status == HidWalkStatus::Path) {
            device = deviceData.DevInst;
        }
    }
    calls.setup.destroyList(set);
    return device;
}

DeviceTreeCalls RealDeviceTree() {
    DeviceTreeCalls calls;
    calls.setup = RealSetupApi();
    calls.createList = SetupDiCreateDeviceInfoList;
    calls.openInterface = SetupDiOpenDeviceInterfaceA;
    calls.parent = CM_Get_Parent;
    calls.deviceId = CM_Get_Device_IDA;
    calls.property = CM_Get_DevNode_Registry_PropertyA;
    return calls;
}

std::string WindowsPortPath(const std::string& interfacePath, const DeviceTreeCalls& calls) {
    if (interfacePath.empty()) return {};
    const std::optional<DEVINST> hid = DeviceOfInterface(interfacePath, calls);
    if (!hid) return {};
    const std::optional<DEVINST> usb = UsbDeviceAbove(*hid, calls);
    if (!usb) return {};

    if (const auto paths = PropertyOf(*usb, CM_DRP_LOCATION_PATHS, REG_MULTI_SZ, calls)) {
        std::string place = PortPathFromLocationPaths(*paths);
        if (!place.empty()) return place;
    }
    const auto information = PropertyOf(*usb, CM_DRP_LOCATION_INFORMATION, REG_SZ, calls);
    const std::optional<DEVINST> hub = ParentOf(*usb, calls);
    if (!information || !hub) return {};
    // The text ends at its terminator.
    const std::string_view text(information->data(), std::min(information->size(), information->find('\0')));
    return PortPathFromHubPort(DeviceIdOf(*hub, calls), text);
}
