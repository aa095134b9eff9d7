// Faults of the register or the network become error codes: never a hang, a crash or an overrun.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "device/Ukestrelwrappers.h"
#include "tests/kestrel/KestrelTestSupport.h"

namespace {

using Kind = kestrel::wire::Kind;
using Fault = KestrelSimulator::Fault;
using Clock = std::chrono::steady_clock;

// Records and buffers for one call of each kind.
struct Buffers {
    // The calls get bare pointers into these members, so a Buffers object has to outlive the call
    // it is passed to.
    KestrelDeptList depts{KestrelDeptSlots};
    // The header and summary calls take no length, so these two buffers must be as large as the
    // biggest block the calls may write.
    std::vector<char> header = std::vector<char>(KestrelReceiptTextSize, 0);
    std::vector<uint8_t> summary = std::vector<uint8_t>(KestrelSummaryBlockSize, 0);
    std::vector<uint8_t> log = std::vector<uint8_t>(64, 0);
    // Owns the text memory that the goods records point into. When this outer vector grows, the
    // inner vectors are moved and keep their heap blocks, so pointers taken earlier stay valid.
    std::vector<std::vector<char>> texts;
    std::vector<_KestrelGoodsItem> goods;
    Buffers() {
        goods.resize(10);
        for (auto& g : goods) {
            // Three buffers per record, each the full text size, because a read is told nothing
            // about how much room a text has.
            for (char** p : {&g.intcode, &g.name, &g.barcode}) {
                texts.emplace_back(KestrelTextBufferSize, 0);
                *p = texts.back().data();
            }
        }
    }
};

// Pairs a wire kind with a library call that sends it. The two must agree: the fault is injected
// by kind, so a mismatched pair would run without meeting it.
struct Call {
    Kind kind;
    std::function<int(qv_kestrel_handle, Buffers&)> run;
};

// The arguments are valid and match the sizes in Buffers (10 goods, 64 log bytes), so a non-zero
// result can only come from the injected fault and not from the arguments.
const Call calls[] = {
    {Kind::ReadDepts, [](qv_kestrel_handle h, Buffers& b) { return _qv_kestrel_read_depts(h, b.depts.items); }},
    {Kind::WriteDepts, [](qv_kestrel_handle h, Buffers& b) { return _qv_kestrel_write_depts(h, b.depts.items); }},
    {Kind::ReadGoods, [](qv_kestrel_handle h, Buffers& b) { return _qv_kestrel_read_goods(h, b.goods.data(), 0, 10); }},
    {Kind::WriteGoods, [](qv_kestrel_handle h, Buffers& b) { return _qv_kestrel_write_goods(h, b.goods.data(), 0, 10); }},
    {Kind::EraseGoods, [](qv_kestrel_handle h, Buffers&) { return _qv_kestrel_erase_goods(h); }},
    {Kind::ReadHeader, [](qv_kestrel_handle h, Buffers& b) { return _qv_kestrel_read_header(h, b.header.data()); }},
    {Kind::ReadSummary, [](qv_kestrel_handle h, Buffers& b) { return _qv_kestrel_read_summary(h, b.summary.data()); }},
    {Kind::ReadOperLog, [](qv_kestrel_handle h, Buffers& b) { return _qv_kestrel_read_operlog(h, b.log.data(), 0, 64); }},
    {Kind::SendKey, [](qv_kestrel_handle h, Buffers&) { return _qv_kestrel_send_key(h, 0x108); }},
    {Kind::ReadLimits, [](qv_kestrel_handle h, Buffers&) {
         // The record lives only inside the lambda, since the table is about return codes and not
         // about what was read.
         _KestrelLimits l{};
         return _qv_kestrel_read_limits(h, &l);
     }},
};

// `stands` says whether the connection is still usable after the fault; it selects which of the
// two follow-up checks runs.
struct FaultCase { Fault fault; int code; bool stands; };
// A status is a complete, well-formed answer, so both sides stay in step and the connection
// stands. After the other four the client can't tell where the next reply would begin, so the
// connection is given up. Device statuses are reported on top of KESTREL_E_DEVICE, which keeps
// them apart from the library's own codes.
const FaultCase faults[] = {
    {Fault::Status, KESTREL_E_DEVICE + KESTREL_DEV_BUSY, true},
    {Fault::Drop, KESTREL_E_CONNECTION_LOST, false},
    {Fault::Stall, KESTREL_E_TIMEOUT, false},
    {Fault::Malformed, KESTREL_E_MALFORMED, false},
    {Fault::Oversized, KESTREL_E_OVERSIZED, false},
};

using FaultTest = SimFixture;

// Runs each call against each fault on a fresh connection, because four of the five faults end the
// connection they hit.
TEST_F(FaultTest, EveryFaultOfEveryKindGivesItsCodeAndThenTheConnectionsState) {
    for (const auto& call : calls) {
        for (const auto& f : faults) {
            SCOPED_TRACE(std::string(kestrel::wire::KindName(call.kind)) + " fault " + std::to_string(int(f.fault)));
            Buffers b;
            Conn c = Open();
            ASSERT_EQ(c.error(), 0);
            // The count starts at the injection, so 1 means the very next call of this kind. No
            // status is passed, and the table expects the default to be KESTREL_DEV_BUSY.
            sim.InjectFault(call.kind, 1, f.fault);
            auto start = Clock::now();
            EXPECT_EQ(call.run(c.h(), b), f.code);
            // The fixture sets a 400 ms exchange time-out, so even the stalled reply has to come
            // back well inside this bound. It catches a wait that ignores the time-out.
            EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
            if (f.stands) {
                EXPECT_EQ(c.error(), 0);
                // A fault fires once, so the same call on the same connection now goes through.
                EXPECT_EQ(call.run(c.h(), b), 0) << "the connection stands after a refusal";
            } else {
                // The handle keeps the code that ended the connection, while later calls report
                // only that there is none. A caller who wants the cause has to ask for the last
                // error.
                EXPECT_EQ(c.error(), f.code);
                EXPECT_EQ(call.run(c.h(), b), KESTREL_E_NOT_CONNECTED);
            }
        }
    }
}

// Shows that faults are counted per kind and fire on exactly one call: goods reads 1 and 2 pass,
// the third gets 42, the fourth passes again. The department read in between must not advance the
// count.
TEST_F(FaultTest, TheNthCallOfAKindMeetsTheFault) {
    Conn c = Open();
    Buffers b;
    sim.InjectFault(Kind::ReadGoods, 3, Fault::Status, 42);
    EXPECT_EQ(_qv_kestrel_read_goods(c.h(), b.goods.data(), 0, 10), 0);
    EXPECT_EQ(_qv_kestrel_read_depts(c.h(), b.depts.items), 0);   // other kinds do not count
    EXPECT_EQ(_qv_kestrel_read_goods(c.h(), b.goods.data(), 10, 10), 0);
    // The third goods read meets the fault: its status 42 comes back added to KESTREL_E_DEVICE.
    EXPECT_EQ(_qv_kestrel_read_goods(c.h(), b.goods.data(), 20, 10), KESTREL_E_DEVICE + 42);
    EXPECT_EQ(_qv_kestrel_read_goods(c.h(), b.goods.data(), 20, 10), 0);
}

// Several faults for one kind each count from the moment they were injected, also past one that fires.
TEST_F(FaultTest, FaultsQueuedForOneKindEachMeetTheirOwnCall) {
    // `nth` counts from the injection. The statuses differ within a case, so a returned code tells
    // which fault fired.
    struct Injected { int nth; uint16_t status; };
    struct Case { std::vector<Injected> faults; std::vector<int> codes; };
    // In the second case the fault for call 3 is queued before the one for call 1, yet call 1 gets
    // 11, call 2 passes and call 3 gets 33: the count decides, not the queue order. In the last
    // case both faults are due on call 2; the first injected fires there and the other waits for
    // call 3. The closing 0 shows that nothing is left over.
    const Case cases[] = {
        {{{1, 11}, {2, 22}}, {KESTREL_E_DEVICE + 11, KESTREL_E_DEVICE + 22, 0}},
        {{{3, 33}, {1, 11}}, {KESTREL_E_DEVICE + 11, 0, KESTREL_E_DEVICE + 33, 0}},
        {{{1, 11}, {3, 33}, {2, 22}}, {KESTREL_E_DEVICE + 11, KESTREL_E_DEVICE + 22, KESTREL_E_DEVICE + 33, 0}},
        {{{2, 22}, {2, 23}}, {0, KESTREL_E_DEVICE + 22, KESTREL_E_DEVICE + 23, 0}},
    };
    for (size_t k = 0; k < std::size(cases); ++k) {
        // Starts each case with an empty queue, so a fault an earlier case failed to trigger can't
        // shift the counts of this one.
        sim.ClearFaults();
        Conn c = Open();
        ASSERT_EQ(c.error(), 0);
        // All faults are queued before the first read, so they count from the same point.
        for (const auto& f : cases[k].faults) sim.InjectFault(Kind::ReadUserCfg, f.nth, Fault::Status, f.status);
        for (size_t call = 0; call < cases[k].codes.size(); ++call) {
            _KestrelUserCfg cfg{};
            EXPECT_EQ(_qv_kestrel_read_usercfg(c.h(), &cfg), cases[k].codes[call]) << "case " << k << " call " << call + 1;
        }
    }
}

// Fills the records with values of its own, makes the read fail, and expects every one of them
// back. A decoder that wrote into the caller's records while still parsing would be caught here.
TEST_F(FaultTest, AFailedReadLeavesTheCallersRecordsAsTheyWere) {
    for (Fault f : {Fault::Status, Fault::Drop, Fault::Malformed}) {
        Conn c = Open();
        KestrelDeptList depts(KestrelDeptSlots);
        for (auto i = 0; i < depts.count; ++i) {
            depts.items[i].number = 99;
            std::strcpy(depts.items[i].name, "mine");
        }
        sim.InjectFault(Kind::ReadDepts, 1, f);
        // Must be an ASSERT: if the read succeeded, it would rightly overwrite the records and the
        // checks below would mean nothing.
        ASSERT_NE(_qv_kestrel_read_depts(c.h(), depts.items), 0);
        for (auto i = 0; i < depts.count; ++i) {
            EXPECT_EQ(depts.items[i].number, 99);
            EXPECT_STREQ(depts.items[i].name, "mine");
        }
    }
}

TEST_F(FaultTest, ALogReadFailingOnALaterFrameLeavesTheWholeBufferAsItWas) {
    // Three full frames, so one library call needs three exchanges and there are earlier frames to
    // lose when a later one fails.
    std::vector<uint8_t> log(3 * kestrel::wire::MaxOperLogPerFrame);
    // The period of 251 is prime, so the pattern does not line up with a frame size unless that is
    // a multiple of 251. A frame stored at the wrong offset then shows up in the final comparison.
    for (size_t i = 0; i < log.size(); ++i) log[i] = static_cast<uint8_t>(i % 251);
    sim.Update([&](KestrelSimTables& t) { t.operlog = log; });
    // The simulator counts frames, not library calls, so 2 and 3 pick a frame within the single
    // read below. Frame 1 is left out because nothing has arrived before it.
    for (int nth : {2, 3}) {
        for (Fault f : {Fault::Status, Fault::Drop, Fault::Malformed}) {
            Conn c = Open();
            // A filler byte that the buffer must still hold throughout, including the part that
            // the frames before the failure would have filled.
            std::vector<uint8_t> buffer(log.size(), 0xEE);
            sim.InjectFault(Kind::ReadOperLog, nth, f);
            ASSERT_NE(_qv_kestrel_read_operlog(c.h(), buffer.data(), 0, static_cast<uint32_t>(log.size())), 0) << nth;
            EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](uint8_t b) { return b == 0xEE; }))
                << "frame " << nth << ": the frames before the failure were written";
            // Empties the queue, so the next round's count applies to its own read alone.
            sim.ClearFaults();
        }
    }
    // The counterpart without a fault: it proves that the same three-frame read does deliver the
    // log, so the untouched buffers above come from the failure.
    Conn c = Open();
    std::vector<uint8_t> buffer(log.size());
    ASSERT_EQ(_qv_kestrel_read_operlog(c.h(), buffer.data(), 0, static_cast<uint32_t>(log.size())), 0);
    EXPECT_EQ(buffer, log);
}

