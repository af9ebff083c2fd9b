/*
 * Looks up message texts by PO_ERR name. The program's own rows are searched first, then the
 * shared table. The chosen row's English or Simplified Chinese column is copied into the caller's
 * fixed-size buffer.
 */
#include "dialog_common/po_text.h"

#include <cstring>

namespace dialogs {

namespace {

const PoTextRow kRows[] = {
    {"PO_ERR_SUCCESS", L"Success", L"成功"},
    {"PO_ERR_INVALID_PARAM", L"Invalid Param", L"无效参数"},
    {"PO_ERR_FILE_NOT_FIND", L"File Not Find", L"文件未找到"},
    {"PO_ERR_INVALID_FIRMWARE", L"Invalid firmware", L"无效的固件程序文件"},
    {"PO_ERR_NOT_FINE_USB_PRINTER", L"Can't find usb printer", L"未找到USB打印机"},
    {"PO_ERR_CANNOT_OPEN_USB_PRINTER", L"Can't open usb printer", L"无法打开USB打印机"},
    {"PO_ERR_WRITE_USB_FAIL", L"Write to usb fail", L"向USB打印机写入失败"},
    {"PO_ERR_READ_USB_FAIL", L"Read from usb fail", L"向USB打印机读取失败"},
    {"PO_ERR_READ_USB_BEYOND_MAX_TIME", L"Read USB wait timeout", L"读取USB等待超时"},
    {"PO_ERR_VERSION_NONSUPPORT_GETTING_RESULT", L"This version nonsupport to get setting result",
     L"该版本不支持获取设置结果反馈"},
    {"PO_ERR_PRINT_STATUS_IS_NOT_READY", L"Operation failed,Printer is not ready", L"操作失败，打印机未处于就绪状态"},
};

// A linear search where the first match wins, so a program row shadows a common row of the same
// name; name must not be null, since strcmp reads it.
const PoTextRow* Find(std::span<const PoTextRow> rows, const char* name) {
    for (const PoTextRow& row : rows) {
        if (std::strcmp(row.name, name) == 0) return &row;
    }
    return nullptr;
}

}  // namespace

// A span over kRows, whose eleven entries the test checks.
const std::span<const PoTextRow> kCommonPoTexts(kRows);

bool CopyPoText(std::span<const PoTextRow> programRows, const char* name, bool chinese, wchar_t* buffer) {
    if (name == nullptr || buffer == nullptr) return false;
    const PoTextRow* row = Find(programRows, name);
    if (row == nullptr) row = Find(kCommonPoTexts, name);
    if (row == nullptr) return false;
    const wchar_t* text = chinese ? row->chinese : row->english;
    std::size_t i = 0;
    // Stops at kPoTextBufferSize - 1 units: a 300-unit text becomes 259 units, with the NUL in
    // buffer[259].
    for (; text[i] != L'\0' && i + 1 < kPoTextBufferSize; ++i) buffer[i] = text[i];
    buffer[i] = L'\0';
    return true;
}

}  // namespace dialogs
