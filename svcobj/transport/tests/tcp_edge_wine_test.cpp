// The network channel against a small printer of our own that misbehaves on
// purpose: short replies, long replies, silence, resets. Uses only its own
// address, 127.0.0.11.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "svcobj/transport/device.h"
#include "svcobj/transport/direct_connection.h"

namespace {

const char kAddress[] = "127.0.0.11";
constexpr int kPort = 9100;
const unsigned char kStatusQuery[] = {0x10, 0x04, 0x01};

// One recv of up to 256 bytes; an empty string means the peer closed, reset or failed, which ends
// the drain loop in Answer.
std::string ReceiveSome(SOCKET s) {
    char buffer[256];
    int n = recv(s, buffer, sizeof buffer, 0);
    return n > 0 ? std::string(buffer, n) : std::string();
}

// Accepts connections and hands each to the scene, one after the other.
class FakePrinter {
public:
    // bind and listen success is kept in m_ok for tests to assert, but the accept thread starts
    // either way.
    explicit FakePrinter(std::function<void(SOCKET)> scene) : m_scene(std::move(scene)) {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        m_listen = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        BOOL reuse = TRUE;
        // SO_REUSEADDR lets each test bind the same address and port right after the previous fake
        // printer closed it.
        setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&reuse), sizeof reuse);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_port = htons(kPort);
        inet_pton(AF_INET, kAddress, &address.sin_addr);
        m_ok = bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(m_listen, 8) == 0;
        // Connections are served one at a time on this thread; a client arriving during a scene
        // waits in the backlog of 8.
        m_thread = std::thread([this] {
            for (;;) {
                SOCKET client = accept(m_listen, nullptr, nullptr);
                // accept fails once the destructor closes the listening socket, which ends the
                // thread.
                if (client == INVALID_SOCKET) return;
                m_scene(client);
                closesocket(client);
            }
        });
    }
    ~FakePrinter() {
        // Closing the listening socket first makes the blocked accept return so the join can
        // finish; a scene still draining waits for its client to close.
        closesocket(m_listen);
        m_thread.join();
        WSACleanup();
    }
    bool ok() const { return m_ok; }

private:
    std::function<void(SOCKET)> m_scene;
    SOCKET m_listen = INVALID_SOCKET;
    bool m_ok = false;
    std::thread m_thread;
};

// Reads the query, answers with reply, then lets the client finish.
std::function<void(SOCKET)> Answer(std::string reply) {
    return [reply](SOCKET s) {
        ReceiveSome(s);
        if (!reply.empty()) send(s, reply.data(), static_cast<int>(reply.size()), 0);
        // Shutting down the sending side lets the client see the end after the reply; draining
        // until the client closes avoids closing with unread data, which would reset the
        // connection.
        shutdown(s, SD_SEND);
        while (!ReceiveSome(s).empty()) {
        }
    };
}

// Must run first: nothing has connected in this process yet.
TEST(DirectConnection, SendAndQueryBeforeAnyConnectReportNotConnected) {
    const unsigned char bytes[] = {0x1B, 0x40};
    // Before any connect, send and query both return 3, and a close with nothing open returns 0.
    EXPECT_EQ(ZV_SendCmd(bytes, sizeof bytes), 3);
    unsigned char reply[4];
    unsigned int length = sizeof reply;
    EXPECT_EQ(ZV_QueryCmd(kStatusQuery, 3, reply, &length), 3);
    EXPECT_EQ(ZV_ComClose(), 0);
}

TEST(NetworkQuery, ASecondReceiveThatGetsNothingKeepsTheFirstCount) {
    FakePrinter printer(Answer("\x16"));
    ASSERT_TRUE(printer.ok());
    ASSERT_EQ(ZV_NetConnect(kAddress, kPort), 0);
    unsigned char reply[2] = {0, 0};
    unsigned int length = 2;
    // The printer sends one byte then ends its side, so a later receive gets nothing and the count
    // stays at the 1 byte received.
    EXPECT_EQ(ZV_QueryCmd(kStatusQuery, 3, reply, &length), 0);
    EXPECT_EQ(length, 1u);
    EXPECT_EQ(reply[0], 0x16);
    ZV_ComClose();
}

TEST(NetworkQuery, AReplyLongerThanTheBufferStopsAtItsEnd) {
    FakePrinter printer(Answer("0123456789"));
    ASSERT_TRUE(printer.ok());
    ASSERT_EQ(ZV_NetConnect(kAddress, kPort), 0);
    unsigned char reply[8];
    std::memset(reply, 0xEE, sizeof reply);
    // A length of 4 bounds the reply: four bytes are copied and the rest of the buffer keeps its
    // 0xEE fill.
    unsigned int length = 4;
    EXPECT_EQ(ZV_QueryCmd(kStatusQuery, 3, reply, &length), 0);
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(std::memcmp(reply, "0123\xEE\xEE\xEE\xEE", 8), 0);
    ZV_ComClose();
}