// A read of more goods than one frame carries decodes nothing into the records until every frame
// has come whole; when all have, the records of the earlier frames are as they were sent.
TEST_F(FaultTest, AGoodsReadFailingOnAnyFrameLeavesTheRecordsAsTheyWere) {
    // Three full frames and a fourth with only five goods, so the last frame is a short one.
    constexpr uint16_t count = 3 * kestrel::wire::MaxGoodsPerFrame + 5;
    // Each value is derived from the index, so a record that lands in the wrong slot is
    // recognised. The barcodes are 300 characters long to give the frames real text to carry, and
    // the halves in the prices are exact in a double.
    sim.Update([&](KestrelSimTables& t) {
        for (int i = 0; i < count; ++i)
            t.goods[static_cast<size_t>(i)] = {static_cast<int16_t>(i + 1), std::to_string(i), "item " + std::to_string(i),
                                               std::string(300, static_cast<char>('a' + i % 26)), 3, i + 0.5};
    });
    // Sized once and never grown. Record i uses buffers 3i, 3i + 1 and 3i + 2, so no two texts
    // share memory.
    std::vector<std::vector<char>> texts(3 * count, std::vector<char>(KestrelTextBufferSize));
    std::vector<_KestrelGoodsItem> goods(count);
    // Puts back the caller's state before each read, pointers included. The numbers are ones the
    // simulator's table does not hold (number -7, department 9, price -1.0), so a single field
    // written by a read is noticed.
    auto reset = [&] {
        for (size_t i = 0; i < goods.size(); ++i) {
            goods[i] = _KestrelGoodsItem{};
            goods[i].number = -7;
            goods[i].intcode = texts[3 * i].data();
            goods[i].name = texts[3 * i + 1].data();
            goods[i].barcode = texts[3 * i + 2].data();
            goods[i].dept = 9;
            goods[i].price = -1.0;
            for (char* p : {goods[i].intcode, goods[i].name, goods[i].barcode}) std::strcpy(p, "mine");
        }
    };
    // Compares every field that reset() sets to a value of its own. Comparing the price with == is
    // fine, because -1.0 is stored exactly and must come back unchanged.
    auto untouched = [&] {
        return std::all_of(goods.begin(), goods.end(), [](const _KestrelGoodsItem& g) {
            return g.number == -7 && g.dept == 9 && g.price == -1.0 && !std::strcmp(g.intcode, "mine") &&
                   !std::strcmp(g.name, "mine") && !std::strcmp(g.barcode, "mine");
        });
    };
    // The first frame, one in the middle and the short last one. A failure on frame 4 is the
    // hardest case, since all the other goods have already arrived by then.
    for (int nth : {1, 2, 4}) {
        for (Fault f : {Fault::Status, Fault::Drop, Fault::Malformed}) {
            Conn c = Open();
            reset();
            sim.InjectFault(Kind::ReadGoods, nth, f);
            ASSERT_NE(_qv_kestrel_read_goods(c.h(), goods.data(), 0, count), 0) << nth;
            EXPECT_TRUE(untouched()) << "frame " << nth << ": records were written before the last frame came";
            sim.ClearFaults();
        }
    }
    Conn c = Open();
    reset();
    ASSERT_EQ(_qv_kestrel_read_goods(c.h(), goods.data(), 0, count), 0);
    // Samples the first record, the last and some between, among them the neighbours 63 and 64.
    // For i = 63 the barcode letter is 'l' (63 % 26 = 11) and for i = 64 it is 'm', so texts
    // swapped between neighbours would show.
    for (int i : {0, 63, 64, 130, count - 1}) {
        const auto& g = goods[static_cast<size_t>(i)];
        EXPECT_EQ(g.number, i + 1);
        EXPECT_EQ(std::string(g.intcode), std::to_string(i));
        EXPECT_EQ(std::string(g.name), "item " + std::to_string(i));
        EXPECT_EQ(std::string(g.barcode), std::string(300, static_cast<char>('a' + i % 26)));
        EXPECT_EQ(g.dept, 3);
        EXPECT_EQ(g.price, i + 0.5);
    }
}

