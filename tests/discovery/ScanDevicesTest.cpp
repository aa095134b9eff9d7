// Discovery without the dialog: the reply parser, the interface list and the probes.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "device/Uscandevices.h"
#include "tests/discovery/TestNetwork.h"

namespace {

// One AddObject call as a test sees it later: the text shown and a copy of the device's fields.
struct Listed {
    std::string text;
    DeviceInfo info;
};

// Takes the place of the dialog's list, so that a test can compare what the parser added, in the
// order it was added.
class RecordingItems : public DeviceItems {
public:
    void Clear() override { items.clear(); }
    // ASSERT_TRUE leaves the function on null, so the dereference below is only reached with an
    // object. The fields are copied because the original dies with the unique_ptr at the end of
    // the call.
    void AddObject(const String& text, std::unique_ptr<DeviceInfo> info) override {
        ASSERT_TRUE(info);
        items.push_back({text, *info});
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> t;
        for (const auto& i : items) t.push_back(i.text);
        return t;
    }
    std::vector<Listed> items;
};

// Taken together, the cases fix the form of a line: digits, one blank, six hex pairs split by
// colons or hyphens, one blank, a dotted address and nothing after it. The text shown turns the
// order round, address first and the number in parentheses.
TEST(ReplyParser, ListsEachLineThatNamesARegisterExactly) {
    struct Case { const char* reply; const char* listed; };   // listed: "" = not listed
    const Case cases[] = {
        {"12345 00:11:22:33:44:55 192.168.0.115\n", "192.168.0.115 (12345)"},
        {"12345 00:11:22:33:44:55 192.168.0.115", "192.168.0.115 (12345)"},   // no final line feed
        {"12345 00:11:22:33:44:55 192.168.0.115\r\n", ""},                    // CR stays in the line
        {"7 00-1a-2B-3c-4D-5e 10.0.0.1\n", "10.0.0.1 (7)"},
        {"7 00-1A:2B-3C:4D-5E 10.0.0.1\n", "10.0.0.1 (7)"},                     // separators mixed
        {"7  00:11:22:33:44:55 10.0.0.1\n", ""},                               // two blanks
        {"7 00:11:22:33:44:55  10.0.0.1\n", ""},
        {"7 00:11:22:33:44:55 10.0.0.1 \n", ""},                               // blank after the address
        {" 7 00:11:22:33:44:55 10.0.0.1\n", ""},
        {"7\t00:11:22:33:44:55 10.0.0.1\n", ""},
        {"x7 00:11:22:33:44:55 10.0.0.1\n", ""},
        {"7 00:11:22:33:44 10.0.0.1\n", ""},                                   // five pairs
        {"7 00:11:22:33:44:5G 10.0.0.1\n", ""},
        {"7 00.11.22.33.44.55 10.0.0.1\n", ""},
        {"7 00:11:22:33:44:55 10.0.0\n", ""},
        {"7 00:11:22:33:44:55 10.0.0.256\n", ""},
        {"7 00:11:22:33:44:55 255.255.255.255\n", "255.255.255.255 (7)"},
        {"7 00:11:22:33:44:55 1.2.3.4", "1.2.3.4 (7)"},
        {"", ""},
        {"\n\n\n", ""},
        {"Are You Kestrel POS?\n", ""},
    };
    for (const auto& c : cases) {
        RecordingItems items;
        ParseReplyText(c.reply, items);
        // An empty `listed` becomes an empty vector, not a vector holding one empty text: a
        // refused line must cause no AddObject call at all.
        const std::vector<std::string> expected = *c.listed ? std::vector<std::string>{c.listed} : std::vector<std::string>{};
        EXPECT_EQ(items.Texts(), expected) << c.reply;
    }
}

TEST(ReplyParser, KeepsTheOrderAndTheThreeFieldsOfEveryRegister) {
    RecordingItems items;
    // Register 3 ends in CR and is passed over, as are the junk, the empty line and the line of
    // two NUL bytes. The NULs need the constructor with a length, since a plain literal would end
    // at the first one. Register 0099 behind them shows that parsing goes on past NULs, and that
    // leading zeros survive because the number stays text.
    const std::string reply = std::string("junk\n12 AA:BB:CC:DD:EE:FF 10.1.1.1\n\n3 00-00-00-00-00-01 10.1.1.2\r\n") +
                              std::string("\0\0", 2) + "\n0099 01:02:03:04:05:06 192.168.10.250";
    ParseReplyText(reply, items);
    // Must stop the test on failure, because items[1] is read below.
    ASSERT_EQ(items.items.size(), 2u);
    EXPECT_EQ(items.Texts(), (std::vector<std::string>{"10.1.1.1 (12)", "192.168.10.250 (0099)"}));
    EXPECT_EQ(items.items[1].info.Number, "0099");
    EXPECT_EQ(items.items[1].info.MacAddress, "01:02:03:04:05:06");
    EXPECT_EQ(items.items[1].info.Address, "192.168.10.250");
}

// Interface lists of a namespace of the test's own, made of veth pairs.
class BroadcastAddresses : public testing::Test {
protected:
    void SetUp() override {
        SKIP_UNLESS_PRIVATE_NETWORK();
        ASSERT_TRUE(ns_.valid());
    }
    // A veth pair inside the namespace; `address` with its prefix goes on the first end.
    bool AddInterface(const std::string& tag, const std::string& address, bool up = true) {
        // The process id follows the tag, so tag "1" in process 4321 gives kx1a4321 and kx1b4321.
        // Both ends are set up, since a veth end has no carrier while its peer is down.
        const std::string a = "kx" + tag + "a" + std::to_string(::getpid()), b = "kx" + tag + "b" + std::to_string(::getpid());
        return ns_.Ip({"link", "add", a, "type", "veth", "peer", "name", b}) &&
               ns_.Ip({"addr", "add", address, "dev", a}) && (!up || (ns_.Ip({"link", "set", a, "up"}) && ns_.Ip({"link", "set", b, "up"})));
    }
    // Runs GetBroadcastAddresses with the thread inside ns_, so that it sees the test's interfaces
    // and not the host's. The "left over" entry shows that the list is emptied first, also when
    // the result is an error.
    int List(std::vector<std::string>& out) {
        InNamespace inside(ns_);
        EXPECT_TRUE(inside.entered());
        TStringList list;
        list.Add("left over");
        const int result = GetBroadcastAddresses(list);
        out.assign(list.begin(), list.end());
        return result;
    }
    NetNamespace ns_;
};

TEST_F(BroadcastAddresses, LoopbackAloneGivesNone) {
    std::vector<std::string> list;
    EXPECT_EQ(List(list), 0);
    EXPECT_TRUE(list.empty());
}

TEST_F(BroadcastAddresses, OnePerUsableInterfaceInTheOrderOfTheList) {
    ASSERT_TRUE(AddInterface("1", "10.20.30.40/16"));
    ASSERT_TRUE(AddInterface("2", "192.0.2.9/30"));
    ASSERT_TRUE(AddInterface("3", "198.51.100.7/24", false));   // down
    ASSERT_TRUE(AddInterface("4", "203.0.113.5/32"));           // probed at its own address
    std::vector<std::string> list;
    EXPECT_EQ(List(list), 0);
    EXPECT_EQ(list, (std::vector<std::string>{"10.20.255.255", "192.0.2.11", "203.0.113.5"}));
}

TEST_F(BroadcastAddresses, MoreAddressesThanTheListHoldsGiveNone) {
    // Loopback's address and 19 more fill the 20 entries; one more does not fit.
    ASSERT_TRUE(AddInterface("1", "10.9.0.1/24"));
    // Has to match the name AddInterface builds for the first end of tag "1".
    const std::string dev = "kx1a" + std::to_string(::getpid());
    for (int i = 2; i <= 19; ++i) ASSERT_TRUE(ns_.Ip({"addr", "add", "10.9." + std::to_string(i) + ".1/24", "dev", dev}));
    std::vector<std::string> list;
    EXPECT_EQ(List(list), 0);
    // 20 addresses are read, but loopback's gives no broadcast address, so 19 remain.
    EXPECT_EQ(list.size(), 19u);
    ASSERT_TRUE(ns_.Ip({"addr", "add", "10.9.20.1/24", "dev", dev}));
    // One address too many gives an error and an empty list, not the first 19 entries.
    EXPECT_EQ(List(list), -2);
    EXPECT_TRUE(list.empty());
}

// The endpoint of a scan on loopback: it hears its own probes and whatever is sent to port 8090.
class ScanEndpoint : public InPrivateNamespace {
protected:
    // A skip or a fatal failure in the base SetUp only returns from that function. Without the
    // check, port 8090 would be opened although the private namespace is not in place.
    void SetUp() override {
        InPrivateNamespace::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        handle_ = _qv_udp_open(ScanPort);
        ASSERT_EQ(_qv_udp_getlasterror(handle_), QVIP_OK);
    }
    // A handle_ of 0 means that it was never opened or that the test closed it itself. Otherwise
    // the code under test must have closed it, which a second close shows by its error.
    void TearDown() override {
        if (handle_) {
            EXPECT_EQ(_qv_udp_close(handle_), QVIP_E_BAD_HANDLE);   // ParseReplies closed it
        }
        EXPECT_EQ(_qv_udp_openendpoints(), 0);
    }
    // Uses a plain socket, so that handle_ stays the only endpoint the library counts.
    void SendToScanPort(const std::string& datagram) {
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(ScanPort);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
                  static_cast<ssize_t>(datagram.size()));
        ::close(fd);
    }
    qv_udp_handle handle_ = 0;
};

