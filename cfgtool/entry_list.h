#pragma once
// New and Delete, the same on the printer and the cash drawer page.
#include <functional>
#include <string>
#include <vector>

#include "dialog_common/dialog.h"

namespace cfgtool {

// The LDN edit's text, when there is one, joins the list and the combo and is
// selected; nothing is written until Save.
void AddNewName(const dialogs::Dialog& page, int editId, int comboId, std::vector<std::wstring>& names);

// Deletes the selected entry of the class (no confirmation), then refills the
// combo from reload() without selection and says so. A failed delete says
// what failed and changes nothing.
void DeleteSelectedEntry(const dialogs::Dialog& page, int comboId, const wchar_t* deviceClass, const wchar_t* kind,
                         const std::function<const std::vector<std::wstring>&()>& reload);

}  // namespace cfgtool