TEST_F(FaultTest, AFaultedWriteChangesNothing) {
    // A copy of the tables, taken before any write, to compare with the state after the four
    // failed ones.
    auto before = sim.Tables();
    Conn c = Open();
    KestrelDeptList depts(KestrelDeptSlots);
    // Replaces the numbers but hands each record its own name pointer back. The list's destructor
    // frees through that pointer, so it must not be lost.
    for (auto i = 0; i < depts.count; ++i) depts.items[i] = {1, depts.items[i].name, 1, 1};
    for (Fault f : {Fault::Status, Fault::Drop, Fault::Malformed, Fault::Oversized}) {
        // Each fault gets its own connection, because a dropped or malformed one can't serve the
        // next round.
        Conn c2 = Open();
        sim.InjectFault(Kind::WriteDepts, 1, f);
        EXPECT_NE(_qv_kestrel_write_depts(c2.h(), depts.items), 0);
    }
    auto after = sim.Tables();
    for (int i = 0; i < KestrelDeptSlots; ++i) {
        EXPECT_EQ(after.depts[i].number, before.depts[i].number);
        EXPECT_EQ(after.depts[i].name, before.depts[i].name);
    }
}

// The greeting is part of opening, so a fault there means no session at all.
TEST_F(FaultTest, FaultsDuringTheGreetingFailTheOpen) {
    for (const auto& f : faults) {
        // Has to come before Open(), which sends the greeting itself.
        sim.InjectFault(Kind::Hello, 1, f.fault);
        Conn c = Open();
        EXPECT_EQ(c.error(), f.code) << int(f.fault);
        Buffers b;
        // Holds for the status fault too: a refusal that a running session survives is final
        // during the greeting, so `stands` plays no part here.
        EXPECT_EQ(_qv_kestrel_read_depts(c.h(), b.depts.items), KESTREL_E_NOT_CONNECTED);
    }
}

