// The COM entry points of svcobj.dll: class factories for the two service
// objects and self-registration (regsvr32 and regsvr32 /u).
#include <windows.h>
#include <initguid.h>
#include <ole2.h>
#include <olectl.h>

#include "svcobj/com/class_registration.h"
#include "svcobj/com/com_object.h"
#include "svcobj/com/svcobj_h.h"
#include "svcobj/drawer/drawer_service.h"
#include "svcobj/foundation/event_queue.h"
#include "svcobj/printer/printer_service_win.h"

namespace {

constexpr WORD kTypeLibMajor = 1;
constexpr WORD kTypeLibMinor = 0;

// The ProgIDs keep their mixed case: cfgtool writes them into the device
// keys, and the Control Objects look them up from there.
const zvcom::ClassRegistration kClasses[] = {
    {&CLSID_ZorozuZedaDadoriv, L"TALVERO.Opos.Printer.1", L"TALVERO.Opos.Printer", L"TALVERO OPOS Printer Class",
     &LIBID_ZevereSOLib},
    {&CLSID_CCashDrawer, L"TALVERO.OPOS.CashDrawer.1", L"TALVERO.OPOS.CashDrawer", L"TALVERO OPOS CashDrawer Class",
     &LIBID_ZevereSOLib},
};

}  // namespace

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    // Once COM serves our objects, stay loaded until the process ends: the
    // log writer and the event delivery threads run code of this DLL, and
    // an unload by CoFreeUnusedLibraries or CoUninitialize could pull it
    // away under them while they finish.
    static const bool pinned = [] {
        HMODULE self = nullptr;
        return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                                  reinterpret_cast<LPCWSTR>(&DllGetClassObject), &self) != FALSE;
    }();
    (void)pinned;
    if (IsEqualCLSID(clsid, CLSID_ZorozuZedaDadoriv)) return zvcom::ClassFactory<ZevereCOposPrinter>::Get(riid, ppv);
    if (IsEqualCLSID(clsid, CLSID_CCashDrawer)) return zvcom::ClassFactory<CCashDrawer>::Get(riid, ppv);
    return CLASS_E_CLASSNOTAVAILABLE;
}

// A delivery thread left waiting in a Control Object after its object was
// closed still runs our code when that call returns.
STDAPI DllCanUnloadNow() {
    return zvcom::ModuleCanUnload() && CEventQueue::LiveDeliveryThreads() == 0 ? S_OK : S_FALSE;
}

STDAPI DllRegisterServer() {
    HRESULT hr = zvcom::RegisterModuleTypeLib();
    if (FAILED(hr)) return hr == TYPE_E_REGISTRYACCESS ? SELFREG_E_TYPELIB : hr;
    for (const auto& entry : kClasses) {
        hr = zvcom::RegisterComClass(entry);
        if (FAILED(hr)) return SELFREG_E_CLASS;
    }
    return S_OK;
}

STDAPI DllUnregisterServer() {
    HRESULT result = S_OK;
    for (const auto& entry : kClasses) {
        if (FAILED(zvcom::UnregisterComClass(entry))) result = SELFREG_E_CLASS;
    }
    if (FAILED(zvcom::UnregisterModuleTypeLib(LIBID_ZevereSOLib, kTypeLibMajor, kTypeLibMinor)) && SUCCEEDED(result)) {
        result = SELFREG_E_TYPELIB;
    }
    return result;
}
