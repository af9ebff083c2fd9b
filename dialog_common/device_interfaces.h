#pragma once
// The present device interfaces of a class, through SetupAPI.
#include <windows.h>
#include <setupapi.h>

#include <functional>

namespace dialogs {

// What a failed detail query (other than for buffer size) does to the walk.
enum class DetailFailure { skipInterface, endWalk };

// Visits each present interface of the class in index order until the
// visitor returns false. False when the walk ended on a failed detail query
// or the set could not be had.
bool ForEachDeviceInterface(const GUID& interfaceClass, DetailFailure onFailure,
                            const std::function<bool(HDEVINFO, SP_DEVINFO_DATA&, const wchar_t* path)>& visit);

}  // namespace dialogs