// The inner block ends before connections are allowed again, so the failed handle is closed while
// the simulator still refuses. The second open then shows that neither the refusal nor the close
// left anything behind.
TEST_F(FaultTest, RefusedConnectionsAreReportedAndCloseIsSafeAfterThem) {
    sim.SetRefuseConnections(true);
    {
        Conn c = Open();
        EXPECT_EQ(c.error(), KESTREL_E_REFUSED);
    }
    sim.SetRefuseConnections(false);
    Conn c = Open();
    EXPECT_EQ(c.error(), 0);
}

TEST_F(FaultTest, ARegisterThatGoesAwayMidSessionGivesAnErrorNotASignal) {
    Conn c = Open();
    ASSERT_EQ(c.error(), 0);
    // The client is not told. Its handle still counts as connected, and the loss shows only when
    // the next call uses the socket.
    sim.Stop();
    // A large write into a socket whose peer is gone: without MSG_NOSIGNAL this would raise SIGPIPE.
    std::vector<_KestrelGoodsItem> goods(64);
    // With 64 records sharing this text the write carries about 131,000 bytes of names (64 *
    // 2047).
    std::string big(2047, 'x');
    for (auto& g : goods) g.name = big.data();
    int e = _qv_kestrel_write_goods(c.h(), goods.data(), 0, 64);
    // Either code is right, as it depends on whether the socket reports the loss or the reply just
    // fails to come. Both end the connection, which the second write confirms.
    EXPECT_TRUE(e == KESTREL_E_CONNECTION_LOST || e == KESTREL_E_TIMEOUT) << e;
    EXPECT_EQ(_qv_kestrel_write_goods(c.h(), goods.data(), 0, 64), KESTREL_E_NOT_CONNECTED);
}

