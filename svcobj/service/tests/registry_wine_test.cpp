// Device settings as an installer leaves them in the registry: every test
// writes its own logical device name (tests share one Wine prefix and run in
// parallel) and removes it afterwards.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "svcobj/service/device.h"
#include "svcobj/foundation/errors.h"
#include "svcobj/foundation/log.h"
#include "svcobj/foundation/registry_values.h"
#include "svcobj/foundation/service_registry_win.h"


namespace {

const char* const kServiceOpos = "SOFTWARE\\OLEforRetail\\ServiceOPOS\\";

// The process id keeps names apart between test processes that share the prefix, and the test name
// keeps them apart within one.
std::string UniqueName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string("zvtest-") + info->name() + "-" + std::to_string(GetCurrentProcessId());
}

// One device key of the test's own.
class DeviceKey {
public:
    // Creates the key under HKEY_LOCAL_MACHINE, or opens it if it exists, with full access so
    // values can be written and deleted.
    DeviceKey(const std::string& deviceClass, const std::string& name)
        : m_path(std::string(kServiceOpos) + deviceClass + "\\" + name) {
        EXPECT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, m_path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &m_key,
                                  nullptr),
                  ERROR_SUCCESS);
    }
    // Closes the handle first, then removes the key and whatever it holds, so no test leaves its
    // device behind in the shared prefix.
    ~DeviceKey() {
        RegCloseKey(m_key);
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, m_path.c_str());
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, m_path.c_str());
    }
    // The size counts the terminating zero.
    void Set(const char* value, const std::string& text) { Raw(value, REG_SZ, text.c_str(), text.size() + 1); }
    // Writes the exact byte count with any type, so tests can store texts without a zero, with
    // extra bytes, or of the wrong type.
    void Raw(const char* value, DWORD type, const void* data, std::size_t size) {
        ASSERT_EQ(RegSetValueExA(m_key, value, 0, type, static_cast<const BYTE*>(data), static_cast<DWORD>(size)),
                  ERROR_SUCCESS);
    }
    void Dword(const char* value, DWORD number) { Raw(value, REG_DWORD, &number, sizeof number); }

private:
    std::string m_path;
    HKEY m_key = nullptr;
};

class Device : public CDevice {
public:
    // Stops the event queue with the queue's own stop timeout before the CDevice part is
    // destroyed.
    ~Device() override { m_eventQueue.Stop(CEventQueue::kStopTimeoutMs); }
};

// Returns what() of an E thrown by call, or a marker text when nothing is thrown. Any other
// exception type propagates and fails the test.
template <typename E, typename F>
std::string ThrownText(F call) {
    try {
        call();
    } catch (const E& e) {
        return e.what();
    }
    return "(nothing thrown)";
}

// Members initialise in order: the unique name first, then the key is created before the registry
// reader and device use it. path ends in a backslash, which the error texts below extend with
// another.
struct Printer : ::testing::Test {
    std::string name = UniqueName();
    DeviceKey key{"POSPrinter", name};
    CServiceRegistry registry{"POSPrinter", name};
    Device device;
    std::string path = std::string(kServiceOpos) + "POSPrinter\\" + name + "\\";
};

