// The USB channel's overlapped writes and reads, against a named pipe that
// plays the printer (Wine has no USB printer class devices): write pieces,
// the 1000 ms read limits, and reads left pending for the next call.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "svcobj/transport/direct_connection.h"

namespace {

const unsigned char kStatusQuery[] = {0x10, 0x04, 0x01};
const unsigned char kSilence[] = {0x1D, 'I', 2};
const unsigned char kLateReply[] = {0x1D, 'I', 3};
const unsigned char kShortReply[] = {0x1D, 'I', 4};

// A message-mode pipe server: each write of the channel arrives as one
// message, so the test sees how the data was cut. Several listeners, so the
// channel finds a free instance however fast it reopens.
class PipePrinter {
public:
    PipePrinter() : m_path("\\\\.\\pipe\\zv-usb-printer-" + std::to_string(GetCurrentProcessId())) {
        for (int i = 0; i < kListeners; ++i) m_threads.emplace_back([this] { Listen(); });
        // Wait until every listener has its instance.
        for (int i = 0; i < 400 && m_created < kListeners; ++i) Sleep(5);
    }
    ~PipePrinter() {
        m_stop = true;
        // Wake every listener that waits for a client, including one that
        // made its instance only after the first pokes.
        for (int i = 0; i < 500 && m_exited < kListeners; ++i) {
            HANDLE poke = CreateFileA(m_path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            if (poke != INVALID_HANDLE_VALUE) {
                CloseHandle(poke);
            } else {
                Sleep(2);
            }
        }
        for (std::thread& t : m_threads) t.join();
    }
    const std::string& path() const { return m_path; }
    std::vector<size_t> messages() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_messages;
    }
    std::string bytes() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_bytes;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(m_lock);
        m_messages.clear();
        m_bytes.clear();
    }

private:
    static constexpr int kListeners = 3;
    void Listen() {
        Listening();
        ++m_exited;
    }
    void Listening() {
        while (!m_stop) {
            HANDLE pipe = CreateNamedPipeA(m_path.c_str(), PIPE_ACCESS_DUPLEX,
                                           PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT,
                                           PIPE_UNLIMITED_INSTANCES, 1 << 16, 1 << 16, 0, nullptr);
            if (pipe == INVALID_HANDLE_VALUE) return;
            ++m_created;
            if (ConnectNamedPipe(pipe, nullptr) || GetLastError() == ERROR_PIPE_CONNECTED) {
                if (!m_stop) Serve(pipe);
                DisconnectNamedPipe(pipe);
            }
            CloseHandle(pipe);
        }
    }
    void Serve(HANDLE pipe) {
        std::vector<char> buffer(1 << 16);
        std::string message;
        for (;;) {
            DWORD got = 0;
            BOOL complete = ReadFile(pipe, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr);
            if (!complete && GetLastError() != ERROR_MORE_DATA) return;
            message.append(buffer.data(), got);
            if (!complete) continue;
            {
                std::lock_guard<std::mutex> lock(m_lock);
                m_messages.push_back(message.size());
                m_bytes += message;
            }
            Answer(pipe, message);
            message.clear();
        }
    }
    static void Answer(HANDLE pipe, const std::string& message) {
        auto send = [pipe](const char* bytes, DWORD length) {
            DWORD written = 0;
            WriteFile(pipe, bytes, length, &written, nullptr);
        };
        if (message == std::string("\x10\x04\x01", 3)) send("\x16", 1);
        if (message == "\x1DI\x03") {
            Sleep(1500);
            send("L", 1);
        }
        if (message == "\x1DI\x04") send("Z", 1);
    }

    std::string m_path;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_created{0};
    std::atomic<int> m_exited{0};
    std::mutex m_lock;
    std::vector<size_t> m_messages;
    std::string m_bytes;
    std::vector<std::thread> m_threads;
};

class UsbPrinter : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(ZV_UsbConnect(printer.path().c_str()), 0);
        printer.clear();
    }
    void TearDown() override { ZV_ComClose(); }
    int Query(const unsigned char* command, unsigned char* reply, unsigned int* length) {
        return ZV_QueryCmd(command, 3, reply, length);
    }
    PipePrinter printer;
};

TEST_F(UsbPrinter, AOneByteQueryAnsweredWithOneByteReportsOne) {
    unsigned char reply[4] = {};
    unsigned int length = 1;
    ASSERT_EQ(Query(kStatusQuery, reply, &length), 0);
    EXPECT_EQ(length, 1u);
    EXPECT_EQ(reply[0], 0x16);
    // The query closed the device; the next one opens it again.
    length = 1;
    ASSERT_EQ(Query(kStatusQuery, reply, &length), 0);
    EXPECT_EQ(reply[0], 0x16);
}

TEST_F(UsbPrinter, LargeWritesGoOutInPiecesOfTwoMebibytes) {
    std::vector<unsigned char> data(5 * 1024 * 1024 + 3);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<unsigned char>(i * 7 + i / 251);
    ASSERT_EQ(ZV_SendCmd(data.data(), static_cast<int>(data.size())), 0);
    for (int i = 0; i < 200 && printer.bytes().size() < data.size(); ++i) Sleep(10);
    EXPECT_EQ(printer.messages(), (std::vector<size_t>{0x200000, 0x200000, 0x100003}));
    EXPECT_TRUE(printer.bytes() == std::string(data.begin(), data.end()));
}