TEST_F(ScanEndpoint, SendsOneProbeOfTwentyOneBytesPerAddress) {
    TStringList list;
    list.Add("127.0.0.1");
    list.Add("127.0.0.2");
    EXPECT_EQ(SendProbes(handle_, list), 2);
    char buffer[64];
    EXPECT_EQ(_qv_udp_recv(handle_, buffer, sizeof buffer), 42);
    EXPECT_EQ(std::string(buffer, 42), "Are You Kestrel POS?\nAre You Kestrel POS?\n");
    _qv_udp_close(handle_);
    handle_ = 0;
}

// The receive call ends the first datagram with a line feed; without it, registers 1 and 2 would
// run together into one line that fits neither. Register 3 is left out because of its CR, and the
// datagram after it is still listed.
TEST_F(ScanEndpoint, RepliesSplitOverDatagramsAreEachListed) {
    SendToScanPort("1 00:11:22:33:44:01 10.0.0.1");   // no final line feed
    SendToScanPort("2 00:11:22:33:44:02 10.0.0.2\n3 00:11:22:33:44:03 10.0.0.3\r\n");
    SendToScanPort("4 00:11:22:33:44:04 10.0.0.4\n");
    RecordingItems items;
    ParseReplies(handle_, items);
    EXPECT_EQ(items.Texts(), (std::vector<std::string>{"10.0.0.1 (1)", "10.0.0.2 (2)", "10.0.0.4 (4)"}));
}

TEST_F(ScanEndpoint, RepliesBeyondTheBufferAreNotRead) {
    // Ten datagrams of 117 lines of 34 bytes: eight of them fit into 32768 bytes, with their
    // line feeds, the ninth no longer does.
    int number = 1000;
    for (int d = 0; d < 10; ++d) {
        std::string datagram;
        for (int i = 0; i < 117; ++i) datagram += std::to_string(number++) + " 00:11:22:33:44:55 10.77.0.10\n";
        ASSERT_EQ(datagram.size(), 117u * 34);
        SendToScanPort(datagram);
    }
    RecordingItems items;
    ParseReplies(handle_, items);
    ASSERT_EQ(items.items.size(), 8u * 117);
    EXPECT_EQ(items.items.back().info.Number, std::to_string(1000 + 8 * 117 - 1));
}

// The entry of an earlier scan has to go even when no reply arrives. That the handle was closed is
// checked in TearDown.
TEST_F(ScanEndpoint, NothingReceivedListsNothingAndStillCloses) {
    RecordingItems items;
    items.items.push_back({"old", {}});
    FinishScan(handle_, items);
    EXPECT_TRUE(items.items.empty());
}

}  // namespace
