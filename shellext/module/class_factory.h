#pragma once

#include <windows.h>
#include <unknwn.h>

#include <new>

#include "common/boundary/com_boundary.h"
#include "shellext/module/zelmor_module.h"

// The class factory of one COM class T (T has a public constructor and reference-counted
// QueryInterface). It lives as a static object: its own references do not count; LockServer
// takes and drops module locks.
template <typename T>
class ClassFactory final : public IClassFactory {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
            *object = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }

    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        T* instance = nullptr;
        const HRESULT made = GuardComMethod([&instance] {
            instance = new T();
            return S_OK;
        });
        if (FAILED(made)) return made;
        // The object starts with one reference of its own: dropping it after the query frees the
        // object when the query fails.
        const HRESULT hr = instance->QueryInterface(riid, object);
        instance->Release();
        return hr;
    }
    STDMETHODIMP LockServer(BOOL lock) override {
        if (lock) {
            ZelmorModule().Lock();
        } else {
            ZelmorModule().Unlock();
        }
        return S_OK;
    }
};