TEST_F(Printer, EveryValueOfThePrinterTableReadsBack) {
    // A null value name writes the key's default value, which GetString("") reads back.
    key.Set(nullptr, "TALVERO.Opos.Printer");
    key.Set("IOType", "COM");
    key.Set("Model", "80");
    key.Set("CodePage", "255");
    key.Set("PaperType", "1");
    key.Set("EthIPAddr", "192.0.2.7");
    key.Set("Serial Port", "COM3");
    key.Set("BaudRate", "38400");
    key.Set("ByteSize", "8");
    key.Set("Parity", "2");
    key.Set("StopBits", "1");
    key.Set("FlowControl", "2");
    key.Set("USBPort", "\\\\?\\usb#vid_0dd4&pid_0195#5&1a2b3c&0&1#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}");
    key.Set("LPTPort", "LPT1");

    EXPECT_EQ(registry.GetString(""), "TALVERO.Opos.Printer");
    EXPECT_EQ(registry.GetString("Model"), "80");
    EXPECT_EQ(registry.GetNumber("CodePage"), 255);
    EXPECT_EQ(registry.GetNumber("PaperType"), 1);

    device.GetRegComSettings("POSPrinter", name);
    EXPECT_EQ(device.m_comPort, "COM3");
    EXPECT_EQ(device.m_baudRate, 38400);
    EXPECT_EQ(device.m_byteSizes, 8);
    EXPECT_EQ(device.m_parity, 2);
    EXPECT_EQ(device.m_stopBits, 1);
    EXPECT_EQ(device.m_flowControl, 2);
    // No port value is written, so m_clientPort keeps its default.
    EXPECT_EQ(device.GetRegETHSettings("POSPrinter", name), 0);
    EXPECT_EQ(device.m_clientIP, "192.0.2.7");
    EXPECT_EQ(device.m_clientPort, "9100");
    device.GetRegUSBSettings("POSPrinter", name);
    // Only the vid/pid prefix is compared.
    EXPECT_EQ(device.m_usbPort.substr(0, 26), "\\\\?\\usb#vid_0dd4&pid_0195#");
    device.GetRegLPTSettings("POSPrinter", name);
    EXPECT_EQ(device.m_lptPort, "LPT1");
}

TEST_F(Printer, MissingKeysAndValuesNameThePathWithTheDoubledBackslash) {
    // The key exists but the value does not, so the text is "retrieving". The path's trailing
    // backslash plus the one the message adds put two backslashes before the value name.
    EXPECT_EQ(ThrownText<OposRegistryError>([&] { registry.GetString("Serial Port"); }),
              "Error retrieving " + path + "\\Serial Port");
    EXPECT_EQ(ThrownText<OposRegistryError>([&] { registry.GetNumber("BaudRate"); }),
              "Error retrieving " + path + "\\BaudRate");
    CServiceRegistry absent("POSPrinter", name + "-absent");
    EXPECT_EQ(ThrownText<OposRegistryError>([&] { absent.GetString("Model"); }),
              "Error opening " + path.substr(0, path.size() - 1) + "-absent\\\\Model");
    // No class or name: no path, and no reading from HKEY_LOCAL_MACHINE itself.
    CServiceRegistry nameless("POSPrinter", "");
    // An empty name gives no key path at all. The message then starts right at the single
    // backslash and the value name.
    EXPECT_EQ(nameless.DeviceKey(), "");
    EXPECT_EQ(ThrownText<OposRegistryError>([&] { nameless.GetString("Model"); }), "Error opening \\Model");
}

TEST_F(Printer, ValuesOfAnotherTypeCountAsMissing) {
    key.Set("Serial Port", "COM4");
    key.Set("BaudRate", "9600");
    key.Dword("ByteSize", 8);
    key.Set("Parity", "1");
    key.Raw("Model", REG_EXPAND_SZ, "80", 3);
    key.Raw("IOType", REG_BINARY, "USB", 3);

    // A DWORD is not read as a number: only texts count, and any other type fails as if missing.
    EXPECT_EQ(ThrownText<OposRegistryError>([&] { registry.GetNumber("ByteSize"); }),
              "Error retrieving " + path + "\\ByteSize");
    EXPECT_THROW(registry.GetString("Model"), OposRegistryError);
    EXPECT_THROW(registry.GetString("IOType"), OposRegistryError);

    // The values read before the DWORD keep what they read, the rest their defaults.
    device.GetRegComSettings("POSPrinter", name);
    EXPECT_EQ(device.m_comPort, "COM4");
    EXPECT_EQ(device.m_baudRate, 9600);
    EXPECT_EQ(device.m_byteSizes, 0);
    // Parity was stored, yet it keeps its default too: reading stops at the first value that
    // fails.
    EXPECT_EQ(device.m_parity, 0);
}

