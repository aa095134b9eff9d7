// The register simulator: its listener, its factory tables and its handling of raw requests.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/kestrel/libqvkestrel2.h"
#include "sim/KestrelSimRequests.h"
#include "sim/KestrelSimulator.h"
#include "tests/kestrel/KestrelTestSupport.h"

namespace {

using namespace kestrel::wire;
using Clock = std::chrono::steady_clock;

// A refused address must leave both a reason in error() and a simulator that is not running. The
// accepted pair shows that loopback is more than one address, and the refused host name shows that
// Start wants a numeric address even where the name would lead to loopback.
TEST(KestrelSimulatorTest, ListensOnLoopbackOnlyUnlessToldOtherwise) {
    struct Case { const char* address; bool starts; };
    const Case cases[] = {
        {"127.0.0.1", true}, {"127.0.0.2", true}, {"0.0.0.0", false}, {"192.168.0.115", false},
        {"10.1.2.3", false}, {"localhost", false}, {"", false},
    };
    for (auto c : cases) {
        // A new simulator for each address, so neither an error text nor a listener from the
        // previous case can decide this one.
        KestrelSimulator sim;
        EXPECT_EQ(sim.Start(c.address, 0), c.starts) << c.address;
        if (!c.starts) {
            EXPECT_FALSE(sim.error().empty()) << c.address;
            EXPECT_FALSE(sim.running());
        }
    }
}

// A raw TCP client, for bytes the device library would never send.
class RawClient {
public:
    // A failed connect is recorded, not thrown, because some tests expect the refusal and ask
    // connected() about it.
    explicit RawClient(uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(port);
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
        // The two-second limit is set after connect and covers receiving alone. It turns a silent
        // simulator into a failed Receive instead of a test that hangs.
        timeval tv{2, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    ~RawClient() { ::close(fd_); }
    bool connected() const { return connected_; }
    // MSG_NOSIGNAL matters when the simulator has already hung up: without it the write could
    // raise SIGPIPE and end the whole test binary. The result is ignored, so a lost connection
    // shows up in the next Receive or Closed.
    void Send(const std::vector<uint8_t>& b) { ::send(fd_, b.data(), b.size(), MSG_NOSIGNAL); }
    // The next reply's header, or nothing when the simulator hung up or stayed silent.
    bool Receive(FrameHeader& h, std::vector<uint8_t>& payload) {
        uint8_t raw[FrameHeaderSize];
        if (!RecvAll(raw, sizeof raw)) return false;
        // The header is checked before payload_size is used, so the resize below works with a size
        // that the decoder has accepted against MaxPayload.
        if (DecodeHeader(std::span<const uint8_t, FrameHeaderSize>(raw), Direction::Reply, MaxPayload, h) !=
            HeaderCheck::Ok)
            return false;
        payload.resize(h.payload_size);
        // For a reply without a payload the loop in RecvAll does not run and the result is true,
        // so a bare status counts as a complete reply.
        return RecvAll(payload.data(), payload.size());
    }
    // recv returns 0 just for an orderly hang-up. A time-out gives -1 and a waiting byte gives 1,
    // so an open but silent connection is not taken for a closed one. Read the pending reply
    // first, or its bytes make this false.
    bool Closed() {
        uint8_t b;
        return ::recv(fd_, &b, 1, 0) == 0;
    }

private:
    bool RecvAll(uint8_t* p, size_t n) {
        // TCP may deliver a frame in pieces, so the loop continues until n bytes are in. Hang-up,
        // time-out and error all end it with false, and the bytes read until then are of no use to
        // the caller.
        for (size_t got = 0; got < n;) {
            ssize_t r = ::recv(fd_, p + got, n - got, 0);
            if (r <= 0) return false;
            got += static_cast<size_t>(r);
        }
        return true;
    }
    int fd_ = -1;
    bool connected_ = false;
};

// Builds a whole frame, header first. UINT32_MAX as the announced size stands for the payload's
// real size; another value goes into the header as it is, so a test can announce 3 bytes and send
// none.
std::vector<uint8_t> Request(uint16_t kind, uint32_t sequence, const std::vector<uint8_t>& payload,
                             uint8_t version = Version, uint32_t announced = UINT32_MAX) {
    FrameHeader h{version, Direction::Request, kind, sequence, 0,
                  announced == UINT32_MAX ? static_cast<uint32_t>(payload.size()) : announced};
    std::vector<uint8_t> out(FrameHeaderSize);
    EncodeHeader(h, out.data());
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

using SimListenerTest = SimFixture;

// The connection survives the errors after which the next frame can still be found: an unknown
// kind, or a payload of the announced length with the wrong layout. A foreign version or a size
// beyond the kind's limit gets its status too, and then the register hangs up.
TEST_F(SimListenerTest, ProtocolErrorsAreAnsweredWithTheRegistersStatus) {
    struct Case { const char* what; std::vector<uint8_t> bytes; uint16_t status; bool staysOpen; };
    const Case cases[] = {
        {"unknown kind", Request(999, 1, {}), KESTREL_DEV_UNKNOWN_KIND, true},
        {"another version", Request(uint16_t(Kind::Hello), 1, {}, 2), KESTREL_DEV_BAD_VERSION, false},
        {"payload beyond the kind's limit", Request(uint16_t(Kind::SendKey), 1, {}, Version, 3),
         KESTREL_DEV_BAD_REQUEST, false},
        {"payload that breaks the layout", Request(uint16_t(Kind::SendKey), 1, {0x08}), KESTREL_DEV_BAD_REQUEST, true},
    };
    for (const auto& c : cases) {
        // Each case needs its own connection, since two of them end with the register closing it.
        RawClient raw(sim.port());
        ASSERT_TRUE(raw.connected());
        raw.Send(c.bytes);
        FrameHeader h;
        std::vector<uint8_t> payload;
        ASSERT_TRUE(raw.Receive(h, payload)) << c.what;
        EXPECT_EQ(h.status, c.status) << c.what;
        // The refusal carries the sequence number of the request, so a client can tell which
        // request failed.
        EXPECT_EQ(h.sequence, 1u) << c.what;
        EXPECT_TRUE(payload.empty()) << c.what;
        if (c.staysOpen) {
            // A normal request on the same connection shows that the simulator consumed exactly
            // the bad frame and is still in step with the stream.
            raw.Send(Request(uint16_t(Kind::Hello), 2, {}));
            ASSERT_TRUE(raw.Receive(h, payload)) << c.what;
            EXPECT_EQ(h.status, 0) << c.what;
            // The slot count comes low byte first: 0xD0 + 0x07 * 256 = 208 + 1792 = 2000.
            EXPECT_EQ(payload, (std::vector<uint8_t>{0xD0, 0x07})) << c.what;   // 2000 goods slots
        } else {
            EXPECT_TRUE(raw.Closed()) << c.what;
        }
    }
    // Two of the cases were SendKey requests; being refused, neither may have left a key in the
    // log.
    EXPECT_TRUE(sim.Tables().keys.empty());
}

// Two clients occupy the register without finishing a request: one stops after five bytes of a
// header, the other sends nothing. Both stay connected to the end of the test, while five library
// connections must be served beside them.
TEST_F(SimListenerTest, ADeadOrSilentClientDoesNotHoldUpOthers) {
    RawClient halfHeader(sim.port());
    halfHeader.Send({'K', 'S', 'T', 'L', 1});
    RawClient silent(sim.port());
    std::vector<std::unique_ptr<Conn>> conns;
    // All five connections are opened before the first key is sent, so they are live together with
    // the two stuck ones and not one after another.
    for (int i = 0; i < 5; ++i) conns.push_back(std::make_unique<Conn>("127.0.0.1", sim.port()));
    for (auto& c : conns) {
        ASSERT_EQ(c->error(), 0);
        EXPECT_EQ(_qv_kestrel_send_key(c->h(), 0x101), 0);
    }
    EXPECT_EQ(sim.Tables().keys.size(), 5u);
}

// The count follows the connection at both ends: it must drop when the client closes and also when
// the register does. The first client is on the heap so that reset() can close its socket in the
// middle of the test.
TEST_F(SimListenerTest, CountsTheConnectionsThatAreStillOpen) {
    EXPECT_EQ(sim.LiveConnections(), 0);
    auto first = std::make_unique<RawClient>(sim.port());
    RawClient second(sim.port());
    ASSERT_TRUE(first->connected() && second.connected());
    // A request answered proves that the connection was accepted.
    second.Send(Request(uint16_t(Kind::Hello), 1, {}));
    FrameHeader h;
    std::vector<uint8_t> payload;
    ASSERT_TRUE(second.Receive(h, payload));
    EXPECT_TRUE(sim.WaitForLiveConnections(2, std::chrono::seconds(5)));
    // With two connections open, waiting for one has to run into its time-out: the wait is for the
    // exact count, not for at least that many.
    EXPECT_FALSE(sim.WaitForLiveConnections(1, std::chrono::milliseconds(100)));
    first.reset();
    EXPECT_TRUE(sim.WaitForLiveConnections(1, std::chrono::seconds(5)));
    // A connection the register drops on a fault ends as well.
    sim.InjectFault(Kind::Hello, 1, KestrelSimulator::Fault::Drop);
    // One Hello was answered before the fault was injected, so the 1 given to InjectFault counts
    // from the injection, and this request is the one that gets dropped.
    second.Send(Request(uint16_t(Kind::Hello), 2, {}));
    EXPECT_TRUE(sim.WaitForLiveConnections(0, std::chrono::seconds(5)));
    EXPECT_EQ(sim.LiveConnections(), 0);
}

// Refusing has to look like a dead register to clients, yet the port must not go to another
// process in the meantime; otherwise the simulator could not come back under the number its
// clients already use.
TEST(KestrelSimulatorTest, RefusingKeepsThePortReservedAndListensThereAgain) {
    KestrelSimulator sim;
    ASSERT_TRUE(sim.Start());
    const uint16_t port = sim.port();
    sim.SetRefuseConnections(true);
    // The temporary client closes its socket at the end of the statement, so nothing of the
    // refused attempt is left for the steps below.
    EXPECT_FALSE(RawClient(port).connected());
    // Nothing else can listen on the port meanwhile.
    int other = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The bind has to fail. If it succeeded, the port would be free to take while connections are
    // refused.
    EXPECT_NE(::bind(other, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    ::close(other);
    sim.SetRefuseConnections(false);
    EXPECT_TRUE(RawClient(port).connected());
    EXPECT_EQ(sim.port(), port);
}

// Stop meets three kinds of clients at once: one that has sent nothing, one in the middle of a
// header, and one whose request is being held by a stall. None of them may delay it.
TEST(KestrelSimulatorTest, StopReturnsPromptlyWithClientsConnected) {
    KestrelSimulator sim;
    ASSERT_TRUE(sim.Start());
    RawClient idle(sim.port());
    RawClient midFrame(sim.port());
    midFrame.Send({'K', 'S'});
    ShortTimeouts timeouts;
    Conn c("127.0.0.1", sim.port());
    ASSERT_EQ(c.error(), 0);
    sim.InjectFault(Kind::ReadDepts, 1, KestrelSimulator::Fault::Stall);
    // The stalled library call blocks, so it gets a thread of its own. Until the join below,
    // checks must be EXPECT: an ASSERT would return from the test and destroy a joinable
    // std::thread, which ends the program.
    std::thread stalled([&] {
        std::vector<char> name(KestrelTextBufferSize);
        _KestrelDept d[KestrelDeptSlots] = {};
        // The names all share one buffer. That is enough here, because neither the texts nor the
        // result of the call is looked at.
        for (auto& x : d) x.name = name.data();
        _qv_kestrel_read_depts(c.h(), d);
    });
    // Stopped while the stalled request is being held.
    const auto held = Clock::now() + std::chrono::seconds(5);
    while (sim.Calls(Kind::ReadDepts) == 0 && Clock::now() < held) std::this_thread::yield();
    // The loop above ends on the request's arrival or after five seconds; this check tells the two
    // apart. Had Stop run before the request arrived, the test would not have covered a held
    // request.
    EXPECT_EQ(sim.Calls(Kind::ReadDepts), 1);
    auto start = Clock::now();
    sim.Stop();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
    // The thread uses the connection c, so it has to be finished before c goes out of scope.
    stalled.join();
    EXPECT_FALSE(sim.running());
}

// Checks the factory data against itself: barcodes by their check digit, and shift summaries by
// recounting the log records they claim to cover.
TEST(KestrelSimulatorTest, FactoryTablesLookLikeARegisterAfterAFewShifts) {
    auto t = KestrelSimTables::Factory();
    ASSERT_EQ(t.goods.size(), size_t(KestrelGoodsSlots));
    int used = 0;
    for (const auto& g : t.goods) {
        if (g.number == 0 || g.number == -1) continue;
        ++used;
        ASSERT_EQ(g.barcode.size(), 13u);
        int sum = 0;
        // The EAN-13 rule: digits weigh 1 and 3 in turn from the left, and the sum with the check
        // digit is a multiple of 10. For 4006381333931 the sum is 90.
        for (int i = 0; i < 13; ++i) sum += (g.barcode[i] - '0') * (i % 2 ? 3 : 1);
        EXPECT_EQ(sum % 10, 0) << g.barcode;
        EXPECT_GT(g.price, 0);
    }
    EXPECT_GT(used, 0);
    EXPECT_FALSE(t.header.empty());
    EXPECT_FALSE(t.org.name.empty());
    EXPECT_EQ(t.operlog.size() % KestrelOperRecordSize, 0u);

    // Each used summary covers its own stretch of the log, and its totals are what the stretch holds.
    uint32_t expectedStart = 0;
    int shifts = 0;
    for (const auto& s : t.summaries) {
        // Shift numbers 0 and 0xFFFFFFFF mark unused summaries. They are passed over without
        // moving expectedStart, so an unused slot does not break the chain of log stretches.
        if (s.shift_id == 0 || s.shift_id == 0xFFFFFFFF) continue;
        ++shifts;
        SCOPED_TRACE("shift " + std::to_string(s.shift_id));
        // The first stretch starts at 0 and each later one where the previous ended. Together with
        // the final comparison to the log's size, this leaves no record outside a shift and none
        // in two shifts.
        ASSERT_EQ(s.log_start, expectedStart);
        // The bounds are ASSERTs because the loop below reads the log by these offsets.
        ASSERT_LE(s.log_end, t.operlog.size());
        ASSERT_EQ((s.log_end - s.log_start) % KestrelOperRecordSize, 0u);
        expectedStart = s.log_end;
        int docs = 0, sales = 0, returns = 0, storno = 0, deposits = 0, withdrawals = 0;
        uint64_t paidCash = 0, paidCredit = 0, retCash = 0, deposited = 0, withdrawn = 0;
        bool closed = false;
        uint8_t firstType = 0;
        for (uint32_t off = s.log_start; off < s.log_end; off += KestrelOperRecordSize) {
            _KestrelOperHeader h;
            _qv_kestrel_unpack_oper_header(&h, t.operlog.data() + off);
            if (off == s.log_start) firstType = h.type;
            switch (h.type) {
            case KestrelOperSale: ++sales, paidCash += h.cash, paidCredit += h.credit; break;
            case KestrelOperReturn: ++returns, retCash += h.cash; break;
            case KestrelOperDeposit: ++deposits, deposited += h.cash; break;
            case KestrelOperWithdraw: ++withdrawals, withdrawn += h.cash; break;
            case KestrelOperShiftClose: closed = true; break;
            case KestrelOperStornoLine: ++storno; break;
            default: break;
            }
            // Documents are counted apart from the switch, since a sale is both a sale and a
            // document. Other types, such as a cancelled line, belong to the document before them
            // and do not raise n_doc.
            if ((h.type >= 1 && h.type <= 6) || h.type == 13 || h.type == 14) ++docs;
        }
        EXPECT_EQ(firstType, KestrelOperShiftOpen);
        EXPECT_EQ(s.n_doc, docs);
        EXPECT_EQ(s.n_sales, sales);
        EXPECT_EQ(s.n_ret, returns);
        EXPECT_EQ(s.n_storno, storno);
        EXPECT_EQ(s.n_deposit, deposits);
        // A sale of 12.50 is 1250 in the log and 125000 in the summary, hence the factor of 100
        // here and below.
        EXPECT_EQ(s.paid_cash, paidCash * 100);     // log in 1/100, summaries in 1/10000
        EXPECT_EQ(s.paid_credit, paidCredit * 100);
        EXPECT_EQ(s.ret_cash, retCash * 100);
        EXPECT_EQ(s.n_withdraw, withdrawals);
        EXPECT_EQ(s.s_sales, (paidCash + paidCredit) * 100);
        EXPECT_EQ(s.s_deposit, deposited * 100);
        EXPECT_EQ(s.s_withdraw, withdrawn * 100);
        // Credit sales count in s_sales but not here, as they put no money in the drawer. With
        // 1000 deposited, 500 paid in cash, 100 returned and 900 withdrawn, 500 must remain.
        EXPECT_EQ(s.total_cash, (deposited + paidCash - retCash - withdrawn) * 100) << "cash in the drawer";
        const uint8_t none[5] = {};
        // A close date of zero bytes means a shift still open. The comparison works both ways: a
        // close record without a date fails, and so does a date without a close record.
        EXPECT_EQ(closed, std::memcmp(s.close_date, none, 5) != 0);
    }
    EXPECT_GE(shifts, 3);
    EXPECT_EQ(expectedStart, t.operlog.size());
}

TEST(KestrelSimTablesTest, EachDocumentsLinesAddUpToWhatItWasPaid) {
    // Cancelled lines count against their document; goods names between the lines count for nothing.
    const KestrelSimTables t = KestrelSimTables::Factory();
    int documents = 0, withLines = 0, cancelled = 0;
    bool open = false;
    _KestrelOperHeader doc{};
    int64_t lines = 0;
    // Settles the document collected so far. It runs when the next document begins and once more
    // after the loop, because nothing follows the last document to trigger it. Before the first
    // document it does nothing.
    auto check = [&] {
        if (!open) return;
        SCOPED_TRACE("document " + std::to_string(doc.d_number));
        if (doc.type == KestrelOperSale || doc.type == KestrelOperReturn) {
            EXPECT_EQ(lines, static_cast<int64_t>(doc.cash + doc.credit));
            withLines += lines != 0;
        } else {
            EXPECT_EQ(lines, 0);
        }
    };
    for (size_t off = 0; off + KestrelOperRecordSize <= t.operlog.size(); off += KestrelOperRecordSize) {
        _KestrelOperHeader h;
        _qv_kestrel_unpack_oper_header(&h, t.operlog.data() + off);
        if ((h.type >= 1 && h.type <= 6) || h.type == 13 || h.type == 14) {
            // The finished document is checked before doc and lines are overwritten by the new
            // one.
            check();
            doc = h, lines = 0, open = true, ++documents;
        } else if (h.type != KestrelOperGoodsName) {
            _KestrelOperItem it;
            _qv_kestrel_unpack_oper_item(&it, t.operlog.data() + off);
            const auto total = static_cast<int64_t>(it.total);
            // Lines of 300 and 200 followed by a cancellation of 200 give 300, which must equal
            // cash plus credit. The total is made signed first so that it can be negated.
            lines += it.type == KestrelOperStornoLine ? -total : total;
            cancelled += it.type == KestrelOperStornoLine;
        }
    }
    check();
    // Without these three the test would also pass on an empty log, on documents without lines, or
    // on a log with no cancellation.
    EXPECT_GT(documents, 0);
    EXPECT_GT(withLines, 0);
    EXPECT_GT(cancelled, 0);
}

TEST(KestrelSimRequestsTest, RequestsThatBreakTheirLayoutChangeNothing) {
    auto payload = [](auto&& put) {
        std::vector<uint8_t> b;
        Writer w(b);
        put(w);
        return b;
    };
    struct Case { const char* what; Kind kind; std::vector<uint8_t> bytes; };
    // Each payload breaks one rule and is otherwise well formed where it can be. The header text,
    // for example, announces 16 bytes (0x10, 0x00) and brings a single one.
    const Case cases[] = {
        {"greeting with a payload", Kind::Hello, {0}},
        {"fifteen departments", Kind::WriteDepts, payload([](Writer& w) { for (int i = 0; i < 15; ++i) Put(w, Dept{}); })},
        {"seventeen departments", Kind::WriteDepts, payload([](Writer& w) { for (int i = 0; i < 17; ++i) Put(w, Dept{}); })},
        {"more goods than a frame", Kind::WriteGoods, payload([](Writer& w) {
             // The announced count and the records written below are both MaxGoodsPerFrame + 1, so
             // the frame limit is the one thing wrong with this request.
             Put(w, GoodsRange{0, MaxGoodsPerFrame + 1});
             for (int i = 0; i <= MaxGoodsPerFrame; ++i) Put(w, Goods{1, "a", "b", "c", 1, 1});
         })},
        {"fewer goods than announced", Kind::WriteGoods, payload([](Writer& w) {
             Put(w, GoodsRange{0, 2});
             Put(w, Goods{1, "a", "b", "c", 1, 1});
         })},
        {"goods range cut short", Kind::ReadGoods, {0, 0, 10}},
        {"log read beyond a frame", Kind::ReadOperLog, payload([](Writer& w) { Put(w, OperLogRange{0, MaxOperLogPerFrame + 1}); })},
        {"text running past the end", Kind::WriteHeader, {0x10, 0x00, 'a'}},
        {"password without its text", Kind::WritePassword, {3}},
        {"limits one byte short", Kind::WriteLimits, std::vector<uint8_t>(LimitsSize - 1, 0)},
    };
    for (const auto& c : cases) {
        // Every case starts from new factory tables and keeps a copy, so damage done by one
        // request cannot hide or cause a failure in another.
        auto t = KestrelSimTables::Factory();
        auto before = t;
        auto r = kestrel::sim::HandleRequest(t, c.kind, c.bytes, true);
        EXPECT_EQ(r.status, KESTREL_DEV_BAD_REQUEST) << c.what;
        EXPECT_TRUE(r.payload.empty()) << c.what;
        EXPECT_EQ(t.header, before.header) << c.what;
        EXPECT_EQ(t.goods[0].name, before.goods[0].name) << c.what;
        EXPECT_EQ(t.depts[0].name, before.depts[0].name) << c.what;
        EXPECT_EQ(t.passwords, before.passwords) << c.what;
        EXPECT_EQ(t.limits.max_price, before.limits.max_price) << c.what;
    }
}

// The simulator keeps what a client writes, even a department number beyond the slots, a line
// break inside a name, or the same number twice. The remaining entries stay at their defaults,
// because a request with fewer departments than slots would be refused.
TEST(KestrelSimRequestsTest, OddValuesAreStoredExactlyAsWritten) {
    auto t = KestrelSimTables::Factory();
    std::vector<uint8_t> b;
    Writer w(b);
    std::vector<Dept> depts(KestrelDeptSlots);
    depts[0] = {200, std::string(3000, 'L'), 9, 0xFF};   // beyond the slot count, longer than a caller buffer
    depts[1] = {1, "dup\r\nline", 0, 0};
    depts[2] = {1, "dup", 0, 0};
    for (const auto& d : depts) Put(w, d);
    ASSERT_EQ(kestrel::sim::HandleRequest(t, Kind::WriteDepts, b, true).status, 0);
    EXPECT_EQ(t.depts[0].number, 200);
    EXPECT_EQ(t.depts[0].name.size(), 3000u);
    EXPECT_EQ(t.depts[1].name, "dup\r\nline");
    EXPECT_EQ(t.depts[2].number, 1);

    // Reading back through the protocol shows that the long name survives encoding as well as
    // storage.
    auto r = kestrel::sim::HandleRequest(t, Kind::ReadDepts, {}, true);
    Reader rd(r.payload);
    Dept back;
    Get(rd, back);
    EXPECT_EQ(back.number, 200);
    EXPECT_EQ(back.name, std::string(3000, 'L'));
}

TEST(KestrelSimulatorTest, AnswersTheDiscoveryProbeWithItsAddress) {
    KestrelSimulator sim;
    ASSERT_TRUE(sim.Start());
    // A free UDP port on loopback, picked by the simulator, stands in for 8090 here.
    int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in local is zero, so the system picks one; the simulator's answer comes back to
    // this socket.
    ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    ASSERT_TRUE(sim.StartDiscovery(0, "777", "00-1A:2b-3C:4d-5E")) << sim.error();
    const uint16_t udpPort = sim.DiscoveryPort();
    ASSERT_NE(udpPort, 0);

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(udpPort);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // An empty string means that no datagram came within the time, which lets the same helper
    // check for silence and for an answer.
    auto replyWithin = [probe](int ms) {
        pollfd p{probe, POLLIN, 0};
        if (::poll(&p, 1, ms) != 1) return std::string();
        char buf[256];
        ssize_t n = ::recv(probe, buf, sizeof buf, 0);
        return std::string(buf, n > 0 ? static_cast<size_t>(n) : 0);
    };
    // Near misses: the newline missing, one newline too many, and another text. The probe has to
    // match exactly.
    const char* notProbes[] = {"Are You Kestrel POS?", "Are You Kestrel POS?\n\n", "hello\n"};
    for (const char* p : notProbes) {
        ::sendto(probe, p, std::strlen(p), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        EXPECT_EQ(replyWithin(200), "") << p;
    }
    ::sendto(probe, "Are You Kestrel POS?\n", 21, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    EXPECT_EQ(replyWithin(2000), "777 00-1A:2b-3C:4d-5E 127.0.0.1\n");
    // The count confirms that the three near misses were ignored, not answered too late for the
    // poll.
    EXPECT_EQ(sim.ProbesAnswered(), 1);
    ::close(probe);
}

}  // namespace

namespace {

// Ten keys more than the log holds push out keys 0 to 9, so the oldest one left is 10. The step of
// one checked at the end needs KeyLogLimit + 10 to fit in 16 bits, or the keys would wrap to 0.
TEST(KestrelSimulatorTest, TheKeyLogKeepsTheLatestKeysInOrder) {
    KestrelSimTables t = KestrelSimTables::Factory();
    const size_t sent = KeyLogLimit + 10;
    for (size_t i = 0; i < sent; ++i) {
        const uint16_t key = static_cast<uint16_t>(i);
        // The key travels low byte first: 0x0102 is sent as 0x02, 0x01.
        const uint8_t payload[2] = {static_cast<uint8_t>(key & 0xFF), static_cast<uint8_t>(key >> 8)};
        ASSERT_EQ(kestrel::sim::HandleRequest(t, Kind::SendKey, payload, true).status, 0);
    }
    ASSERT_EQ(t.keys.size(), KeyLogLimit);
    EXPECT_EQ(t.keys.front(), 10);
    EXPECT_EQ(t.keys.back(), static_cast<uint16_t>(sent - 1));
    for (size_t i = 1; i < t.keys.size(); ++i) ASSERT_EQ(t.keys[i], t.keys[i - 1] + 1) << i;
}

TEST(KestrelSimulatorTest, ClientsThatTrickleTheirRequestsAreDroppedAndShutNobodyOut) {
    KestrelSimulator sim;
    ASSERT_TRUE(sim.Start());
    sim.SetIdleLimit(std::chrono::milliseconds(300));
    // As many clients as the register takes, each sending a valid request one byte every 50 ms:
    // every byte comes well within the limit, the whole request never does.
    FrameHeader h{Version, Direction::Request, static_cast<uint16_t>(Kind::ReadLimits), 1, 0, 0};
    std::vector<uint8_t> request(FrameHeaderSize);
    EncodeHeader(h, request.data());
    constexpr int Clients = 32;
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < Clients; ++i) {
        clients.push_back(std::make_unique<RawClient>(sim.port()));
        ASSERT_TRUE(clients.back()->connected());
    }
    // The trickle starts after all the clients are counted as live; otherwise a zero count below
    // could come from connections not yet accepted.
    ASSERT_TRUE(sim.WaitForLiveConnections(Clients, std::chrono::seconds(5)));
    std::atomic<bool> done{false};
    std::thread trickle([&] {
        for (size_t b = 0; b < request.size() && !done; ++b) {
            for (auto& c : clients) c->Send({request[b]});
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    // The test still holds all its sockets open here, so a count of zero can come from the
    // simulator's side alone. The check is an EXPECT because the trickle thread is still running
    // and has to be joined.
    EXPECT_TRUE(sim.WaitForLiveConnections(0, std::chrono::seconds(10))) << sim.LiveConnections() << " still live";
    // a register client that talks at the normal pace is served again
    ShortTimeouts timeouts;
    Conn c("127.0.0.1", sim.port());
    EXPECT_EQ(c.error(), 0);
    _KestrelLimits limits{};
    EXPECT_EQ(_qv_kestrel_read_limits(c.h(), &limits), 0);
    // Ends the trickle early if bytes remain, so the join does not wait for the rest of the
    // header.
    done = true;
    trickle.join();
    EXPECT_EQ(sim.Calls(Kind::ReadLimits), 1) << "no trickled request was ever answered";
}

}  // namespace