TEST_F(UsbPrinter, ALateReplyIsCollectedByTheNextCall) {
    unsigned char reply[4] = {};
    unsigned int length = 1;
    DWORD start = GetTickCount();
    EXPECT_EQ(Query(kLateReply, reply, &length), 1029);
    EXPECT_GE(GetTickCount() - start, 900u);
    // While the read runs, queries and writes are refused at once.
    start = GetTickCount();
    EXPECT_EQ(Query(kStatusQuery, reply, &length), 1031);
    EXPECT_EQ(ZV_SendCmd(kStatusQuery, 3), 1029);
    EXPECT_LT(GetTickCount() - start, 900u);
    Sleep(1200);  // the late byte arrives
    length = 1;
    ASSERT_EQ(Query(kStatusQuery, reply, &length), 0);
    EXPECT_EQ(length, 1u);
    EXPECT_EQ(reply[0], 0x16);  // the late "L" was dropped, not taken as the answer
}

// A printer switched off mid-query never answers it: later calls are refused
// only for a short while, then the read is given up and the channel works
// again without a close or re-open.
TEST_F(UsbPrinter, AReadNeverAnsweredIsGivenUpAndTheChannelRecovers) {
    unsigned char reply[4] = {};
    unsigned int length = 1;
    const DWORD start = GetTickCount();
    EXPECT_EQ(Query(kSilence, reply, &length), 1029);
    EXPECT_EQ(Query(kStatusQuery, reply, &length), 1031);
    EXPECT_EQ(ZV_SendCmd(kStatusQuery, 3), 1029);
    const DWORD spent = GetTickCount() - start;
    if (spent < 2300) Sleep(2300 - spent);  // past the bound on pending reads
    printer.clear();
    const unsigned char text[] = {'b', 'a', 'c', 'k', 0x0A};
    DWORD call = GetTickCount();
    ASSERT_EQ(ZV_SendCmd(text, sizeof text), 0);
    EXPECT_LT(GetTickCount() - call, 900u);
    for (int i = 0; i < 200 && printer.bytes().size() < 5; ++i) Sleep(10);
    EXPECT_EQ(printer.bytes(), "back\n");
    length = 1;
    ASSERT_EQ(Query(kStatusQuery, reply, &length), 0);
    EXPECT_EQ(reply[0], 0x16);
    // The same for a query that finds the forgotten read.
    length = 1;
    EXPECT_EQ(Query(kSilence, reply, &length), 1029);
    Sleep(1300);
    call = GetTickCount();
    ASSERT_EQ(Query(kStatusQuery, reply, &length), 0);
    EXPECT_LT(GetTickCount() - call, 900u);
    EXPECT_EQ(reply[0], 0x16);
}

TEST_F(UsbPrinter, AShortReplyWaitsOnceMoreThenGives1030) {
    unsigned char reply[4] = {};
    unsigned int length = 2;
    DWORD start = GetTickCount();
    EXPECT_EQ(Query(kShortReply, reply, &length), 1030);
    EXPECT_LT(GetTickCount() - start, 2500u);
    // Closing abandons the pending read without waiting for it.
    start = GetTickCount();
    EXPECT_EQ(ZV_ComClose(), 0);
    EXPECT_LT(GetTickCount() - start, 900u);
}

TEST_F(UsbPrinter, SilenceGives1029AndCloseReleasesIt) {
    unsigned char reply[4] = {};
    unsigned int length = 1;
    EXPECT_EQ(Query(kSilence, reply, &length), 1029);
    EXPECT_EQ(ZV_ComClose(), 0);
    // Fresh channel: a normal exchange works again.
    length = 1;
    ASSERT_EQ(Query(kStatusQuery, reply, &length), 0);
    EXPECT_EQ(reply[0], 0x16);
}

TEST_F(UsbPrinter, NoReplyBufferIsRefusedBeforeSending) {
    unsigned int length = 1;
    EXPECT_EQ(ZV_QueryCmd(kStatusQuery, 3, nullptr, &length), 1027);
    unsigned char reply[1];
    EXPECT_EQ(ZV_QueryCmd(kStatusQuery, 3, reply, nullptr), 1027);
    EXPECT_TRUE(printer.bytes().empty());
}

TEST(UsbConnect, PathsThatCannotBeOpenedGive1025) {
    const std::string tooLong = "\\\\.\\pipe\\" + std::string(260, 'x');
    for (const char* path : {"\\\\.\\pipe\\zv-no-such-printer", "", static_cast<const char*>(nullptr), tooLong.c_str()})
        EXPECT_EQ(ZV_UsbConnect(path), 1025);
    // No printer of ours is attached under Wine.
    EXPECT_EQ(JPOS_UsbConnectWithPidVid(0x5720, 0x2E3C), 1025);
    EXPECT_EQ(ZV_SendCmd(kStatusQuery, 3), 3);
}

}  // namespace
