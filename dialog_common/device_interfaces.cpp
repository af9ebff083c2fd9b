/*
 * Walks the present interfaces of one device-interface class through SetupAPI and fetches each
 * one's detail (device path and device data) with the size-query-then-fill call pair. Each result
 * goes to the visitor, which can stop the walk by returning false. A failed detail query either
 * skips that interface or ends the walk with false. The set is always destroyed before returning.
 */
#include "dialog_common/device_interfaces.h"

#include <vector>

namespace dialogs {

bool ForEachDeviceInterface(const GUID& interfaceClass, DetailFailure onFailure,
                            const std::function<bool(HDEVINFO, SP_DEVINFO_DATA&, const wchar_t* path)>& visit) {
    HDEVINFO set = SetupDiGetClassDevsW(&interfaceClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE) return false;
    bool complete = true;
    SP_DEVICE_INTERFACE_DATA data;
    data.cbSize = sizeof data;
    for (DWORD i = 0; SetupDiEnumDeviceInterfaces(set, nullptr, &interfaceClass, i, &data); ++i) {
        DWORD needed = 0;
        // The first call passes no buffer, so failing with ERROR_INSUFFICIENT_BUFFER is the
        // expected way to learn the size in needed; any other failure leaves the interface
        // undescribed.
        bool described = SetupDiGetDeviceInterfaceDetailW(set, &data, nullptr, 0, &needed, nullptr) ||
                         GetLastError() == ERROR_INSUFFICIENT_BUFFER;
        std::vector<BYTE> storage(needed + sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W));
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(storage.data());
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        SP_DEVINFO_DATA device;
        device.cbSize = sizeof device;
        described = described && SetupDiGetDeviceInterfaceDetailW(set, &data, detail, needed, nullptr, &device);
        if (!described) {
            if (onFailure == DetailFailure::skipInterface) continue;
            complete = false;
            break;
        }
        // The path lives in storage, which is freed at the end of this iteration, so the visitor
        // must copy it if it keeps it.
        if (!visit(set, device, detail->DevicePath)) break;
    }
    SetupDiDestroyDeviceInfoList(set);
    return complete;
}

}  // namespace dialogs
