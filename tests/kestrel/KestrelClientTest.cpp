// The device library against the simulated register on loopback: every call round-trips.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "device/Ukestrelwrappers.h"
#include "tests/kestrel/KestrelTestSupport.h"

namespace {

using Kind = kestrel::wire::Kind;

// Caller-owned text buffers of the size the library expects.
struct Texts {
    // Each buffer is its own heap block, so the raw pointers handed out by New stay valid while
    // the vector grows. They die with the Texts object, which therefore has to outlive every
    // record that holds one of them.
    std::vector<std::unique_ptr<char[]>> buffers;
    // The default fill leaves no NUL in the buffer, so a text read back compares equal only if the
    // library wrote the terminator itself. Pass 0 as the fill where the buffer should start out as
    // an empty text.
    char* New(size_t size = KestrelTextBufferSize, char fill = '#') {
        buffers.emplace_back(new char[size]);
        std::memset(buffers.back().get(), fill, size);
        return buffers.back().get();
    }
};

using ClientTest = SimFixture;

TEST_F(ClientTest, ReadsOfSlotTablesFillEverySlot) {
    sim.Update([](KestrelSimTables& t) {
        t.depts[15] = {16, "Last", 5, 0x7E};
        t.taxes[4] = {5, "Five", 1234, 1};
        t.users[15] = {16, 0x33, "99", 0x0C, "Hidden", 0xDEADBEEF};
    });
    // The snapshot is a copy taken after Update. Later changes in the simulator do not show up in
    // it, so tests that check writes have to take theirs after the last write.
    auto t = sim.Tables();
    Conn c = Open();
    ASSERT_EQ(c.error(), 0);
    Texts tx;

    _KestrelDept depts[KestrelDeptSlots];
    // The numeric fields start at 0xEE so that a slot the library leaves unfilled shows up as a
    // mismatch. The text pointers must be set before the call, because the library writes the
    // names into the caller's buffers.
    for (auto& d : depts) d = {0xEE, tx.New(), 0xEE, 0xEE};
    ASSERT_EQ(_qv_kestrel_read_depts(c.h(), depts), 0);
    for (int i = 0; i < KestrelDeptSlots; ++i) {
        EXPECT_EQ(depts[i].number, t.depts[i].number) << i;
        EXPECT_EQ(std::string(depts[i].name), t.depts[i].name) << i;
        EXPECT_EQ(depts[i].tax, t.depts[i].tax) << i;
        EXPECT_EQ(depts[i].attr, t.depts[i].attr) << i;
    }

    _KestrelTax taxes[KestrelTaxSlots];
    for (auto& x : taxes) x = {0xEE, tx.New(), 0xEEEE, 0xEE};
    ASSERT_EQ(_qv_kestrel_read_taxes(c.h(), taxes), 0);
    for (int i = 0; i < KestrelTaxSlots; ++i) {
        EXPECT_EQ(taxes[i].number, t.taxes[i].number) << i;
        EXPECT_EQ(std::string(taxes[i].name), t.taxes[i].name) << i;
        EXPECT_EQ(taxes[i].rate, t.taxes[i].rate) << i;
        EXPECT_EQ(taxes[i].inclusive, t.taxes[i].inclusive) << i;
    }

    _KestrelUser users[KestrelUserSlots];
    for (auto& u : users) u = {0xEE, 0xEE, tx.New(), 0xEE, tx.New(), 0xEEEEEEEE};
    ASSERT_EQ(_qv_kestrel_read_users(c.h(), users), 0);
    for (int i = 0; i < KestrelUserSlots; ++i) {
        EXPECT_EQ(users[i].number, t.users[i].number) << i;
        EXPECT_EQ(users[i].attr, t.users[i].attr) << i;
        EXPECT_EQ(std::string(users[i].barcode), t.users[i].barcode) << i;
        EXPECT_EQ(users[i].flags, t.users[i].flags) << i;
        EXPECT_EQ(std::string(users[i].name), t.users[i].name) << i;
        EXPECT_EQ(users[i].extra, t.users[i].extra) << i;
    }
    // Checked against the literal as well as the table. The value uses all 32 bits and has four
    // different bytes, so a narrowed or byte-swapped extra cannot pass.
    EXPECT_EQ(users[15].extra, 0xDEADBEEFu);
}

TEST_F(ClientTest, ReadsOfSingleRecordsFillEveryField) {
    auto t = sim.Tables();
    Conn c = Open();
    ASSERT_EQ(c.error(), 0);
    Texts tx;

    _KestrelOFD ofd{tx.New(), 0, 0, 0, tx.New(), tx.New()};
    ASSERT_EQ(_qv_kestrel_read_ofd(c.h(), &ofd), 0);
    EXPECT_EQ(std::string(ofd.address), t.ofd.address);
    EXPECT_EQ(ofd.port, t.ofd.port);
    EXPECT_EQ(ofd.conn_timer, t.ofd.conn_timer);
    EXPECT_EQ(ofd.poll_timer, t.ofd.poll_timer);
    EXPECT_EQ(std::string(ofd.site), t.ofd.site);
    EXPECT_EQ(std::string(ofd.inn), t.ofd.inn);

    _KestrelUserCfg cfg{0xEE, 0xEE};
    ASSERT_EQ(_qv_kestrel_read_usercfg(c.h(), &cfg), 0);
    EXPECT_EQ(cfg.autostart, t.usercfg.autostart);

    _KestrelLimits lim;
    std::memset(&lim, 0xEE, sizeof lim);
    ASSERT_EQ(_qv_kestrel_read_limits(c.h(), &lim), 0);
    EXPECT_EQ(lim.max_depts, t.limits.max_depts);
    EXPECT_EQ(lim.default_dept, t.limits.default_dept);
    EXPECT_EQ(lim.max_price, t.limits.max_price);
    EXPECT_EQ(lim.max_deposit, t.limits.max_deposit);
    EXPECT_EQ(lim.max_quantity, t.limits.max_quantity);
    EXPECT_EQ(lim.flags, t.limits.flags);

    _KestrelOrgInfo org{tx.New(), tx.New(), tx.New()};
    ASSERT_EQ(_qv_kestrel_read_orginfo(c.h(), &org), 0);
    EXPECT_EQ(std::string(org.inn), t.org.inn);
    EXPECT_EQ(std::string(org.name), t.org.name);
    EXPECT_EQ(std::string(org.address), t.org.address);

    // Header and footer go through one buffer, sized by KestrelReceiptTextSize and not by the
    // general text size. The second read has to terminate its own text, or the tail of a longer
    // header would still be there.
    char* text = tx.New(KestrelReceiptTextSize);
    ASSERT_EQ(_qv_kestrel_read_header(c.h(), text), 0);
    EXPECT_EQ(std::string(text), t.header);
    ASSERT_EQ(_qv_kestrel_read_footer(c.h(), text), 0);
    EXPECT_EQ(std::string(text), t.footer);

    _KestrelNetwork net;
    std::memset(&net, 0xEE, sizeof net);
    ASSERT_EQ(_qv_kestrel_read_network(c.h(), &net), 0);
    // The whole struct is compared as raw bytes, which covers its fields in one step but would
    // also compare padding if a field that introduces some were added.
    EXPECT_EQ(std::memcmp(&net, &t.network, sizeof net), 0);
    const uint8_t first[4] = {192, 168, 0, 115};   // the octets in dotted order, as inet_addr lays them out
    EXPECT_EQ(std::memcmp(&net.address, first, 4), 0);
}

TEST_F(ClientTest, WritesChangeTheRegistersTables) {
    Conn c = Open();
    ASSERT_EQ(c.error(), 0);
    Texts tx;
    // Copies a literal into a writable full-size buffer, since the record fields are plain char
    // pointers. The bytes after the NUL stay '#', so a write that ran past the terminator would
    // show in the simulator's tables.
    auto text = [&tx](const char* s) {
        char* b = tx.New();
        std::strcpy(b, s);
        return b;
    };

    _KestrelDept depts[KestrelDeptSlots];
    // Each slot gets its own values, so swapped or repeated slots are noticed: slot 3 has number
    // 4, tax 3 and attr 0xA3. The temporary string behind c_str() lives until the end of the
    // statement, long enough for text() to copy it.
    for (int i = 0; i < KestrelDeptSlots; ++i)
        depts[i] = {static_cast<uint8_t>(i + 1), text(("D" + std::to_string(i)).c_str()), static_cast<uint8_t>(i % 6),
                    static_cast<uint8_t>(0xA0 + i)};
    depts[3].name = nullptr;   // sent as the empty text
    ASSERT_EQ(_qv_kestrel_write_depts(c.h(), depts), 0);

    _KestrelTax taxes[KestrelTaxSlots];
    // The rates step by 100 so that the later ones need both bytes: slot 4 gets 405, which is
    // 0x0195.
    for (int i = 0; i < KestrelTaxSlots; ++i)
        taxes[i] = {static_cast<uint8_t>(i + 1), text("T"), static_cast<uint16_t>(100 * i + 5), static_cast<uint8_t>(i & 1)};
    ASSERT_EQ(_qv_kestrel_write_taxes(c.h(), taxes), 0);

    _KestrelUser users[KestrelUserSlots];
    for (int i = 0; i < KestrelUserSlots; ++i)
        users[i] = {static_cast<uint8_t>(i + 1), static_cast<uint8_t>(i), text("123"), KestrelUserActive, text("U"),
                    0x01020304u + static_cast<uint32_t>(i)};
    ASSERT_EQ(_qv_kestrel_write_users(c.h(), users), 0);

    _KestrelOFD ofd{text("10.0.0.9"), 7790, 30, 120, text("site"), nullptr};
    ASSERT_EQ(_qv_kestrel_write_ofd(c.h(), &ofd), 0);
    _KestrelUserCfg cfg{7, 0};
    ASSERT_EQ(_qv_kestrel_write_usercfg(c.h(), &cfg), 0);
    _KestrelLimits lim{};
    lim.max_depts = 3;
    lim.default_dept = 2;
    lim.max_price = 199900;
    // All 48 low bits are set, so a deposit limit cut to 32 bits on the way would come back as
    // 0xFFFFFFFF and fail the check below.
    lim.max_deposit = 0xFFFFFFFFFFFFull;
    lim.max_quantity = 3000;
    lim.flags = KestrelLimitEditPrice;
    ASSERT_EQ(_qv_kestrel_write_limits(c.h(), &lim), 0);
    _KestrelOrgInfo org{text("123456789012"), text("A\nB"), text("")};
    ASSERT_EQ(_qv_kestrel_write_orginfo(c.h(), &org), 0);
    char* header = tx.New(KestrelReceiptTextSize, 0);
    std::strcpy(header, "H1\r\nH2");
    ASSERT_EQ(_qv_kestrel_write_header(c.h(), header), 0);
    // A zero-filled buffer is an empty text, and the write has to arrive as an empty footer rather
    // than be refused or skipped.
    char* footer = tx.New(KestrelReceiptTextSize, 0);
    ASSERT_EQ(_qv_kestrel_write_footer(c.h(), footer), 0);
    // The octets lie in memory in dotted order, so on a little-endian host 0x0100000A is the bytes
    // 10, 0, 0, 1 and 0x00FFFFFF is 255, 255, 255, 0.
    _KestrelNetwork net{0x0100000A, 0x00FFFFFF, 0x0100000A, 0x08080808};
    ASSERT_EQ(_qv_kestrel_write_network(c.h(), &net), 0);
    ASSERT_EQ(_qv_kestrel_write_password(c.h(), 5, "secret"), 0);

    auto t = sim.Tables();
    for (int i = 0; i < KestrelDeptSlots; ++i) {
        EXPECT_EQ(t.depts[i].number, i + 1);
        EXPECT_EQ(t.depts[i].name, i == 3 ? "" : "D" + std::to_string(i));
        EXPECT_EQ(t.depts[i].tax, i % 6);
        EXPECT_EQ(t.depts[i].attr, 0xA0 + i);
    }
    for (int i = 0; i < KestrelTaxSlots; ++i) EXPECT_EQ(t.taxes[i].rate, 100 * i + 5);
    for (int i = 0; i < KestrelUserSlots; ++i) {
        EXPECT_EQ(t.users[i].attr, i);
        EXPECT_EQ(t.users[i].extra, 0x01020304u + static_cast<uint32_t>(i));
        EXPECT_EQ(t.users[i].barcode, "123");
    }
    EXPECT_EQ(t.ofd.address, "10.0.0.9");
    EXPECT_EQ(t.ofd.port, 7790);
    EXPECT_EQ(t.ofd.conn_timer, 30);
    EXPECT_EQ(t.ofd.poll_timer, 120);
    // The inn pointer was null in the record written above, and a null text is sent as the empty
    // one.
    EXPECT_EQ(t.ofd.inn, "");
    EXPECT_EQ(t.usercfg.autostart, 7);
    EXPECT_EQ(t.limits.max_depts, 3);
    EXPECT_EQ(t.limits.default_dept, 2);
    EXPECT_EQ(t.limits.max_price, 199900u);
    EXPECT_EQ(t.limits.max_deposit, 0xFFFFFFFFFFFFull);
    EXPECT_EQ(t.limits.max_quantity, 3000u);
    EXPECT_EQ(t.limits.flags, KestrelLimitEditPrice);
    EXPECT_EQ(t.org.inn, "123456789012");
    EXPECT_EQ(t.org.name, "A\nB");
    EXPECT_EQ(t.org.address, "");
    EXPECT_EQ(t.header, "H1\r\nH2");
    EXPECT_EQ(t.footer, "");
    EXPECT_EQ(std::memcmp(&t.network, &net, sizeof net), 0);
    // at() throws when there is no entry 5, so a lost password write fails the test instead of
    // comparing with a default entry.
    EXPECT_EQ(t.passwords.at(5), "secret");
}

TEST_F(ClientTest, TextsLongerThanTheirBuffersArriveCutAndTerminated) {
    const std::string longName(3000, 'N');   // the wire carries it whole up to its own limit
    const std::string longHeader = std::string(300, 'H');
    sim.Update([&](KestrelSimTables& t) {
        t.depts[0].name = longName;
        t.header = longHeader;
        t.org.name = std::string(2047, 'x');   // exactly fits with its NUL
    });
    Conn c = Open();
    ASSERT_EQ(c.error(), 0);

    // Exact-size heap buffers: the sanitizer reports any byte written past them.
    KestrelDeptList list(KestrelDeptSlots);
    ASSERT_EQ(_qv_kestrel_read_depts(c.h(), list.items), 0);
    // The length shows where the terminator landed: of the 3000 characters 2047 are kept and the
    // NUL takes the last byte of the buffer.
    EXPECT_EQ(std::strlen(list.items[0].name), size_t(KestrelTextBufferSize - 1));
    EXPECT_EQ(std::string(list.items[0].name), longName.substr(0, KestrelTextBufferSize - 1));

    auto header = std::make_unique<char[]>(KestrelReceiptTextSize);
    ASSERT_EQ(_qv_kestrel_read_header(c.h(), header.get()), 0);
    // The same rule with the smaller receipt buffer: 255 of the 300 characters arrive, followed by
    // the NUL.
    EXPECT_EQ(std::string(header.get()), longHeader.substr(0, KestrelReceiptTextSize - 1));

    auto inn = std::make_unique<char[]>(KestrelTextBufferSize);
    auto name = std::make_unique<char[]>(KestrelTextBufferSize);
    auto addr = std::make_unique<char[]>(KestrelTextBufferSize);
    _KestrelOrgInfo org{inn.get(), name.get(), addr.get()};
    ASSERT_EQ(_qv_kestrel_read_orginfo(c.h(), &org), 0);
    // This is the boundary on the other side: 2047 characters plus the NUL fill the buffer
    // exactly, so nothing may be cut.
    EXPECT_EQ(std::string(org.name), std::string(2047, 'x'));
}

TEST_F(ClientTest, WrittenTextsStopAtTheirBufferEvenWithoutNul) {
    Conn c = Open();
    ASSERT_EQ(c.error(), 0);
    // A header buffer with no NUL at all: only its 255 first bytes may be sent.
    auto header = std::make_unique<char[]>(KestrelReceiptTextSize);
    std::memset(header.get(), 'z', KestrelReceiptTextSize);
    ASSERT_EQ(_qv_kestrel_write_header(c.h(), header.get()), 0);
    EXPECT_EQ(sim.Tables().header, std::string(KestrelReceiptTextSize - 1, 'z'));
}

TEST_F(ClientTest, NullTextPointersAreSkippedOnReadAndEmptyOnWrite) {
    Conn c = Open();
    ASSERT_EQ(c.error(), 0);
    Texts tx;
    _KestrelUser users[KestrelUserSlots];
    // The barcode pointer is null while the name, a later field of the same record, has a buffer.
    // Skipping a text must not disturb the fields that come after it.
    for (auto& u : users) u = {0, 0, nullptr, 0, tx.New(), 0};
    ASSERT_EQ(_qv_kestrel_read_users(c.h(), users), 0);
    EXPECT_EQ(std::string(users[0].name), sim.Tables().users[0].name);

    // Value initialisation leaves the intcode and barcode pointers null. Only the name is given,
    // and the other two have to arrive as empty texts.
    _KestrelGoodsItem item{};
    item.number = 4;
    item.name = tx.New();
    std::strcpy(item.name, "only a name");
    ASSERT_EQ(_qv_kestrel_write_goods(c.h(), &item, 7, 1), 0);
    // The slot is chosen by the first index of the call, 7, and not by the number field of the
    // record, which is 4 here.
    auto g = sim.Tables().goods[7];
    EXPECT_EQ(g.number, 4);
    EXPECT_EQ(g.intcode, "");
    EXPECT_EQ(g.name, "only a name");
    EXPECT_EQ(g.barcode, "");
}

// Goods records with their own buffers, as the download worker gives them.
struct GoodsBatch {
    // The records point into tx, so the buffers live exactly as long as the batch. One batch can
    // serve many reads, each overwriting the texts of the one before. The unique_ptr buffers make
    // the struct non-copyable, so two batches cannot end up sharing them.
    explicit GoodsBatch(size_t n) : items(n) {
        for (auto& g : items) {
            g = _KestrelGoodsItem{};
            g.intcode = tx.New();
            g.name = tx.New();
            g.barcode = tx.New();
        }
    }
    Texts tx;
    std::vector<_KestrelGoodsItem> items;
};

TEST_F(ClientTest, GoodsDownloadInBatchesOfTenReadsEverySlot) {
    // These two slots carry the awkward values: a negative number, an empty barcode, a non-ASCII
    // name, dept at the top of its byte and a large price. Slot 1999 is also the last one, which
    // only the final batch reaches.
    sim.Update([](KestrelSimTables& t) {
        t.goods[1999] = {-1, "X", "last slot", "", 3, 1.25};
        t.goods[1000] = {1000, "1000", "Ю", "4600000000000", 255, 1e9};
    });
    auto t = sim.Tables();
    Conn c = Open();
    ASSERT_EQ(c.error(), 0);
    GoodsBatch batch(10);
    // Adding 10 promotes to int, hence the cast back. The batches start at 0, 10 and so on up to
    // 1990, and the loop ends when first reaches 2000.
    for (uint16_t first = 0; first < KestrelGoodsSlots; first = static_cast<uint16_t>(first + 10)) {
        ASSERT_EQ(_qv_kestrel_read_goods(c.h(), batch.items.data(), first, 10), 0) << first;
        for (int i = 0; i < 10; ++i) {
            const auto& want = t.goods[first + i];
            const auto& got = batch.items[i];
            ASSERT_EQ(got.number, want.number) << first + i;
            ASSERT_EQ(std::string(got.intcode), want.intcode) << first + i;
            ASSERT_EQ(std::string(got.name), want.name) << first + i;
            ASSERT_EQ(std::string(got.barcode), want.barcode) << first + i;
            ASSERT_EQ(got.dept, want.dept) << first + i;
            // The prices are compared exactly, without a tolerance: a double has to come through
            // the wire with its value unchanged.
            ASSERT_EQ(got.price, want.price) << first + i;
        }
    }
    // 2000 slots in tens make 200 requests, so a batch of ten goes out as one request and is
    // neither split nor repeated.
    EXPECT_EQ(sim.Calls(Kind::ReadGoods), 200);
}

TEST_F(ClientTest, GoodsWriteByFirstIndexAndCountLandsInThoseSlots) {
    Conn c = Open();
    ASSERT_EQ(c.error(), 0);
    ASSERT_EQ(_qv_kestrel_erase_goods(c.h()), 0);
    // Starting from an erased table, where number is 0 in every slot, is what lets the checks on
    // the neighbouring slots 1799 and 1950 detect a write outside the range.
    for (const auto& g : sim.Tables().goods) ASSERT_EQ(g.number, 0);

    // More records than one frame carries: the library splits them and every slot arrives.
    GoodsBatch batch(150);
    for (size_t i = 0; i < batch.items.size(); ++i) {
        auto& g = batch.items[i];
        g.number = static_cast<int16_t>(i);
        std::snprintf(g.intcode, KestrelTextBufferSize, "%zu", i);
        // The line break inside the name must survive the trip; it is ordinary text and does not
        // end the name.
        std::snprintf(g.name, KestrelTextBufferSize, "name %zu\r\nline", i);
        g.barcode[0] = '\0';
        g.dept = static_cast<uint8_t>(i);
        g.price = 0.01 * static_cast<double>(i);
    }
    // The range covers slots 1800 to 1949, so 1799 and 1950 have to stay erased.
    ASSERT_EQ(_qv_kestrel_write_goods(c.h(), batch.items.data(), 1800, 150), 0);
    auto t = sim.Tables();
    EXPECT_EQ(t.goods[1799].number, 0);
    for (size_t i = 0; i < 150; ++i) {
        EXPECT_EQ(t.goods[1800 + i].number, static_cast<int16_t>(i));
        EXPECT_EQ(t.goods[1800 + i].name, "name " + std::to_string(i) + "\r\nline");
        // Exact equality works because both sides evaluate the same expression and the value
        // travels unrounded.
        EXPECT_EQ(t.goods[1800 + i].price, 0.01 * static_cast<double>(i));
    }
    EXPECT_EQ(t.goods[1950].number, 0);

    GoodsBatch back(150);
    ASSERT_EQ(_qv_kestrel_read_goods(c.h(), back.items.data(), 1800, 150), 0);
    EXPECT_EQ(std::string(back.items[149].name), "name 149\r\nline");
}

TEST_F(ClientTest, GoodsRangesBeyondTheTableAreRefusedAndChangeNothing) {
    Conn c = Open();
    ASSERT_EQ(c.error(), 0);
    // A copy of the goods from before the calls, to compare with once all the cases have run.
    auto before = sim.Tables().goods;
    GoodsBatch batch(10);
    std::strcpy(batch.items[0].name, "untouched");
    // The cases sit around the end of the table: 1990 + 10 = 2000 just fits, while 1995 + 10 ends
    // five slots beyond it. 65535 + 10 would wrap to 9 in 16 bits and look valid, so the range
    // check has to use a wider type. An empty range succeeds.
    struct Case { uint16_t first; uint16_t count; int want; };
    const Case cases[] = {
        {1990, 10, 0},
        {1995, 10, KESTREL_E_DEVICE + KESTREL_DEV_OUT_OF_RANGE},
        {2000, 1, KESTREL_E_DEVICE + KESTREL_DEV_OUT_OF_RANGE},
        {65535, 10, KESTREL_E_DEVICE + KESTREL_DEV_OUT_OF_RANGE},
        {0, 0, 0},
    };
    for (auto cs : cases) {
        // Set again for every case, because an accepted read overwrites the buffer with the name
        // from the slot.
        std::strcpy(batch.items[0].name, "untouched");
        EXPECT_EQ(_qv_kestrel_read_goods(c.h(), batch.items.data(), cs.first, cs.count), cs.want) << cs.first;
        if (cs.want != 0) {
            // A refused read must leave the caller's buffers as they were, with no partly filled
            // records.
            EXPECT_STREQ(batch.items[0].name, "untouched") << cs.first;
        }
        EXPECT_EQ(_qv_kestrel_write_goods(c.h(), batch.items.data(), cs.first, cs.count), cs.want) << cs.first;
    }
    auto after = sim.Tables().goods;
    // The first case is accepted and writes slots 1990 to 1999, so the comparison stops before
    // them.
    for (int i = 0; i < 1990; ++i) EXPECT_EQ(after[i].name, before[i].name) << i;
    // Two kinds of refusal are kept apart. A null array or a count larger than the whole table
    // gives KESTREL_E_BAD_ARGUMENT, while a plausible count whose range runs past the end gives
    // the device's out-of-range code added to KESTREL_E_DEVICE.
    EXPECT_EQ(_qv_kestrel_read_goods(c.h(), nullptr, 0, 1), KESTREL_E_BAD_ARGUMENT);
    EXPECT_EQ(_qv_kestrel_read_goods(c.h(), batch.items.data(), 0, KestrelGoodsSlots + 1), KESTREL_E_BAD_ARGUMENT);
    EXPECT_EQ(c.error(), 0);   // refusals leave the connection standing
}

TEST_F(ClientTest, KeyCodesReachTheRegisterInOrder) {
    Conn c = Open();
    ASSERT_EQ(c.error(), 0);
    // The list includes codes that need two bytes as well as 0xFFFF and 0, so neither extreme may
    // be filtered out or taken as an end mark.
    const uint16_t keys[] = {0x31, 0x32, 0x2E, 0x35, 0x30, 0x108, 0x10C, 0xFFFF, 0};
    for (auto k : keys) ASSERT_EQ(_qv_kestrel_send_key(c.h(), k), 0);
    EXPECT_EQ(sim.Tables().keys, std::vector<uint16_t>(std::begin(keys), std::end(keys)));
}

TEST_F(ClientTest, SummaryBlockHoldsAllSixtyFourSlotsInTheirLayout) {
    // The last slot gets the marked values, with total_cash and n_doc at their maximum, so that a
    // narrowed field or a block that ends early is noticed.
    sim.Update([](KestrelSimTables& t) {
        t.summaries[63].shift_id = 77;
        t.summaries[63].paid_cash = 12345678;
        t.summaries[63].total_cash = 0xFFFFFFFFFFFFFFFFull;
        t.summaries[63].n_doc = 65535;
        t.summaries[63].close_date[4] = 59;
    });
    auto t = sim.Tables();
    Conn c = Open();
    ASSERT_EQ(c.error(), 0);
    std::vector<uint8_t> block(KestrelSummaryBlockSize, 0xEE);
    ASSERT_EQ(_qv_kestrel_read_summary(c.h(), block.data()), 0);
    for (int i = 0; i < KestrelSummarySlots; ++i) {
        // Copied out with memcpy rather than read through a cast pointer, since the byte block
        // gives no alignment guarantee for the struct.
        _KestrelSummary s;
        std::memcpy(&s, block.data() + i * KestrelSummarySize, sizeof s);
        EXPECT_EQ(s.shift_id, t.summaries[i].shift_id) << i;
        EXPECT_EQ(std::memcmp(s.start_date, t.summaries[i].start_date, 5), 0) << i;
        EXPECT_EQ(s.log_start, t.summaries[i].log_start) << i;
        EXPECT_EQ(s.log_end, t.summaries[i].log_end) << i;
        EXPECT_EQ(s.paid_cash, t.summaries[i].paid_cash) << i;
        EXPECT_EQ(s.n_sales, t.summaries[i].n_sales) << i;
        EXPECT_EQ(s.s_corr_retn, t.summaries[i].s_corr_retn) << i;
        EXPECT_EQ(s.total_cash, t.summaries[i].total_cash) << i;
    }
    // Spot checks at the byte offsets of the layout, independent of the struct.
    const uint8_t* last = block.data() + 63 * KestrelSummarySize;
    EXPECT_EQ(last[0], 77);
    // Byte 9 starts the five-byte close_date, so index 4 of it is at byte 13.
    EXPECT_EQ(last[9 + 4], 59);
    // The bytes are assembled low byte first: 12345678 is 0x00BC614E, so bytes 24 to 27 hold 4E,
    // 61, BC and 00.
    EXPECT_EQ(last[24] | last[25] << 8 | last[26] << 16 | last[27] << 24, 12345678);
    EXPECT_EQ(last[126] | last[127] << 8, 65535);
    EXPECT_EQ(last[135], 0xFF);
}

TEST_F(ClientTest, OperationLogReadsByOffsetAndLength) {
    std::vector<uint8_t> log(200000);
    // i * 7 alone repeats every 256 bytes, which would hide a chunk taken from the wrong place.
    // The i >> 9 term shifts the pattern by one every 512 bytes: byte 0 is 0 but byte 512 is 1.
    for (size_t i = 0; i < log.size(); ++i) log[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
    sim.Update([&](KestrelSimTables& t) { t.operlog = log; });
    Conn c = Open();
    ASSERT_EQ(c.error(), 0);
    // The log has 200000 bytes, so 199968 + 32 ends exactly at its end and one byte more is
    // refused. 0xFFFFFFF0 + 32 would wrap to 16 in 32 bits, so the bounds check must not trust a
    // 32-bit sum.
    struct Case { uint32_t offset; uint32_t length; int want; };
    const Case cases[] = {
        {0, 32, 0},
        {64, 70, 0},                 // not a whole number of records: the register sends what is asked
        {1000, 150000, 0},           // larger than one frame
        {199968, 32, 0},             // the last record
        {199968, 33, KESTREL_E_DEVICE + KESTREL_DEV_OUT_OF_RANGE},
        {200000, 1, KESTREL_E_DEVICE + KESTREL_DEV_OUT_OF_RANGE},
        {0xFFFFFFF0u, 32, KESTREL_E_DEVICE + KESTREL_DEV_OUT_OF_RANGE},
        {5, 0, 0},
    };
    for (auto cs : cases) {
        // One extra byte serves as a guard behind the requested length. It is left out of the
        // comparison with the log and checked after refused reads too.
        std::vector<uint8_t> buf(cs.length + 1, 0xEE);
        ASSERT_EQ(_qv_kestrel_read_operlog(c.h(), buf.data(), cs.offset, cs.length), cs.want) << cs.offset;
        if (cs.want == 0) {
            EXPECT_TRUE(std::equal(buf.begin(), buf.end() - 1, log.begin() + cs.offset)) << cs.offset;
        }
        EXPECT_EQ(buf.back(), 0xEE) << "written past the length at " << cs.offset;
    }
    // A null buffer is accepted as long as nothing is to be written into it; with a non-zero
    // length it is a bad argument.
    EXPECT_EQ(_qv_kestrel_read_operlog(c.h(), nullptr, 0, 0), 0);
    EXPECT_EQ(_qv_kestrel_read_operlog(c.h(), nullptr, 0, 32), KESTREL_E_BAD_ARGUMENT);
}

TEST_F(ClientTest, AShiftsLogRangeReadsAndUnpacksIntoItsDocuments) {
    Conn c = Open();
    ASSERT_EQ(c.error(), 0);
    std::vector<uint8_t> block(KestrelSummaryBlockSize);
    ASSERT_EQ(_qv_kestrel_read_summary(c.h(), block.data()), 0);
    int shifts = 0;
    for (int slot = 0; slot < KestrelSummarySlots; ++slot) {
        _KestrelSummary s;
        std::memcpy(&s, block.data() + slot * KestrelSummarySize, sizeof s);
        // Slots with shift_id 0 or all ones are taken as holding no shift, and their log range is
        // not used.
        if (s.shift_id == 0 || s.shift_id == 0xFFFFFFFF) continue;
        ++shifts;
        // log_end is exclusive, so the difference is the length in bytes. This has to stop the
        // test first, because with the two reversed the unsigned subtraction would wrap and ask
        // for a huge vector.
        ASSERT_GT(s.log_end, s.log_start);
        std::vector<uint8_t> log(s.log_end - s.log_start);
        ASSERT_EQ(_qv_kestrel_read_operlog(c.h(), log.data(), s.log_start, static_cast<uint32_t>(log.size())), 0);
        int docs = 0, names = 0, lines = 0;
        uint64_t lineTotal = 0;
        for (size_t off = 0; off + KestrelOperRecordSize <= log.size(); off += KestrelOperRecordSize) {
            _KestrelOperHeader h;
            // Every record is unpacked as a header first, just to learn its type; the same bytes
            // are then unpacked again by the function that fits the type.
            _qv_kestrel_unpack_oper_header(&h, log.data() + off);
            if (off == 0) {
                EXPECT_EQ(h.type, KestrelOperShiftOpen);
            }
            // These types count as documents. A record that is neither one of them nor a goods
            // name must be a goods or storno line, or the check in the last branch fails, so the
            // shift-open record has to be among the documents.
            if ((h.type >= 1 && h.type <= 6) || h.type == 13 || h.type == 14) {
                ++docs;
            } else if (h.type == KestrelOperGoodsName) {
                auto text = std::make_unique<char[]>(KestrelTextBufferSize);
                _KestrelOperName n{0, text.get()};
                _qv_kestrel_unpack_oper_name(&n, log.data() + off);
                EXPECT_GT(std::strlen(n.text), 0u);
                ++names;
            } else {
                _KestrelOperItem it;
                _qv_kestrel_unpack_oper_item(&it, log.data() + off);
                EXPECT_TRUE(it.type == KestrelOperGoodsLine || it.type == KestrelOperStornoLine);
                // quant counts hundredths, so price 10000 at quant 300 gives 30000. Multiplying
                // before dividing matters: at quant 150 dividing first would lose the half.
                EXPECT_EQ(it.total, it.price * it.quant / 100);
                ++lines;
                lineTotal += it.total;
            }
        }
        EXPECT_EQ(docs, s.n_doc) << s.shift_id;
        EXPECT_EQ(names, lines) << "every line follows its goods name";
        EXPECT_GT(lineTotal, 0u);
    }
    // Without a minimum the test would pass with nothing checked if every slot were skipped.
    EXPECT_GE(shifts, 3);
}

TEST_F(ClientTest, SeparateHandlesWorkFromTwoThreadsAtOnce) {
    // Each thread opens a connection and a batch of its own, so the two share only the simulator.
    // Failures are counted in an int per thread and judged on the main thread.
    auto download = [this](int& failures) {
        Conn c = Open();
        if (c.error() != 0) {
            ++failures;
            return;
        }
        GoodsBatch batch(10);
        for (uint16_t first = 0; first < 500; first = static_cast<uint16_t>(first + 10))
            if (_qv_kestrel_read_goods(c.h(), batch.items.data(), first, 10) != 0) ++failures;
    };
    int f1 = 0, f2 = 0;
    // std::thread copies its arguments, so std::ref is needed to let the lambda reach the caller's
    // counters. These may be read only after both joins.
    std::thread a(download, std::ref(f1)), b(download, std::ref(f2));
    a.join();
    b.join();
    EXPECT_EQ(f1, 0);
    EXPECT_EQ(f2, 0);
    // 500 slots in tens are 50 requests per thread, 100 for the two together.
    EXPECT_EQ(sim.Calls(Kind::ReadGoods), 100);
}

TEST(OperLogUnpack, EachRecordKindUnpacksFromTheRawLayout) {
    // Hand-made raw records, byte by byte, in the documented layout.
    uint8_t header[KestrelOperRecordSize] = {3, 2, 26, 12, 21, 13, 45, 7, 0x34, 0x12, 0x78, 0x56,
                                             0x1A, 0x04, 0, 0, 0xFA, 0, 0, 0, 0xFB, 0xFF, 0xFF, 0xFF,
                                             0x2C, 0x01, 0, 0};
    _KestrelOperHeader h;
    // The 0xEE fill exposes any field the unpacker fails to set.
    std::memset(&h, 0xEE, sizeof h);
    ASSERT_EQ(_qv_kestrel_unpack_oper_header(&h, header), 0);
    EXPECT_EQ(h.type, 3);
    EXPECT_EQ(h.item_count, 2);
    EXPECT_EQ(h.year, 26);
    EXPECT_EQ(h.month, 12);
    EXPECT_EQ(h.day, 21);
    EXPECT_EQ(h.hour, 13);
    EXPECT_EQ(h.minute, 45);
    EXPECT_EQ(h.user_id, 7);
    EXPECT_EQ(h.g_number, 0x1234);
    EXPECT_EQ(h.d_number, 0x5678);
    // Multi-byte fields are stored low byte first: 1A 04 00 00 is 0x041A, or 1050.
    EXPECT_EQ(h.cash, 1050u);
    EXPECT_EQ(h.credit, 250u);
    // FB FF FF FF has to be read as a signed value, -5; taken as unsigned it would be 4294967291.
    EXPECT_EQ(h.disc_pct, -5);
    EXPECT_EQ(h.discount, 300);

    // The fields are chosen to tell the offsets apart, not to add up: total is 500 although price
    // 10000 and quant 300 would give another sum. The unpacker copies the fields and does not
    // recompute them.
    uint8_t item[KestrelOperRecordSize] = {8, 4, 0xD2, 0x04, 0x2C, 0x01, 0, 0, 1, 0, 0, 0,
                                           0x10, 0x27, 0, 0, 5, 0, 0, 0, 0x9C, 0xFF, 0xFF, 0xFF,
                                           0xF4, 0x01, 0, 0};
    _KestrelOperItem it;
    std::memset(&it, 0xEE, sizeof it);
    ASSERT_EQ(_qv_kestrel_unpack_oper_item(&it, item), 0);
    EXPECT_EQ(it.type, 8);
    EXPECT_EQ(it.dept_id, 4);
    EXPECT_EQ(it.goods_id, 1234);
    EXPECT_EQ(it.quant, 300u);
    EXPECT_EQ(it.storno, 1);
    EXPECT_EQ(it.price, 10000u);
    EXPECT_EQ(it.disc_pct, 5);
    EXPECT_EQ(it.discount, -100);
    EXPECT_EQ(it.total, 500u);

    // A name record is 32 bytes: the type, the length and up to 30 bytes of text. Length 5 gives
    // just "Bread", 30 takes the dots as well, and 200 has to be held to the same 30.
    struct NameCase { uint8_t length; std::string want; };
    const NameCase names[] = {{0, ""}, {5, "Bread"}, {30, std::string("Bread") + std::string(25, '.')},
                              {200, std::string("Bread") + std::string(25, '.')}};   // a length beyond the record stops at its end
    for (const auto& nc : names) {
        uint8_t rec[KestrelOperRecordSize] = {KestrelOperGoodsName, nc.length};
        std::memcpy(rec + 2, "Bread", 5);
        // The dots fill the record to its last byte, so there is no NUL in it and only the length
        // byte can end the text.
        std::memset(rec + 7, '.', 25);
        auto text = std::make_unique<char[]>(KestrelTextBufferSize);
        std::memset(text.get(), '#', KestrelTextBufferSize);
        _KestrelOperName n{0xABCD, text.get()};
        ASSERT_EQ(_qv_kestrel_unpack_oper_name(&n, rec), 0);
        EXPECT_EQ(std::string(n.text), nc.want) << int(nc.length);
        // The unpacker sets the text only and leaves the caller's reserved value as it was.
        EXPECT_EQ(n.reserved, 0xABCDu);
    }
    EXPECT_EQ(_qv_kestrel_unpack_oper_header(nullptr, header), KESTREL_E_BAD_ARGUMENT);
    EXPECT_EQ(_qv_kestrel_unpack_oper_item(&it, nullptr), KESTREL_E_BAD_ARGUMENT);
}

}  // namespace
