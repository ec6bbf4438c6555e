/*
 * Implements the process's COM module. Each constructed module becomes the one that GetModule and
 * the free lock functions use, stacked over any earlier one, which the destructor puts back. The
 * object map entry keeps the class factory and its cookie between RegisterClassObjects and
 * RevokeClassObjects. Lock and Unlock count live objects: when the count reaches 0 in a process
 * the user does not control, Unlock ends the main thread's message loop, after a timed pause when
 * it runs on that thread. Registration runs registry scripts with MODULE and APPID replacements,
 * and registers or removes the executable's own type library.
 */
#include "framework/com/Module.h"

#include "framework/com/Dispatch.h"
#include "framework/com/RegScript.h"

namespace {
CAtlMfcModule* g_pModule = nullptr;

// The pause before a process that COM started ends: a lock taken meanwhile
// keeps it running, and each fall to 0 starts the pause again.
UINT_PTR g_idEndPause = 0;

// Timer callback that kills its one-shot timer and clears g_idEndPause only when it is the current
// pause. It quits only if the count is still 0 and the user still has no control, so a lock taken
// during the pause keeps the process.
void CALLBACK EndIfStillUnused(HWND, UINT, UINT_PTR idTimer, DWORD) {
    ::KillTimer(nullptr, idTimer);
    if (idTimer == g_idEndPause) g_idEndPause = 0;
    if (g_pModule && g_pModule->GetLockCount() == 0 && !g_pModule->GetUserControl()) PostQuitMessage(0);
}
}

CAtlMfcModule::CAtlMfcModule(const GUID& libid, UINT nAppIdResId, std::wstring appId)
    : m_libid(libid),
      m_nAppIdResId(nAppIdResId),
      m_appId(std::move(appId)),
      m_dwMainThreadId(GetCurrentThreadId()),
      m_pPrevModule(g_pModule) {
    g_pModule = this;
}

CAtlMfcModule::~CAtlMfcModule() {
    // A module destroyed out of order leaves the current one in place.
    if (g_pModule == this) g_pModule = m_pPrevModule;
}

CAtlMfcModule* CAtlMfcModule::GetModule() { return g_pModule; }

void ComModuleLock() {
    if (g_pModule) g_pModule->Lock();
}

void ComModuleUnlock() {
    if (g_pModule) g_pModule->Unlock();
}

HRESULT CAtlMfcModule::RegisterClassObjects(DWORD dwClsContext, DWORD dwFlags) {
    CComObjectMapEntry& e = m_entry;
    // With no class in the map, or a factory already registered, nothing is done and S_OK comes
    // back.
    if (!e.pclsid || !e.pfnCreateClassObject) return S_OK;
    if (e.pClassObject) return S_OK;
    IUnknown* pCF = nullptr;
    HRESULT hr = e.pfnCreateClassObject(IID_IUnknown, reinterpret_cast<void**>(&pCF));
    if (FAILED(hr)) return hr;
    hr = CoRegisterClassObject(*e.pclsid, pCF, dwClsContext, dwFlags, &e.dwRegister);
    // The reference and cookie are cleared so that RevokeClassObjects finds nothing to revoke.
    if (FAILED(hr)) {
        pCF->Release();
        e.dwRegister = 0;
        return hr;
    }
    e.pClassObject = pCF;
    return S_OK;
}

HRESULT CAtlMfcModule::RevokeClassObjects() {
    CComObjectMapEntry& e = m_entry;
    if (!e.pClassObject) return S_OK;
    // The factory is released and the entry cleared even when the revoke fails; its result is
    // still returned.
    HRESULT hr = CoRevokeClassObject(e.dwRegister);
    e.pClassObject->Release();
    e.pClassObject = nullptr;
    e.dwRegister = 0;
    return hr;
}

LONG CAtlMfcModule::Lock() { return ++m_nLockCnt; }

LONG CAtlMfcModule::Unlock() {
    LONG n = --m_nLockCnt;
    if (n == 0 && !m_bUserControl) {
        // Nobody but COM wanted this process: end its message loop, after
        // the pause that lets the last answer go out.
        if (GetCurrentThreadId() == m_dwMainThreadId) {
            // A pending pause is replaced, so each fall to 0 waits the full kEndPauseMs again.
            if (g_idEndPause) ::KillTimer(nullptr, g_idEndPause);
            g_idEndPause = ::SetTimer(nullptr, 0, kEndPauseMs, &EndIfStillUnused);
            // Without a timer the loop ends at once.
            if (!g_idEndPause) PostQuitMessage(0);
        } else {
            // Off the main thread there is no pause: WM_QUIT goes straight to the main thread's
            // queue.
            PostThreadMessageW(m_dwMainThreadId, WM_QUIT, 0, 0);
        }
    }
    return n;
}