// A TCP peer on loopback that runs `serve` on the one connection it accepts.
class RawPeer {
public:
    // The socket is bound and listening before the constructor returns, so a client may connect at
    // once, even before the thread reaches accept(). Without `accept` there is no thread, and
    // connections just wait in the listen queue.
    explicit RawPeer(std::function<void(int)> serve, bool accept = true) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Zero-initialised, so the port is 0 and the system picks a free one. getsockname() below
        // finds out which.
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
        EXPECT_EQ(::listen(fd_, 4), 0);
        socklen_t len = sizeof sa;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&sa), &len);
        port_ = ntohs(sa.sin_port);
        if (accept)
            th_ = std::thread([this, serve] {
                int c = ::accept(fd_, nullptr, nullptr);
                // accept() also returns with an error when the destructor shuts the socket down
                // with no client waiting; the thread then ends without calling `serve`.
                if (c < 0) return;
                serve(c);
                ::close(c);
            });
    }
    // The order matters: the shutdown wakes a thread still blocked in accept(), the join waits
    // until it no longer uses fd_, and only then is the descriptor closed. Closing first could let
    // its number be reused under the thread.
    ~RawPeer() {
        ::shutdown(fd_, SHUT_RDWR);
        // Waits for `serve` to finish, so a peer that sleeps delays this destructor by the rest of
        // its sleep.
        if (th_.joinable()) th_.join();
        ::close(fd_);
    }
    uint16_t port() const { return port_; }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
    std::thread th_;
};

