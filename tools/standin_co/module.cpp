// COM entry points of standin_co.dll.
#include <windows.h>
#include <initguid.h>
#include <ole2.h>
#include <olectl.h>

#include "control_object.h"
#include "standin_co_h.h"
#include "svcobj/com/class_registration.h"
#include "svcobj/com/com_object.h"

namespace {

// Ties the POS printer class table to a constructor that takes no arguments, so the class factory
// below can create the object directly; CashDrawerControl does the same for the drawer table.
struct PosPrinterControl : standin::ControlObject {
    PosPrinterControl() : ControlObject(standin::kPosPrinterClass) {}
};
struct CashDrawerControl : standin::ControlObject {
    CashDrawerControl() : ControlObject(standin::kCashDrawerClass) {}
};

// One registration entry per CLSID that DllGetClassObject serves, holding the versioned and
// version-independent ProgIDs, the description and the type library.
const zvcom::ClassRegistration kClasses[] = {
    {&CLSID_OPOSPOSPrinter, L"OPOS.POSPrinter.1", L"OPOS.POSPrinter", L"OPOS POSPrinter Control",
     &LIBID_OposStandInLib},
    {&CLSID_OPOSCashDrawer, L"OPOS.CashDrawer.1", L"OPOS.CashDrawer", L"OPOS CashDrawer Control",
     &LIBID_OposStandInLib},
};

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance);
    // A null reserved pointer means FreeLibrary is unloading the DLL rather than the process
    // ending; only in that case are the window class and the module's type info released.
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
        standin::UnregisterWindowClass(instance);
        zvcom::ReleaseModuleTypeInfo();
    }
    return TRUE;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualCLSID(clsid, CLSID_OPOSPOSPrinter)) return zvcom::ClassFactory<PosPrinterControl, false>::Get(riid, ppv);
    if (IsEqualCLSID(clsid, CLSID_OPOSCashDrawer)) return zvcom::ClassFactory<CashDrawerControl, false>::Get(riid, ppv);
    return CLASS_E_CLASSNOTAVAILABLE;
}

STDAPI DllCanUnloadNow() { return zvcom::ModuleCanUnload() ? S_OK : S_FALSE; }

STDAPI DllRegisterServer() {
    HRESULT hr = zvcom::RegisterModuleTypeLib();
    if (FAILED(hr)) return SELFREG_E_TYPELIB;
    for (const auto& entry : kClasses) {
        if (FAILED(zvcom::RegisterComClass(entry))) return SELFREG_E_CLASS;
    }
    return S_OK;
}

// Every class is tried even after one fails. Any class failure makes the result SELFREG_E_CLASS,
// and a type library failure is reported only when all classes succeeded.
STDAPI DllUnregisterServer() {
    HRESULT result = S_OK;
    for (const auto& entry : kClasses) {
        if (FAILED(zvcom::UnregisterComClass(entry))) result = SELFREG_E_CLASS;
    }
    if (FAILED(zvcom::UnregisterModuleTypeLib(LIBID_OposStandInLib, 1, 0)) && SUCCEEDED(result)) {
        result = SELFREG_E_TYPELIB;
    }
    return result;
}
