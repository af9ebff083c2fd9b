// The spooler channel through a printer queue that this test adds to the
// Wine prefix: its port is a file, so the raw document can be read back.
#include <windows.h>
#include <winspool.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "svcobj/transport/direct_connection.h"

namespace {

// The process id makes the queue name and port file unique to this run.
const std::string kId = std::to_string(GetCurrentProcessId());

// Rereads the whole file up to 100 times, 10 ms apart (about a second), until it holds atLeast
// bytes; a short file is returned as last read.
std::string ReadPortFile(const std::string& path, size_t atLeast) {
    std::string bytes;
    for (int i = 0; i < 100; ++i) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        bytes = s.str();
        if (bytes.size() >= atLeast) break;
        Sleep(10);
    }
    return bytes;
}

class SpoolerQueue : public ::testing::Test {
protected:
    void SetUp() override {
        DRIVER_INFO_3A driver = {};
        driver.cVersion = 3;
        driver.pName = const_cast<char*>("ZV Test Raw Driver");
        driver.pDriverPath = const_cast<char*>("wineps.drv");
        driver.pDataFile = const_cast<char*>("generic.ppd");
        driver.pConfigFile = const_cast<char*>("wineps.drv");
        // The result is not checked, so setup goes on when the driver cannot be added; a failed
        // queue is caught below.
        AddPrinterDriverA(nullptr, 3, reinterpret_cast<BYTE*>(&driver));
        // Wine takes a Unix file name as a port.
        const std::string port = "/tmp/zv-spool-" + kId + ".bin";
        // The same port file as seen through the Z: drive, used to read it back and to delete it.
        m_file = "Z:\\tmp\\zv-spool-" + kId + ".bin";
        PRINTER_INFO_2A info = {};
        info.pPrinterName = const_cast<char*>(m_name.c_str());
        info.pPortName = const_cast<char*>(port.c_str());
        info.pDriverName = driver.pName;
        info.pPrintProcessor = const_cast<char*>("WinPrint");
        // The RAW datatype passes the sent bytes to the port file unchanged, which the exact
        // comparison in the test relies on.
        info.pDatatype = const_cast<char*>("RAW");
        HANDLE printer = AddPrinterA(nullptr, 2, reinterpret_cast<BYTE*>(&info));
        // Without a queue the test is skipped, not failed.
        if (printer == nullptr) GTEST_SKIP() << "this Wine cannot add a printer queue";
        ClosePrinter(printer);
    }
    void TearDown() override {
        // The channel is closed before its queue is deleted.
        ZV_ComClose();
        HANDLE printer = nullptr;
        PRINTER_DEFAULTSA access = {nullptr, nullptr, PRINTER_ALL_ACCESS};
        if (OpenPrinterA(const_cast<char*>(m_name.c_str()), &printer, &access)) {
            DeletePrinter(printer);
            ClosePrinter(printer);
        }
        // Deleting the port file keeps a later run with the same process id from reading old
        // bytes.
        DeleteFileA(m_file.c_str());
    }
    std::string m_name = "ZV Spool Test " + kId;
    std::string m_file;
};

TEST_F(SpoolerQueue, RawDocumentsReachThePortAndQueriesReceiveNothing) {
    ASSERT_EQ(ZV_DrvConnect(m_name.c_str()), 0);
    const unsigned char text[] = {0x1B, 0x40, 'R', 'a', 'w', 0x0A};
    EXPECT_EQ(ZV_SendCmd(text, sizeof text), 0);
    EXPECT_EQ(ReadPortFile(m_file, sizeof text), std::string("\x1B@Raw\n"));

    unsigned char reply[2] = {0xEE, 0xEE};
    unsigned int length = 2;
    // Through the spooler a query still returns 0 but sets length to 0: no bytes are received into
    // the reply.
    EXPECT_EQ(ZV_QueryCmd(reinterpret_cast<const unsigned char*>("\x10\x04\x01"), 3, reply, &length), 0);
    EXPECT_EQ(length, 0u);
    // The status query did not become a print job.
    EXPECT_EQ(ReadPortFile(m_file, sizeof text).size(), sizeof text);
}

}  // namespace
