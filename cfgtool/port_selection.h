#pragma once
// What the port dialogs chose, shared by the printer page and the dialogs
// for the whole run: the dialogs fill it; Save and the summary read it.
#include <cstddef>

#include "svcobj/transport/direct_connection.h"

namespace cfgtool {

struct UsbPortEntry {
    int attached;  // 0 until a device has been chosen in the USB dialog
    wchar_t name[260];
    wchar_t path[260];
};

struct PortSelection {
    wchar_t serialPort[260];
    ComParams serial;
    UsbPortEntry usb;
    int ipPort;  // kept for the record; printers are always reached on 9100
    wchar_t ipAddress[260];
    wchar_t lptPort[260];
};

extern PortSelection g_portSelection;

// Copies text into a fixed field, cut to fit.
template <std::size_t N>
void CopyField(wchar_t (&field)[N], const wchar_t* text) {
    std::size_t i = 0;
    for (; text[i] != L'\0' && i + 1 < N; ++i) field[i] = text[i];
    field[i] = L'\0';
}

}  // namespace cfgtool