// Takes one request header off the socket, looping because recv() may return fewer bytes than
// asked for. It gives up quietly on a closed connection or an error, and anything after the header
// stays unread.
void ReadRequestHeader(int fd) {
    uint8_t buf[kestrel::wire::FrameHeaderSize];
    size_t got = 0;
    while (got < sizeof buf) {
        ssize_t n = ::recv(fd, buf + got, sizeof buf - got, 0);
        if (n <= 0) return;
        got += static_cast<size_t>(n);
    }
}

// The client may have hung up already; MSG_NOSIGNAL keeps that from killing the test process with
// SIGPIPE.
void Send(int fd, const std::vector<uint8_t>& bytes) { ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }

// Builds a greeting reply with status 0. `size` is only what the header announces: no payload is
// added, so a caller can promise bytes that never follow.
std::vector<uint8_t> ReplyHeader(uint8_t version, uint32_t sequence, uint32_t size) {
    kestrel::wire::FrameHeader h{version, kestrel::wire::Direction::Reply, uint16_t(Kind::Hello), sequence, 0, size};
    std::vector<uint8_t> out(kestrel::wire::FrameHeaderSize);
    kestrel::wire::EncodeHeader(h, out.data());
    return out;
}

TEST(PeerFaultTest, PeersThatAreNoRegisterFailTheOpenWithTheirCode) {
    // These tests have no fixture, so the short time-outs are set here, before the open that
    // relies on them, and restored at the end of the test.
    ShortTimeouts timeouts;
    struct Case { const char* what; std::function<void(int)> serve; int code; };
    // Each peer breaks one rule. A valid reply has version 1 and sequence 1, so the wrong-sequence
    // case sends 9 with a complete two-byte payload and nothing else amiss. The huge announcement
    // must be refused on the header alone, with no wait for the bytes. The sleeps of 1500 ms
    // outlast the client's time-outs, so the connection is still open when the client gives up.
    const Case cases[] = {
        {"silent", [](int fd) { ReadRequestHeader(fd); std::this_thread::sleep_for(std::chrono::milliseconds(1500)); },
         KESTREL_E_TIMEOUT},
        {"closes at once", [](int) {}, KESTREL_E_CONNECTION_LOST},
        {"speaks HTTP", [](int fd) { ReadRequestHeader(fd); Send(fd, std::vector<uint8_t>(20, 'H')); },
         KESTREL_E_MALFORMED},
        {"another version", [](int fd) { ReadRequestHeader(fd); Send(fd, ReplyHeader(2, 1, 2)); }, KESTREL_E_VERSION},
        {"wrong sequence", [](int fd) { ReadRequestHeader(fd); auto h = ReplyHeader(1, 9, 2); h.push_back(1); h.push_back(0); Send(fd, h); },
         KESTREL_E_MALFORMED},
        {"announces 4 GB", [](int fd) { ReadRequestHeader(fd); Send(fd, ReplyHeader(1, 1, 0xFFFFFFFF)); },
         KESTREL_E_OVERSIZED},
        {"trickles then stops", [](int fd) { ReadRequestHeader(fd); Send(fd, ReplyHeader(1, 1, 2)); std::this_thread::sleep_for(std::chrono::milliseconds(1500)); },
         KESTREL_E_TIMEOUT},
    };
    for (const auto& cs : cases) {
        // Declared before the connection, so the client's handle is closed first and the peer's
        // thread is joined after. That join falls outside the measured time.
        RawPeer peer(cs.serve);
        auto start = Clock::now();
        Conn c("127.0.0.1", peer.port());
        EXPECT_EQ(c.error(), cs.code) << cs.what;
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(3)) << cs.what;
    }
}

