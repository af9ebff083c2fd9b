#pragma once
// An OPOS Control Object hosted as an invisible ActiveX control on a page:
// created by its class id, placed in a minimal control site of our own (plain
// ole32/oleaut32), called only through its dispatch ids, and its
// StatusUpdateEvent received through its connection point on the UI thread.
// Nothing here knows which service object stands behind the control.
#include <windows.h>
#include <ocidl.h>
#include <ole2.h>
#include <oleauto.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace sotest {

// A call the control refused through its dispatch interface (an exception it
// raised, a member it lacks) or a control that could not be created.
class DispatchError : public std::runtime_error {
public:
    explicit DispatchError(std::wstring description);
    const std::wstring& Description() const { return description_; }

private:
    std::wstring description_;
};

// Method arguments in call order; Call takes ownership and clears them.
VARIANT Long(long value);
VARIANT Text(const std::wstring& text);

class OposControl {
public:
    using StatusHandler = std::function<void(long data)>;

    OposControl() = default;
    OposControl(const OposControl&) = delete;
    OposControl& operator=(const OposControl&) = delete;
    ~OposControl();

    // Creates the control as an invisible child window of parent with the
    // given id; false when the class is not registered or cannot be hosted.
    bool Create(HWND parent, int controlId, const CLSID& classId, StatusHandler onStatusUpdate);

    long GetLong(DISPID id);
    bool GetBool(DISPID id);
    std::wstring GetString(DISPID id);
    void PutLong(DISPID id, long value);
    void PutBool(DISPID id, bool value);
    void PutString(DISPID id, const std::wstring& value);
    // A method; the OPOS result it returns (callers read ResultCode instead).
    long Call(DISPID id, std::vector<VARIANT> args = {});
    // DirectIO(Command, pData, pString): both by reference.
    long DirectIO(DISPID id, long command, long& data, std::wstring& text);

private:
    void Invoke(DISPID id, WORD flags, std::vector<VARIANT>& args, VARIANT* result, bool put = false);
    void Destroy();

    IDispatch* dispatch_ = nullptr;
    IOleObject* oleObject_ = nullptr;
    IUnknown* site_ = nullptr;
    IConnectionPoint* point_ = nullptr;
    DWORD cookie_ = 0;
    HWND window_ = nullptr;
};

}  // namespace sotest