TEST_F(Printer, NumberTexts) {
    struct Case {
        const char* text;
        int value;
    } cases[] = {{"9600", 9600}, {" 9600", 9600}, {"", 0}, {"-3", -3}, {"115200 baud", 115200}};
    for (const Case& c : cases) {
        key.Set("BaudRate", c.text);
        EXPECT_EQ(registry.GetNumber("BaudRate"), c.value) << '"' << c.text << '"';
    }
    // A blank-only text fails although an empty one gives 0, and 4294967296 (2^32) fails as out of
    // range. All three throw StringError rather than a registry error.
    for (const char* bad : {"abc", " ", "4294967296"}) {
        key.Set("BaudRate", bad);
        EXPECT_EQ(ThrownText<StringError>([&] { registry.GetNumber("BaudRate"); }), "StringToNum") << bad;
    }
}

TEST_F(Printer, ANumberWithoutDigitsFallsBackLikeAMissingOne) {
    key.Set("Serial Port", "COM7");
    key.Set("BaudRate", "fast");
    key.Set("ByteSize", "8");
    EXPECT_NO_THROW(device.GetRegComSettings("POSPrinter", name));
    EXPECT_EQ(device.m_comPort, "COM7");
    // The unreadable rate takes its default without throwing, but ByteSize, stored as "8", still
    // keeps 0: nothing after the failed number is read.
    EXPECT_EQ(device.m_baudRate, 19200);
    EXPECT_EQ(device.m_byteSizes, 0);
}

TEST_F(Printer, LongTextsAreReadWithinTheirBounds) {
    // The longest text that fits the buffer with its zero.
    const std::string longest(kRegistryValueLimit - 1, 'A');
    key.Set("USBPort", longest);
    EXPECT_EQ(registry.GetString("USBPort"), longest);
    // Stored without a terminating zero: the text ends with the data.
    key.Raw("Serial Port", REG_SZ, "COM12", 5);
    EXPECT_EQ(registry.GetString("Serial Port"), "COM12");
    const std::string full(kRegistryValueLimit, 'B');
    // kRegistryValueLimit bytes with no zero leave no room to add one, so the read fails rather
    // than returning a text without its end.
    key.Raw("Model", REG_SZ, full.data(), full.size());
    EXPECT_THROW(registry.GetString("Model"), OposRegistryError);
    // A zero inside the data ends the text.
    key.Raw("LPTPort", REG_SZ, "LPT2\0junk", 10);
    EXPECT_EQ(registry.GetString("LPTPort"), "LPT2");
    // Longer than the buffer: unreadable, like a missing value, never cut.
    key.Set("EthIPAddr", std::string(5000, '1'));
    EXPECT_EQ(ThrownText<OposRegistryError>([&] { registry.GetString("EthIPAddr"); }),
              "Error retrieving " + path + "\\EthIPAddr");
    device.GetRegETHSettings("POSPrinter", name);
    // The unreadable address leaves the default in place, as a missing one would.
    EXPECT_EQ(device.m_clientIP, "127.0.0.1");
    key.Set("CodePage", std::string(3000, '7'));
    // An oversized number fails in the registry read, before any number parsing.
    EXPECT_THROW(registry.GetNumber("CodePage"), OposRegistryError);
}

// A key with no values at all: each reader keeps its defaults and none throws.
TEST_F(Printer, MissingInterfaceValuesKeepTheirDefaults) {
    device.GetRegETHSettings("POSPrinter", name);
    EXPECT_EQ(device.m_clientIP, "127.0.0.1");
    EXPECT_EQ(device.m_clientPort, "9100");
    device.GetRegComSettings("POSPrinter", name);
    EXPECT_EQ(device.m_comPort, "");
    EXPECT_EQ(device.m_baudRate, 19200);
    device.GetRegUSBSettings("POSPrinter", name);
    EXPECT_EQ(device.m_usbPort, "");
    device.GetRegLPTSettings("POSPrinter", name);
    EXPECT_EQ(device.m_lptPort, "");
}