TEST(PeerFaultTest, AListenerThatNeverAcceptsTimesOut) {
    ShortTimeouts timeouts;
    // The system completes the TCP handshake from the listen queue although nobody accepts, so the
    // connect itself can succeed. It is the wait for the greeting's reply that has to run out.
    RawPeer peer([](int) {}, false);
    auto start = Clock::now();
    Conn c("127.0.0.1", peer.port());
    EXPECT_EQ(c.error(), KESTREL_E_TIMEOUT);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
}

// An open that fails still returns a handle. It carries the error and has to be closed like any
// other; once closed, each use of it is a bad handle.
TEST(HandleTest, OpenWithBadAddressesAndCallsOnBadHandles) {
    ShortTimeouts timeouts;
    // Among these are an octet above 255, an address with three parts, and spaces before or after
    // a valid one, so the address must match as a whole and is not trimmed.
    for (const char* a : {"", "abc", "1.2.3", "256.1.1.1", "127.0.0.1 ", " 127.0.0.1"}) {
        qv_kestrel_handle h = _qv_kestrel_open(a, 8080);
        EXPECT_NE(h, 0u) << a;
        EXPECT_EQ(_qv_kestrel_getlasterror(h), KESTREL_E_BAD_ADDRESS) << a;
        EXPECT_EQ(_qv_kestrel_send_key(h, 1), KESTREL_E_NOT_CONNECTED) << a;
        EXPECT_EQ(_qv_kestrel_close(h), 0) << a;
        // The second close must find the handle gone rather than release something twice.
        EXPECT_EQ(_qv_kestrel_close(h), KESTREL_E_BAD_HANDLE) << a;
        EXPECT_EQ(_qv_kestrel_getlasterror(h), KESTREL_E_BAD_HANDLE) << a;
    }
    qv_kestrel_handle h = _qv_kestrel_open(nullptr, 8080);
    EXPECT_EQ(_qv_kestrel_getlasterror(h), KESTREL_E_BAD_ADDRESS);
    _qv_kestrel_close(h);

    // Zero is never a result of the opens above, so it can serve as "no handle".
    for (qv_kestrel_handle bad : {0u, 0xFFFFFFFFu}) {
        EXPECT_EQ(_qv_kestrel_getlasterror(bad), KESTREL_E_BAD_HANDLE);
        EXPECT_EQ(_qv_kestrel_erase_goods(bad), KESTREL_E_BAD_HANDLE);
        EXPECT_EQ(_qv_kestrel_close(bad), KESTREL_E_BAD_HANDLE);
    }
}

TEST(HandleTest, NothingListeningIsRefused) {
    ShortTimeouts timeouts;
    // Taken from a simulator that has listened on it. The block destroys that simulator before the
    // connection is tried, so the port is a real one with no listener behind it.
    uint16_t port;
    {
        KestrelSimulator sim;
        ASSERT_TRUE(sim.Start());
        port = sim.port();
    }
    Conn c("127.0.0.1", port);
    EXPECT_EQ(c.error(), KESTREL_E_REFUSED);
}

// Null records are turned down before anything is sent: the simulator has counted no department
// read, and the connection carries no error afterwards.
TEST_F(FaultTest, NullRecordsAreBadArguments) {
    Conn c = Open();
    EXPECT_EQ(_qv_kestrel_read_depts(c.h(), nullptr), KESTREL_E_BAD_ARGUMENT);
    EXPECT_EQ(_qv_kestrel_write_taxes(c.h(), nullptr), KESTREL_E_BAD_ARGUMENT);
    EXPECT_EQ(_qv_kestrel_read_ofd(c.h(), nullptr), KESTREL_E_BAD_ARGUMENT);
    EXPECT_EQ(_qv_kestrel_write_limits(c.h(), nullptr), KESTREL_E_BAD_ARGUMENT);
    EXPECT_EQ(_qv_kestrel_read_header(c.h(), nullptr), KESTREL_E_BAD_ARGUMENT);
    EXPECT_EQ(_qv_kestrel_read_summary(c.h(), nullptr), KESTREL_E_BAD_ARGUMENT);
    EXPECT_EQ(c.error(), 0);
    EXPECT_EQ(sim.Calls(Kind::ReadDepts), 0);
}

}  // namespace
