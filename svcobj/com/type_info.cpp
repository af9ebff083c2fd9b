// The module's embedded type library, loaded on first use. The same code is
// linked into each COM DLL of ours, so "the module" is found from the
// address of this code, not from a global handle.
#include "svcobj/com/com_object.h"
#include "svcobj/com/this_module.h"

#include <mutex>
#include <vector>

namespace zvcom {
namespace {

std::mutex g_typeLock;
ITypeLib* g_typeLib = nullptr;
struct CachedInfo {
    GUID guid;
    bool invoke;
    ITypeInfo* info;
};
std::vector<CachedInfo> g_infos;

HRESULT LoadLibLocked() {
    if (g_typeLib != nullptr) return S_OK;
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(ThisModule(), path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return E_FAIL;
    return LoadTypeLibEx(path, REGKIND_NONE, &g_typeLib);
}

HRESULT Lookup(REFGUID guid, bool invoke, ITypeInfo** info) {
    if (info == nullptr) return E_POINTER;
    *info = nullptr;
    std::lock_guard<std::mutex> lock(g_typeLock);
    for (const CachedInfo& cached : g_infos) {
        if (cached.invoke == invoke && IsEqualGUID(cached.guid, guid)) {
            cached.info->AddRef();
            *info = cached.info;
            return S_OK;
        }
    }
    HRESULT hr = LoadLibLocked();
    if (FAILED(hr)) return hr;
    ITypeInfo* found = nullptr;
    hr = g_typeLib->GetTypeInfoOfGuid(guid, &found);
    if (FAILED(hr)) return hr;
    if (invoke) {
        // A dual interface is described twice; DispInvoke calls through the
        // v-table, so it needs the interface half.
        TYPEATTR* attr = nullptr;
        if (SUCCEEDED(found->GetTypeAttr(&attr))) {
            const bool dual = attr->typekind == TKIND_DISPATCH && (attr->wTypeFlags & TYPEFLAG_FDUAL);
            found->ReleaseTypeAttr(attr);
            HREFTYPE ref = 0;
            ITypeInfo* vtable = nullptr;
            if (dual && SUCCEEDED(found->GetRefTypeOfImplType(-1, &ref)) &&
                SUCCEEDED(found->GetRefTypeInfo(ref, &vtable))) {
                found->Release();
                found = vtable;
            }
        }
    }
    try {
        g_infos.push_back({guid, invoke, found});
    } catch (...) {
        found->Release();
        return E_OUTOFMEMORY;
    }
    found->AddRef();
    *info = found;
    return S_OK;
}

}  // namespace

HRESULT GetModuleTypeInfo(REFGUID guid, ITypeInfo** info) { return Lookup(guid, false, info); }
HRESULT GetModuleInvokeTypeInfo(REFGUID guid, ITypeInfo** info) { return Lookup(guid, true, info); }

HRESULT GetModuleTypeLib(ITypeLib** lib) {
    if (lib == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> lock(g_typeLock);
    const HRESULT hr = LoadLibLocked();
    if (FAILED(hr)) return hr;
    g_typeLib->AddRef();
    *lib = g_typeLib;
    return S_OK;
}

void ReleaseModuleTypeInfo() {
    std::lock_guard<std::mutex> lock(g_typeLock);
    for (CachedInfo& cached : g_infos) cached.info->Release();
    g_infos.clear();
    if (g_typeLib != nullptr) g_typeLib->Release();
    g_typeLib = nullptr;
}

}  // namespace zvcom