// Index 0 is ENet, 1 USB, 2 LPT and 3 COM. "ENet COM" gives 3, so the COM marker wins, and a
// missing IOType also gives 3, with "COM" as its text. Only the chosen interface's values are
// read; the others keep their defaults.
TEST_F(Printer, IOTypeChoosesTheInterfaceAndItsValues) {
    key.Set("EthIPAddr", "127.0.0.33");
    key.Set("USBPort", "\\\\?\\usb#vid_1234&pid_5678#x");
    key.Set("LPTPort", "LPT3");
    key.Set("Serial Port", "COM9");
    struct Case {
        const char* ioType;  // null: no IOType value
        int index;
        const char* text;
    } cases[] = {{"ENet", 0, "ENet"},        {"USB001", 1, "USB001"}, {"LPT1", 2, "LPT1"},
                 {"COM3", 3, "COM3"},        {"ENet COM", 3, "ENet COM"}, {nullptr, 3, "COM"}};
    for (const Case& c : cases) {
        // A new object for each case, so no value read in an earlier case carries over.
        Device fresh;
        if (c.ioType) key.Set("IOType", c.ioType);
        else RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, path.c_str(), "IOType");
        fresh.ReadInterfaceSettings("POSPrinter", name, "ZevereCOposPrinter");
        EXPECT_EQ(fresh.IOTypeIdx, c.index) << (c.ioType ? c.ioType : "(none)");
        EXPECT_EQ(fresh.m_ioType, c.text);
        EXPECT_EQ(fresh.m_clientIP, c.index == 0 ? "127.0.0.33" : "127.0.0.1");
        EXPECT_EQ(fresh.m_usbPort, c.index == 1 ? "\\\\?\\usb#vid_1234&pid_5678#x" : "");
        EXPECT_EQ(fresh.m_lptPort, c.index == 2 ? "LPT3" : "");
        EXPECT_EQ(fresh.m_comPort, c.index == 3 ? "COM9" : "");
    }
    // A text with none of the markers keeps the index the object had.
    key.Set("IOType", "Bluetooth");
    // Preset to an index that no marker in the text could give, to show it is kept.
    device.IOTypeIdx = 1;
    device.ReadInterfaceSettings("POSPrinter", name, "ZevereCOposPrinter");
    EXPECT_EQ(device.IOTypeIdx, 1);
}

TEST_F(Printer, OpenServiceSettingsNeedTheModel) {
    int codePage = -1, paperType = -1;
    // Model is required: its absence throws before anything else is read.
    EXPECT_EQ(ThrownText<OposRegistryError>(
                  [&] { device.ReadPrinterConfig("POSPrinter", name, "ZevereCOposPrinter", codePage, paperType); }),
              "Error retrieving " + path + "\\Model");
    key.Set("Model", "80");
    key.Set("CodePage", "none");
    key.Set("IOType", "LPT");
    key.Set("LPTPort", "LPT1");
    // Unreadable or missing, CodePage and PaperType each keep their default.
    device.ReadPrinterConfig("POSPrinter", name, "ZevereCOposPrinter", codePage, paperType);
    EXPECT_EQ(codePage, -1);
    EXPECT_EQ(paperType, -1);
    EXPECT_EQ(device.m_model, "80");
    EXPECT_EQ(device.IOTypeIdx, 2);
    EXPECT_EQ(device.m_lptPort, "LPT1");
}

