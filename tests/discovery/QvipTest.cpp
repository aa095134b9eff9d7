// The UDP library on loopback inside a namespace of the test's own (port 8090 is then free).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <string>

#include "platform/qvip/libqvip.h"
#include "tests/discovery/TestNetwork.h"

namespace {

class Qvip : public InPrivateNamespace {
protected:
    void TearDown() override { EXPECT_EQ(_qv_udp_openendpoints(), 0); }

    // Sends each text as one datagram from a second endpoint to 127.0.0.1:8090.
    void SendToScanPort(std::initializer_list<std::string> datagrams) {
        qv_udp_handle from = _qv_udp_open(0);
        ASSERT_EQ(_qv_udp_getlasterror(from), QVIP_OK);
        for (const auto& d : datagrams)
            EXPECT_EQ(_qv_udp_sendto(from, "127.0.0.1", 8090, d.data(), static_cast<int>(d.size())), static_cast<int>(d.size()));
        _qv_udp_close(from);
    }
    static std::string Receive(qv_udp_handle h, int size) {
        std::string out(static_cast<size_t>(size), '\0');
        int n = _qv_udp_recv(h, out.data(), size);
        EXPECT_GE(n, 0);
        out.resize(static_cast<size_t>(std::max(n, 0)));
        return out;
    }
};

TEST_F(Qvip, KeepsDatagramsUntilReadAndHandsThemOverAsLines) {
    qv_udp_handle h = _qv_udp_open(8090);
    ASSERT_NE(h, 0u);
    ASSERT_EQ(_qv_udp_getlasterror(h), QVIP_OK);
    EXPECT_EQ(Receive(h, 100), "");   // nothing waits: returns at once with 0
    SendToScanPort({"first\n", "no line feed", "", "two\nlines\n"});
    EXPECT_EQ(Receive(h, 100), "first\nno line feed\n\ntwo\nlines\n");
    EXPECT_EQ(Receive(h, 100), "");
    EXPECT_EQ(_qv_udp_close(h), QVIP_OK);
}

TEST_F(Qvip, NeverPlacesMoreThanTheBuffer) {
    qv_udp_handle h = _qv_udp_open(8090);
    ASSERT_EQ(_qv_udp_getlasterror(h), QVIP_OK);
    SendToScanPort({"12345\n", "6789\n", "0123456789", "tail"});
    // Canary bytes behind the 10 bytes handed over must stay untouched.
    std::array<char, 16> area;
    auto receive = [&] {
        area.fill('#');
        int n = _qv_udp_recv(h, area.data(), 10);
        EXPECT_EQ(std::string(area.data() + 10, 6), "######");
        return std::string(area.data(), static_cast<size_t>(std::max(n, 0)));
    };
    EXPECT_EQ(receive(), "12345\n");   // the next one would need 6 bytes more than are left: it waits
    // 10 bytes with their line feed never fit: dropped, and the next one fills the buffer exactly.
    EXPECT_EQ(receive(), "6789\ntail\n");
    EXPECT_EQ(receive(), "");
    _qv_udp_close(h);
}

TEST_F(Qvip, PortAlreadyBoundIsReportedAndEveryHandleClosesOnce) {
    const int other = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(8090);
    ASSERT_EQ(::bind(other, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    qv_udp_handle taken = _qv_udp_open(8090);
    ASSERT_NE(taken, 0u);
    EXPECT_EQ(_qv_udp_getlasterror(taken), QVIP_E_ADDRESS_IN_USE);
    char buffer[8];
    EXPECT_EQ(_qv_udp_recv(taken, buffer, sizeof buffer), -1);
    EXPECT_EQ(_qv_udp_sendto(taken, "127.0.0.1", 8090, "x", 1), -1);
    EXPECT_EQ(_qv_udp_openendpoints(), 1);
    EXPECT_EQ(_qv_udp_close(taken), QVIP_OK);
    EXPECT_EQ(_qv_udp_close(taken), QVIP_E_BAD_HANDLE);
    EXPECT_EQ(_qv_udp_getlasterror(taken), QVIP_E_BAD_HANDLE);
    EXPECT_EQ(_qv_udp_recv(taken, buffer, sizeof buffer), -1);
    ::close(other);

    qv_udp_handle h = _qv_udp_open(8090);
    EXPECT_EQ(_qv_udp_getlasterror(h), QVIP_OK);   // free again once the other socket is gone
    EXPECT_NE(h, taken);
    _qv_udp_close(h);
}

TEST_F(Qvip, RefusesDestinationsThatAreNoDottedAddress) {
    qv_udp_handle h = _qv_udp_open(0);
    ASSERT_EQ(_qv_udp_getlasterror(h), QVIP_OK);
    for (const char* address : {"", "localhost", "1.2.3", "256.0.0.1", "10.0.0.1 "}) {
        EXPECT_EQ(_qv_udp_sendto(h, address, 8090, "x", 1), -1) << address;
        EXPECT_EQ(_qv_udp_getlasterror(h), QVIP_E_BAD_ADDRESS) << address;
    }
    EXPECT_EQ(_qv_udp_sendto(h, nullptr, 8090, "x", 1), -1);
    EXPECT_EQ(_qv_udp_sendto(h, "127.0.0.1", 8090, nullptr, 1), -1);
    _qv_udp_close(h);
}

}  // namespace