TEST(NetworkQuery, APrinterThatHangsUpWithoutAnswerGives771) {
    FakePrinter printer(Answer(""));
    ASSERT_TRUE(printer.ok());
    ASSERT_EQ(ZV_NetConnect(kAddress, kPort), 0);
    unsigned char reply[1];
    unsigned int length = 1;
    // A peer that closes without sending gives 771; a null buffer, a null length or a zero length
    // give the same code.
    EXPECT_EQ(ZV_QueryCmd(kStatusQuery, 3, reply, &length), 771);
    // Nothing to receive into is refused before anything is sent.
    EXPECT_EQ(ZV_QueryCmd(kStatusQuery, 3, nullptr, &length), 771);
    EXPECT_EQ(ZV_QueryCmd(kStatusQuery, 3, reply, nullptr), 771);
    length = 0;
    EXPECT_EQ(ZV_QueryCmd(kStatusQuery, 3, reply, &length), 771);
    ZV_ComClose();
}

TEST(NetworkChannel, ASendOnAConnectionThePrinterResetGives770) {
    FakePrinter printer([](SOCKET s) {
        ReceiveSome(s);
        // Linger on with a zero timeout makes the closesocket FakePrinter calls after this scene
        // send a reset.
        linger hard = {1, 0};  // close with a reset
        setsockopt(s, SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&hard), sizeof hard);
    });
    ASSERT_TRUE(printer.ok());
    NetParams params = {};
    std::strcpy(params.ip, kAddress);
    params.port = kPort;
    _t_CONFIG_STATE state = {};
    // Type 3 with NetParams builds the network device directly through the factory rather than
    // through ZV_NetConnect.
    state.type = 3;
    state.params = &params;
    Device* device = DeviceFactory::create(&state);
    ASSERT_NE(device, nullptr);
    // The device hands back the same state pointer it was created with.
    EXPECT_EQ(device->GetConfigState(), &state);
    const unsigned char bytes[] = {'a', 'b'};
    EXPECT_EQ(device->write(bytes, sizeof bytes), 0);
    // The pause gives the reset time to arrive before the second write.
    Sleep(200);
    int rc = device->write(bytes, sizeof bytes);
    if (rc == 0) rc = device->write(bytes, sizeof bytes);  // the reset may reach us one send late
    EXPECT_EQ(rc, 770);
    DeviceFactory::destory(device);
}

TEST(NetworkConnect, RefusedAddressesAndBadInputGive769Quickly) {
    struct Case {
        const char* ip;
        int port;
    } cases[] = {{kAddress, kPort + 7}, {"999.1.1.1", kPort}, {"printer", kPort}, {nullptr, kPort},
                 {kAddress, 0},         {kAddress, 70000}};
    for (const Case& c : cases) {
        DWORD start = GetTickCount();
        // Each case must fail within 1.5 s: a port with no listener, an invalid dotted quad, a
        // host name, a null address, port 0 and a port above 65535.
        EXPECT_EQ(ZV_NetConnect(c.ip, c.port), 769) << (c.ip ? c.ip : "(null)") << ":" << c.port;
        EXPECT_LT(GetTickCount() - start, 1500u);
    }
    std::string tooLong(300, '1');
    // A 300-character address is refused with the same code.
    EXPECT_EQ(ZV_NetConnect(tooLong.c_str(), kPort), 769);
    const unsigned char bytes[] = {0x1B, 0x40};
    // After only failed connects, a send reports 3.
    EXPECT_EQ(ZV_SendCmd(bytes, 2), 3);
}

TEST(DirectConnection, AFailedConnectAfterAGoodOneLeavesNothingConnected) {
    FakePrinter printer(Answer(""));
    ASSERT_TRUE(printer.ok());
    ASSERT_EQ(ZV_NetConnect(kAddress, kPort), 0);
    // A failed connect drops the good connection made before it, so the following send finds
    // nothing connected.
    EXPECT_EQ(ZV_NetConnect(kAddress, kPort + 7), 769);
    const unsigned char bytes[] = {0x1B, 0x40};
    EXPECT_EQ(ZV_SendCmd(bytes, 2), 3);
}

TEST(DeviceFactory, MakesOnlyTheFiveTransports) {
    _t_CONFIG_STATE state = {};
    std::strcpy(state.name, "COM1");
    // Types 0, 6, -1 and 100 all give null, as does a null state, and destroying null is accepted.
    for (int type : {0, 6, -1, 100}) {
        state.type = type;
        EXPECT_EQ(DeviceFactory::create(&state), nullptr) << type;
    }
    EXPECT_EQ(DeviceFactory::create(nullptr), nullptr);
    DeviceFactory::destory(nullptr);
    // Each of types 1 to 5 is built from a state holding only a name, with params left null by the
    // zero initialisation.
    for (int type = 1; type <= 5; ++type) {
        state.type = type;
        Device* device = DeviceFactory::create(&state);
        ASSERT_NE(device, nullptr) << type;
        // Nothing to send is no work and no error, open or not.
        EXPECT_EQ(device->write(nullptr, 4), 0);
        EXPECT_EQ(device->write(reinterpret_cast<const unsigned char*>("x"), 0), 0);
        DeviceFactory::destory(device);
    }
}

}  // namespace