TEST(CashDrawer, TheDrawerReadsItsOwnKeyAndThePrinterItUses) {
    const std::string name = UniqueName();
    DeviceKey printer("POSPrinter", name + "-printer");
    printer.Set("IOType", "ENet");
    printer.Set("EthIPAddr", "127.0.0.34");
    DeviceKey drawer("CashDrawer", name);
    drawer.Set("Uses", name + "-printer");
    drawer.Set("ConnectPin", "5");
    drawer.Set("PulseOffTime", "200");
    drawer.Set("PulseOnTime", "100");
    Device device;
    std::string uses;
    int pin = 0, off = 0, on = 0;
    // The pin and pulse times come from the drawer's own key. The interface comes from the printer
    // key named by Uses, read with the printer's reader.
    device.ReadDrawerConfig("CashDrawer", name, "CCashDrawer", uses, pin, off, on);
    EXPECT_EQ(uses, name + "-printer");
    EXPECT_EQ(pin, 5);
    EXPECT_EQ(off, 200);
    EXPECT_EQ(on, 100);
    EXPECT_EQ(device.IOTypeIdx, 0);
    EXPECT_EQ(device.m_clientIP, "127.0.0.34");

    // A pin without digits fails the open as cleanly as a missing one.
    const std::string path = std::string(kServiceOpos) + "CashDrawer\\" + name + "\\";
    drawer.Set("ConnectPin", "pin five");
    // Unlike the printer's numbers, which fall back to defaults, each drawer number is required. A
    // pin without digits throws with the same retrieving text a missing pin would.
    EXPECT_EQ(ThrownText<ZVError>([&] { device.ReadDrawerConfig("CashDrawer", name, "CCashDrawer", uses, pin, off, on); }),
              "Error retrieving " + path + "\\ConnectPin");
    // With the pin fixed, deleting PulseOnTime makes the error name that value instead.
    RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, path.c_str(), "PulseOnTime");
    drawer.Set("ConnectPin", "2");
    EXPECT_EQ(ThrownText<ZVError>([&] { device.ReadDrawerConfig("CashDrawer", name, "CCashDrawer", uses, pin, off, on); }),
              "Error retrieving " + path + "\\PulseOnTime");
}

TEST(SharedKey, NumbersComeFromTheSharedKey) {
    // A value name of this test's own: other tests read the real log settings.
    const std::string value = UniqueName();
    const std::string shared = "SOFTWARE\\OLEforRetail\\ServiceInfo\\TALVERO";
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, shared.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // Two bytes: the digit and its zero.
    RegSetValueExA(key, value.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>("5"), 2);
    CServiceRegistry registry("POSPrinter", "any");
    // SharedKey() ends in a backslash, so the error text below has two before the value name, as
    // for device keys.
    EXPECT_EQ(registry.SharedKey(), shared + "\\");
    EXPECT_EQ(registry.GetSharedNumber(value), 5);
    RegDeleteValueA(key, value.c_str());
    EXPECT_EQ(ThrownText<OposRegistryError>([&] { registry.GetSharedNumber(value); }),
              "Error retrieving " + shared + "\\\\" + value);
    RegCloseKey(key);
}

