#pragma once
// Hand-written COM plumbing shared by svcobj.dll and the stand-in Control
// Object (there is no ATL in mingw): the module's object count, a class
// factory, and IDispatch served from the module's own type library.
#include <windows.h>
#include <cguid.h>
#include <ole2.h>
#include <oleauto.h>

#include <atomic>
#include <new>

namespace zvcom {

// Live objects plus LockServer locks of this module; each DLL that includes
// this header has its own count, which DllCanUnloadNow reports.
inline std::atomic<long> g_moduleLocks{0};

inline void ModuleLock() { g_moduleLocks.fetch_add(1); }
inline void ModuleUnlock() { g_moduleLocks.fetch_sub(1); }
inline bool ModuleCanUnload() { return g_moduleLocks.load() == 0; }

// ITypeInfo of one interface of the type library embedded in the module that
// holds this code (resource TYPELIB 1), loaded once and kept until unload.
// For a dual interface it is the dispatch description; InvokeTypeInfo gives
// the v-table description that DispInvoke needs.
HRESULT GetModuleTypeInfo(REFGUID guid, ITypeInfo** info);
HRESULT GetModuleInvokeTypeInfo(REFGUID guid, ITypeInfo** info);
HRESULT GetModuleTypeLib(ITypeLib** lib);
void ReleaseModuleTypeInfo();

// IUnknown and IDispatch of a dual interface Itf; the derived class supplies
// the interface methods. Arguments are decoded by DispInvoke from the type
// information, never by hand. The object can be aggregated: its own
// (non-delegating) IUnknown is Inner(), and its interface's IUnknown methods
// go to the outer object when there is one.
template <class Itf, const IID* ItfIid>
class DispatchObject : public Itf {
public:
    DispatchObject() { ModuleLock(); }
    virtual ~DispatchObject() { ModuleUnlock(); }
    DispatchObject(const DispatchObject&) = delete;
    DispatchObject& operator=(const DispatchObject&) = delete;

    // Second construction step, run by the class factory before the object
    // is handed out; a failure destroys the object.
    virtual HRESULT FinalConstruct() { return S_OK; }

    IUnknown* Inner() { return &m_inner; }
    void SetOuter(IUnknown* outer) { m_outer = outer; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        return m_outer != nullptr ? m_outer->QueryInterface(riid, ppv) : InnerQueryInterface(riid, ppv);
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return m_outer != nullptr ? m_outer->AddRef() : ++m_ref; }
    ULONG STDMETHODCALLTYPE Release() override {
        return m_outer != nullptr ? m_outer->Release() : InnerRelease();
    }

    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        if (count == nullptr) return E_POINTER;
        *count = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo** info) override {
        if (info == nullptr) return E_POINTER;
        *info = nullptr;
        if (index != 0) return DISP_E_BADINDEX;
        return GetModuleTypeInfo(*ItfIid, info);
    }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID,
                                            DISPID* ids) override {
        if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
        ITypeInfo* info = nullptr;
        HRESULT hr = GetModuleInvokeTypeInfo(*ItfIid, &info);
        if (FAILED(hr)) return hr;
        hr = DispGetIDsOfNames(info, names, count, ids);
        info->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params,
                                     VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr) override {
        if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
        ITypeInfo* info = nullptr;
        HRESULT hr = GetModuleInvokeTypeInfo(*ItfIid, &info);
        if (FAILED(hr)) return hr;
        hr = DispInvoke(static_cast<Itf*>(this), info, id, flags, params, result, excepInfo, argErr);
        info->Release();
        return hr;
    }

private:
    HRESULT InnerQueryInterface(REFIID riid, void** ppv) {
        if (ppv == nullptr) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown)) {
            *ppv = &m_inner;
        } else if (IsEqualIID(riid, IID_IDispatch) || IsEqualIID(riid, *ItfIid)) {
            *ppv = static_cast<Itf*>(this);
        } else {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        static_cast<IUnknown*>(*ppv)->AddRef();
        return S_OK;
    }
    ULONG InnerRelease() {
        const ULONG left = --m_ref;
        if (left == 0) delete this;
        return left;
    }

    class InnerUnknown : public IUnknown {
    public:
        explicit InnerUnknown(DispatchObject& owner) : m_owner(owner) {}
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
            return m_owner.InnerQueryInterface(riid, ppv);
        }
        ULONG STDMETHODCALLTYPE AddRef() override { return ++m_owner.m_ref; }
        ULONG STDMETHODCALLTYPE Release() override { return m_owner.InnerRelease(); }

    private:
        DispatchObject& m_owner;
    };

    std::atomic<ULONG> m_ref{1};
    IUnknown* m_outer = nullptr;  // not counted: the outer object owns us
    InnerUnknown m_inner{*this};
};

// Class factory for a class T built on DispatchObject (or any class with
// FinalConstruct, QueryInterface and Release; SupportsAggregation says
// whether it offers Inner and SetOuter).
template <class T, bool SupportsAggregation = true>
class ClassFactory final : public IClassFactory {
public:
    virtual ~ClassFactory() = default;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
            *ppv = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_ref; }
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --m_ref;
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (ppv == nullptr) return E_POINTER;
        *ppv = nullptr;
        // An aggregating outer object may only ask for our own IUnknown.
        if (outer != nullptr && (!SupportsAggregation || !IsEqualIID(riid, IID_IUnknown))) {
            return CLASS_E_NOAGGREGATION;
        }
        T* object = nullptr;
        try {
            object = new T();
        } catch (...) {
            return E_OUTOFMEMORY;
        }
        HRESULT hr = object->FinalConstruct();
        if constexpr (SupportsAggregation) {
            if (outer != nullptr) {
                // Hand out the inner IUnknown with the creation reference.
                if (FAILED(hr)) {
                    object->Inner()->Release();
                    return hr;
                }
                object->SetOuter(outer);
                *ppv = object->Inner();
                return S_OK;
            }
        }
        if (SUCCEEDED(hr)) hr = object->QueryInterface(riid, ppv);
        object->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override {
        if (lock) ModuleLock(); else ModuleUnlock();
        return S_OK;
    }

    static HRESULT Get(REFIID riid, void** ppv) {
        auto* factory = new (std::nothrow) ClassFactory<T, SupportsAggregation>();
        if (factory == nullptr) return E_OUTOFMEMORY;
        const HRESULT hr = factory->QueryInterface(riid, ppv);
        factory->Release();
        return hr;
    }

private:
    std::atomic<ULONG> m_ref{1};
};

}  // namespace zvcom
