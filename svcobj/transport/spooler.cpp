// Spooler channel: raw documents to a Windows printer queue. A queue gives
// no answers, and a status query sent as a document every poll would print
// jobs for nothing, so a query neither sends nor receives.
#include "svcobj/transport/device.h"

#include <winspool.h>

PrinterDevice::PrinterDevice(const char* name) : Device(name) {}

// Spooler handles cannot be duplicated: a copy opens the queue itself.
PrinterDevice::PrinterDevice(const PrinterDevice& other) : Device(other) {}

PrinterDevice& PrinterDevice::operator=(const PrinterDevice& other) {
    if (this != &other) {
        close();
        Device::operator=(other);
    }
    return *this;
}

PrinterDevice::~PrinterDevice() { close(); }

int PrinterDevice::isOpen() { return HandleIsOpen() ? 1 : 0; }

void PrinterDevice::close() {
    if (HandleIsOpen()) ClosePrinter(m_handle);
    m_handle = INVALID_HANDLE_VALUE;
}

int PrinterDevice::open() {
    if (m_name == nullptr || m_name[0] == '\0' || strnlen(m_name, DEVICE_PATH_MAX + 1) > DEVICE_PATH_MAX)
        return SPOOLER_OPEN_FAILED;
    PRINTER_DEFAULTSA defaults = {nullptr, nullptr, PRINTER_ALL_ACCESS};
    HANDLE printer = nullptr;
    if (!OpenPrinterA(const_cast<char*>(m_name), &printer, &defaults) || printer == nullptr) return SPOOLER_OPEN_FAILED;
    m_handle = printer;
    return CHANNEL_OK;
}

int PrinterDevice::write(const unsigned char* data, unsigned int length) {
    if (data == nullptr || length == 0 || m_name == nullptr) return CHANNEL_OK;
    if (!isOpen()) {
        int rc = open();
        if (rc != CHANNEL_OK) return rc;
    }
    char documentName[] = "Raw String";
    char dataType[] = "RAW";
    DOC_INFO_1A document = {documentName, nullptr, dataType};
    if (StartDocPrinterA(m_handle, 1, reinterpret_cast<LPBYTE>(&document)) == 0) return SPOOLER_START_DOC_FAILED;
    if (!StartPagePrinter(m_handle)) {
        EndDocPrinter(m_handle);
        return SPOOLER_START_PAGE_FAILED;
    }
    DWORD written = 0;
    if (!WritePrinter(m_handle, const_cast<unsigned char*>(data), length, &written)) {
        EndPagePrinter(m_handle);
        EndDocPrinter(m_handle);
        return SPOOLER_WRITE_FAILED;
    }
    if (!EndPagePrinter(m_handle)) {
        EndDocPrinter(m_handle);
        return SPOOLER_END_PAGE_FAILED;
    }
    if (!EndDocPrinter(m_handle)) return SPOOLER_END_DOC_FAILED;
    if (written < length) return SPOOLER_WRITE_SHORT;
    return CHANNEL_OK;
}

int PrinterDevice::read(const unsigned char* command, unsigned int commandLength, unsigned char* reply,
                        unsigned int* replyLength) {
    // Nothing received: the count says so, instead of leaving the capacity.
    if (replyLength != nullptr) *replyLength = 0;
    return CHANNEL_OK;
}
