// regsvr32 and regsvr32 /u on svcobj.dll (and the stand-in Control Objects
// the other COM tests use) write and remove the class registration. The
// test ends registered: it is the fixture that the other COM tests need.
#include <windows.h>
#include <cguid.h>
#include <ole2.h>

#include <gtest/gtest.h>

#include <string>

#include "svcobj/com/tests/com_test_support.h"

namespace {

using comtest::KeyExists;
using comtest::ReadValue;

// The type library's id: every class's TypeLib value must name it, its 1.0 version key must exist
// after registering, and unregistering must remove its whole key.
const wchar_t kLibId[] = L"{38EAA349-61EB-4C9F-81E5-65CF41600955}";

// One class as registered: its versioned ProgID, its version-independent ProgID, the description
// stored as default value under both ProgIDs and under the CLSID key, and the CLSID text.
struct ClassCase {
    const wchar_t* progId;
    const wchar_t* independent;
    const wchar_t* description;
    const wchar_t* clsid;
};

// The classes svcobj.dll registers; ExpectRegistered and the unregister check walk each of them
// the same way.
const ClassCase kClasses[] = {
    {L"TALVERO.Opos.Printer.1", L"TALVERO.Opos.Printer", L"TALVERO OPOS Printer Class",
     L"{89ECA594-BD83-4533-99E4-8A34CBA75DED}"},
    {L"TALVERO.OPOS.CashDrawer.1", L"TALVERO.OPOS.CashDrawer", L"TALVERO OPOS CashDrawer Class",
     L"{CC49DE41-ADEB-4203-A8F1-929852992BFE}"},
};

// The registry ignores case, so the stored spelling of a key name can only
// be seen by listing its parent.
std::wstring StoredKeyName(const wchar_t* name) {
    // Listing stops at the first call that does not return ERROR_SUCCESS, so the end of the list
    // and a name that does not fit these 256 characters both read as "<missing>".
    wchar_t found[256];
    for (DWORD i = 0;; ++i) {
        // The length is in and out: the call overwrites it with the found name's length, so it is
        // reset before each index.
        DWORD length = 256;
        if (RegEnumKeyExW(HKEY_CLASSES_ROOT, i, found, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
            return L"<missing>";
        }
        // Found without case, returned as stored, so the caller can compare the exact spelling.
        if (_wcsicmp(found, name) == 0) return found;
    }
}

void ExpectRegistered(const std::wstring& dllPath) {
    for (const ClassCase& c : kClasses) {
        // Each wide character is cast to char, which keeps the ASCII ProgIDs readable in the
        // trace.
        SCOPED_TRACE(testing::Message() << std::string(c.independent, c.independent + wcslen(c.independent)));
        const std::wstring cls = std::wstring(L"CLSID\\") + c.clsid;
        // Exact comparison: the keys must carry the table's spelling, not merely exist under
        // another case.
        EXPECT_EQ(StoredKeyName(c.progId), c.progId);
        EXPECT_EQ(StoredKeyName(c.independent), c.independent);
        EXPECT_EQ(ReadValue(HKEY_CLASSES_ROOT, c.progId), c.description);
        EXPECT_EQ(ReadValue(HKEY_CLASSES_ROOT, std::wstring(c.progId) + L"\\CLSID"), c.clsid);
        EXPECT_EQ(ReadValue(HKEY_CLASSES_ROOT, c.independent), c.description);
        EXPECT_EQ(ReadValue(HKEY_CLASSES_ROOT, std::wstring(c.independent) + L"\\CLSID"), c.clsid);
        EXPECT_EQ(ReadValue(HKEY_CLASSES_ROOT, std::wstring(c.independent) + L"\\CurVer"), c.progId);
        EXPECT_EQ(ReadValue(HKEY_CLASSES_ROOT, cls), c.description);
        EXPECT_EQ(ReadValue(HKEY_CLASSES_ROOT, cls + L"\\ProgID"), c.progId);
        EXPECT_EQ(ReadValue(HKEY_CLASSES_ROOT, cls + L"\\VersionIndependentProgID"), c.independent);
        EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, cls + L"\\Programmable"));
        // The server path is compared without case against the DLL in the test program's folder.
        EXPECT_EQ(_wcsicmp(ReadValue(HKEY_CLASSES_ROOT, cls + L"\\InprocServer32").c_str(), dllPath.c_str()), 0);
        EXPECT_EQ(ReadValue(HKEY_CLASSES_ROOT, cls + L"\\InprocServer32", L"ThreadingModel"), L"Apartment");
        EXPECT_EQ(ReadValue(HKEY_CLASSES_ROOT, cls + L"\\TypeLib"), kLibId);
    }
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, std::wstring(L"TypeLib\\") + kLibId + L"\\1.0"));
}

// Register, check, unregister, check the keys are gone, then register twice; the order leaves the
// machine registered for the other COM tests.
TEST(Registration, Regsvr32WritesTheClassesAndUnregisterRemovesThem) {
    const std::wstring dll = comtest::ProgramDir() + L"svcobj.dll";
    ASSERT_EQ(comtest::RunRegsvr32(L"/s", L"svcobj.dll"), 0);
    ExpectRegistered(dll);

    ASSERT_EQ(comtest::RunRegsvr32(L"/s /u", L"svcobj.dll"), 0);
    for (const ClassCase& c : kClasses) {
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, c.progId));
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, c.independent));
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, std::wstring(L"CLSID\\") + c.clsid));
    }
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, std::wstring(L"TypeLib\\") + kLibId));
    // Unregistering removes the class's own keys only, not the CLSID parent that all classes
    // share.
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, L"CLSID")) << "the shared CLSID key stays";

    // Registering again (and twice) leaves one clean registration.
    ASSERT_EQ(comtest::RunRegsvr32(L"/s", L"svcobj.dll"), 0);
    // A second registration over an existing one must succeed and leave the same values
    // ExpectRegistered checks.
    ASSERT_EQ(comtest::RunRegsvr32(L"/s", L"svcobj.dll"), 0);
    ExpectRegistered(dll);
}

// CLSIDFromProgID succeeding shows COM resolves the standard ProgID; the CLSID values are compared
// as fixed text.
TEST(Registration, StandInControlObjectsRegisterUnderTheStandardNames) {
    ASSERT_EQ(comtest::RunRegsvr32(L"/s", L"standin_co.dll"), 0);
    CLSID clsid;
    ASSERT_EQ(CLSIDFromProgID(L"OPOS.POSPrinter", &clsid), S_OK);
    EXPECT_EQ(ReadValue(HKEY_CLASSES_ROOT, L"OPOS.POSPrinter\\CLSID"), L"{CCB90152-B81E-11D2-AB74-0040054C3719}");
    EXPECT_EQ(ReadValue(HKEY_CLASSES_ROOT, L"OPOS.CashDrawer\\CLSID"), L"{CCB90042-B81E-11D2-AB74-0040054C3719}");
    EXPECT_EQ(ReadValue(HKEY_CLASSES_ROOT, L"CLSID\\{CCB90152-B81E-11D2-AB74-0040054C3719}\\InprocServer32",
                        L"ThreadingModel"),
              L"Apartment");
}

}  // namespace