std::string ReadLog() {
    // Read in binary so the "\r\n" line ends the checks look for reach the string unchanged.
    std::ifstream in("C:\\TALVERO_Opos_Driver.log", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(Printer, AMissingSerialPortIsLoggedAsAWarning) {
    // CDevice is linked in: its lines go to this program's log writer.
    g_fileLog.SetLogLevel(5);
    g_fileLog.OpenLogFile(0);
    // Markers carrying the unique name pick out this test's lines from a log other tests write to
    // as well.
    const std::string begin = "begin " + name, end = "end " + name;
    g_fileLog.Log(5, "test", begin);
    device.GetRegComSettings("POSPrinter", name);
    g_fileLog.Log(5, "test", end);
    std::string log;
    // Polls up to 100 times 50 ms, since the end marker may reach the file only after Log has
    // returned.
    for (int i = 0; i < 100 && (log = ReadLog()).find(end) == std::string::npos; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto from = log.find(begin), to = log.find(end);
    ASSERT_NE(to, std::string::npos);
    const std::string lines = log.substr(from, to - from);
    // Each line is matched whole: the padded source column, the text and the line end.
    const auto at = [&](const std::string& text) { return lines.find("CDevice         " + text + "\r\n"); };
    ASSERT_NE(at(">>> GetRegComSettings"), std::string::npos) << lines;
    // Expected order: entry, default settings, the warning, then current settings. The exit line
    // must appear, and no Com line is printed when the port is missing.
    EXPECT_LT(at(">>> GetRegComSettings"), at("    | OPOS Default Settings:"));
    EXPECT_LT(at("    | OPOS Default Settings:"),
              at("Warning: GetRegSettings: missing settings for Serial Port; will use default values"));
    EXPECT_LT(at("Warning: GetRegSettings: missing settings for Serial Port; will use default values"),
              at("    | OPOS Current Settings:"));
    EXPECT_NE(at("<<< GetRegSettings"), std::string::npos);
    EXPECT_EQ(lines.find("    | Com:   "), std::string::npos);
}

// Event switches of the common base (the flags word and the queue's enabled set).
struct Events : ::testing::Test, CEventTarget {
    Device device;
    void ProcessEvent(const OposEvent&) override {}
    Events() {
        // The fixture is its own event target and allows events 1 through 16 (31), so the enabled
        // set shows only what the flags decide.
        device.m_eventQueue.SetTarget(this);
        device.m_eventQueue.SetAllowableEvents(31);
    }
};

TEST_F(Events, FreezeAndDataEventEnableComputeTheEnabledSet) {
    device.m_flags = DEVFLAG_OPEN | DEVFLAG_ASYNC_MODE;
    device.FreezeEvents();
    // Open and asynchronous without freeze enable 2, 4 and 8. Bit 1 follows the data-event flag,
    // which is still off.
    EXPECT_EQ(device.m_eventQueue.GetEnabledEvents(), 2 | 4 | 8);

    device.m_flags |= DEVFLAG_FREEZE_EVENTS;
    device.FreezeEvents();
    EXPECT_EQ(device.m_eventQueue.GetEnabledEvents(), 0);
    // A nonzero ResultCode beforehand shows that DataEventEnable resets it to 0.
    device.ResultCode = 106;
    device.DataEventEnable(true);  // frozen: remembered, not enabled
    EXPECT_TRUE(device.m_flags & DEVFLAG_DATA_EVENT_ENABLED);
    EXPECT_EQ(device.m_eventQueue.GetEnabledEvents(), 0);
    EXPECT_EQ(device.ResultCode.load(), 0);

    device.m_flags &= ~DEVFLAG_FREEZE_EVENTS;
    // DEVFLAG_CO_FROZEN empties the enabled set like DEVFLAG_FREEZE_EVENTS. Once both are off, the
    // remembered data-event flag brings bit 1 back.
    device.m_flags |= DEVFLAG_CO_FROZEN;
    device.FreezeEvents();
    EXPECT_EQ(device.m_eventQueue.GetEnabledEvents(), 0);
    device.m_flags &= ~DEVFLAG_CO_FROZEN;
    device.FreezeEvents();
    EXPECT_EQ(device.m_eventQueue.GetEnabledEvents(), 1 | 2 | 4 | 8);

    device.DataEventEnable(false);
    EXPECT_FALSE(device.m_flags & DEVFLAG_DATA_EVENT_ENABLED);
    EXPECT_EQ(device.m_eventQueue.GetEnabledEvents(), 2 | 4 | 8);
    device.DataEventEnable(true);
    EXPECT_EQ(device.m_eventQueue.GetEnabledEvents(), 1 | 2 | 4 | 8);
}

TEST_F(Events, StatusUpdatesStayQueuedAfterFreezeUntilTheNextEnable) {
    device.m_flags = DEVFLAG_OPEN;
    // 28 is 4, 8 and 16.
    device.m_eventQueue.SetEnabledEvents(28);  // as enabling the device sets it
    device.m_flags |= DEVFLAG_FREEZE_EVENTS;
    device.FreezeEvents();
    OposEvent status;
    status.type = EVENT_STATUS_UPDATE;
    device.m_eventQueue.QueueEvent(status);
    device.m_flags &= ~DEVFLAG_FREEZE_EVENTS;
    device.FreezeEvents();
    // Gives the queue time to deliver the status update if unfreezing wrongly released it. It must
    // still be queued afterwards.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(device.m_eventQueue.GetEventCount(EVENT_STATUS_UPDATE), 1);
}

}  // namespace