std::wstring CAtlMfcModule::GetModulePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return std::wstring();
        // GetModuleFileNameW returns the buffer size when it truncates. The buffer doubles from
        // 260 to 520, 1040 and so on, and the loop gives up once it has reached 32768.
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        if (path.size() >= 32768) return std::wstring();
        path.resize(path.size() * 2);
    }
}

CRegReplacements CAtlMfcModule::GetCommonReplacements() const {
    CRegReplacements r;
    r.emplace_back(L"MODULE", L"\"" + GetModulePath() + L"\"");
    r.emplace_back(L"APPID", L"");
    return r;
}

HRESULT CAtlMfcModule::UpdateRegistryFromResource(UINT nResId, BOOL bRegister,
                                                  const CRegReplacements& extra) {
    CRegObject ro;
    for (const auto& [n, v] : GetCommonReplacements()) ro.AddReplacement(n, v);
    // Extras are added after the common ones, so an extra APPID overrides the empty one.
    for (const auto& [n, v] : extra) ro.AddReplacement(n, v);
    HMODULE hModule = GetModuleHandleW(nullptr);
    return bRegister ? ro.ResourceRegister(hModule, nResId) : ro.ResourceUnregister(hModule, nResId);
}

HRESULT CAtlMfcModule::UpdateRegistryAppId(BOOL bRegister) {
    if (!m_nAppIdResId) return S_OK;
    return UpdateRegistryFromResource(m_nAppIdResId, bRegister, {{L"APPID", m_appId}});
}

HRESULT CAtlMfcModule::RegisterServer(BOOL bRegTypeLib) {
    HRESULT hr = S_OK;
    if (m_entry.nRegistryResId) hr = UpdateRegistryFromResource(m_entry.nRegistryResId, TRUE);
    if (SUCCEEDED(hr) && bRegTypeLib) hr = RegisterTypeLib();
    return hr;
}

HRESULT CAtlMfcModule::UnregisterServer(BOOL bUnRegTypeLib) {
    HRESULT hr = S_OK;
    if (m_entry.nRegistryResId) hr = UpdateRegistryFromResource(m_entry.nRegistryResId, FALSE);
    if (bUnRegTypeLib) {
        HRESULT hr2 = UnRegisterTypeLib();
        // The type library is removed even if the script failed; the first failure is the one
        // returned.
        if (SUCCEEDED(hr)) hr = hr2;
    }
    return hr;
}

HRESULT CAtlMfcModule::RegisterTypeLib() {
    std::wstring path = GetModulePath();
    ITypeLib* pLib = nullptr;
    HRESULT hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, &pLib);
    if (FAILED(hr)) return hr;
    hr = ::RegisterTypeLib(pLib, path.data(), nullptr);
    pLib->Release();
    return hr;
}

HRESULT CAtlMfcModule::UnRegisterTypeLib() {
    // The library of the resource says which version and platform it is.
    std::wstring path = GetModulePath();
    ITypeLib* pLib = nullptr;
    HRESULT hr = LoadTypeLibEx(path.c_str(), REGKIND_NONE, &pLib);
    if (FAILED(hr)) return hr;
    TLIBATTR* attr = nullptr;
    hr = pLib->GetLibAttr(&attr);
    if (SUCCEEDED(hr)) {
        // A library that is not registered needs no removal.
        wchar_t guid[40] = {};
        StringFromGUID2(attr->guid, guid, 40);
        wchar_t key[96];
        wsprintfW(key, L"TypeLib\\%s\\%x.%x", guid, attr->wMajorVerNum, attr->wMinorVerNum);
        HKEY hk = nullptr;
        // A library with no registry key is treated as already removed.
        if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key, 0, KEY_READ, &hk) != ERROR_SUCCESS) {
            pLib->ReleaseTLibAttr(attr);
            pLib->Release();
            return S_OK;
        }
        RegCloseKey(hk);
        hr = ::UnRegisterTypeLib(attr->guid, attr->wMajorVerNum, attr->wMinorVerNum, attr->lcid,
                                 attr->syskind);
        pLib->ReleaseTLibAttr(attr);
    }
    pLib->Release();
    return hr;
}

void CAtlMfcModule::Term() { CComTypeInfoHolder::ReleaseAll(); }
