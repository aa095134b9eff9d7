// The wire codec: field-by-field little-endian layout, and every received length checked.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/kestrel/KestrelWire.h"

namespace {

using namespace kestrel::wire;

// Runs `put` on a Writer that appends to a fresh vector and returns the bytes, so a test can state
// an encoding as one expression.
std::vector<uint8_t> Encode(auto&& put) {
    std::vector<uint8_t> out;
    Writer w(out);
    put(w);
    return out;
}

TEST(KestrelWireTest, IntegersAreLittleEndianFieldByField) {
    auto b = Encode([](Writer& w) {
        w.U16(0x1234);
        w.U32(0xA1B2C3D4);
        w.U64(0x0102030405060708ull);
        w.I16(-2);
        w.F64(1.0);
    });
    // Low byte first throughout: 0x1234 gives 34 12, and -2 is 0xFFFE in two's complement and
    // gives FE FF. The double 1.0 has the bits 0x3FF0000000000000, hence six zeros and then F0 3F.
    // With 2 + 4 + 8 + 2 + 8 bytes there is no padding between fields.
    const std::vector<uint8_t> want = {0x34, 0x12, 0xD4, 0xC3, 0xB2, 0xA1, 8, 7, 6, 5, 4, 3, 2, 1, 0xFE, 0xFF,
                                       0, 0, 0, 0, 0, 0, 0xF0, 0x3F};
    EXPECT_EQ(b, want);
    Reader r(b);
    EXPECT_EQ(r.U16(), 0x1234);
    EXPECT_EQ(r.U32(), 0xA1B2C3D4u);
    EXPECT_EQ(r.U64(), 0x0102030405060708ull);
    EXPECT_EQ(r.I16(), -2);
    EXPECT_EQ(r.F64(), 1.0);
    // done() asks for more than success: the payload must also be used up to its last byte.
    EXPECT_TRUE(r.done());
}

TEST(KestrelWireTest, RecordsRoundTripWithOddValues) {
    // The explicit length of 6 keeps the text whole; without it the string would end at the
    // embedded zero after four characters. Negative zero tests that the price travels as bits and
    // not as a rounded or printed number.
    Goods g{-1, "12345", std::string("a\r\nb\0c", 6), "", 255, -0.0};
    Goods nan{32767, "", "", "", 0, std::numeric_limits<double>::quiet_NaN()};
    User u{200, 0xFF, "x", 0xFF, "", 0xFFFFFFFF};
    // A text of exactly MaxText is the longest that has to survive uncut.
    Ofd o{"host", 65535, 0, 1, "", std::string(MaxText, 's')};
    auto b = Encode([&](Writer& w) {
        Put(w, g);
        Put(w, nan);
        Put(w, u);
        Put(w, o);
    });
    // Records are read back in the order they were written. If one Get took a byte more or less
    // than its Put, all the later fields would shift and done() would fail.
    Reader r(b);
    Goods g2, nan2;
    User u2;
    Ofd o2;
    Get(r, g2);
    Get(r, nan2);
    Get(r, u2);
    Get(r, o2);
    ASSERT_TRUE(r.done());
    EXPECT_EQ(g2.number, -1);
    EXPECT_EQ(g2.name, g.name);
    EXPECT_EQ(g2.dept, 255);
    // -0.0 == 0.0 is true, so only the sign bit tells whether it survived. NaN is unequal even to
    // itself and needs isnan() in the same way.
    EXPECT_TRUE(std::signbit(g2.price));
    EXPECT_TRUE(std::isnan(nan2.price));
    EXPECT_EQ(u2.number, 200);
    EXPECT_EQ(u2.extra, 0xFFFFFFFFu);
    EXPECT_EQ(o2.port, 65535);
    EXPECT_EQ(o2.inn.size(), MaxText);
}

TEST(KestrelWireTest, TextsBeyondTheWireLimitAreCutWhenSent) {
    auto b = Encode([](Writer& w) { w.Text(std::string(MaxText + 100, 'q')); });
    // Two bytes of length and then the text. The length has to state the cut size, otherwise the
    // reader would look for 100 bytes that were not sent.
    EXPECT_EQ(b.size(), 2 + MaxText);
    Reader r(b);
    EXPECT_EQ(r.Text(), std::string(MaxText, 'q'));
    EXPECT_TRUE(r.done());
}

TEST(KestrelWireTest, ReceivedLengthsAreCheckedBeforeUse) {
    struct Case { const char* what; std::vector<uint8_t> bytes; };
    // The first case claims 5 bytes and has 2; the third has only half of the two-byte length.
    // Each must fail without touching memory beyond the payload.
    const Case cases[] = {
        {"text longer than the payload", {0x05, 0x00, 'a', 'b'}},
        {"text length beyond the wire limit", [] {
             std::vector<uint8_t> v(2 + MaxText + 1, 'x');   // all its bytes are there, but it claims MaxText + 1
             // Writes the length by hand, low byte first, since the Writer would cut the text to
             // the limit and could not produce this case.
             v[0] = uint8_t((MaxText + 1) & 0xFF);
             v[1] = uint8_t((MaxText + 1) >> 8);
             return v;
         }()},
        {"length byte cut off", {0x01}},
        {"empty", {}},
    };
    for (const auto& c : cases) {
        Reader r(c.bytes);
        std::string s = r.Text();
        EXPECT_TRUE(r.failed()) << c.what;
        // A failed read gives back nothing, not the part that was there.
        EXPECT_TRUE(s.empty()) << c.what;
        // Once failed, every further read yields zero and the reader stays failed.
        EXPECT_EQ(r.U32(), 0u) << c.what;
        EXPECT_FALSE(r.done()) << c.what;
    }
    // The first two bytes are the length of an empty text, which is valid, so the reader has not
    // failed. The third byte is left over, and that alone makes done() false.
    std::vector<uint8_t> extra = {0x00, 0x00, 0x00};
    Reader r(extra);
    r.Text();
    EXPECT_FALSE(r.failed());
    EXPECT_FALSE(r.done()) << "a byte left over is not a whole payload";
}

TEST(KestrelWireTest, HeaderDecodingRefusesForeignFramesAndOversizedPayloads) {
    FrameHeader h{Version, Direction::Reply, uint16_t(Kind::ReadGoods), 77, 3, 500};
    uint8_t raw[FrameHeaderSize];
    EncodeHeader(h, raw);
    // Pins the header to 20 bytes: the magic, version, direction, the kind as 23 0, the sequence
    // 77, the status 3 and the size. 500 is 0x1F4 and so appears as F4 01 00 00.
    const uint8_t want[FrameHeaderSize] = {'K', 'S', 'T', 'L', 1, 1, 23, 0, 77, 0, 0, 0, 3, 0, 0, 0, 0xF4, 1, 0, 0};
    EXPECT_EQ(std::memcmp(raw, want, FrameHeaderSize), 0);

    // `index` names the one header byte to replace with `value`; -1 leaves the header as encoded.
    struct Case { const char* what; int index; uint8_t value; Direction expected; uint32_t limit; HeaderCheck result; };
    // The limit is inclusive: 500 passes at 500 and fails at 499. In the last case byte 19, the
    // top byte of the size, becomes 0x80, so the size reads 0x800001F4. That is below the caller's
    // limit of 0xFFFFFFFF and still refused, so the decoder has a ceiling that a generous caller
    // can't lift.
    const Case cases[] = {
        {"as sent", -1, 0, Direction::Reply, 500, HeaderCheck::Ok},
        {"one byte over the limit", -1, 0, Direction::Reply, 499, HeaderCheck::Oversized},
        {"magic", 0, 'k', Direction::Reply, 500, HeaderCheck::BadMagic},
        {"version", 4, 2, Direction::Reply, 500, HeaderCheck::BadVersion},
        {"a request where a reply is due", -1, 0, Direction::Request, 500, HeaderCheck::BadDirection},
        {"beyond every limit", 19, 0x80, Direction::Reply, 0xFFFFFFFF, HeaderCheck::Oversized},
    };
    for (const auto& c : cases) {
        uint8_t b[FrameHeaderSize];
        // A fresh copy for each case, so one case's changed byte doesn't reach the next.
        std::memcpy(b, raw, FrameHeaderSize);
        if (c.index >= 0) b[c.index] = c.value;
        FrameHeader out;
        EXPECT_EQ(DecodeHeader(std::span<const uint8_t, FrameHeaderSize>(b), c.expected, c.limit, out), c.result)
            << c.what;
        // The output header is checked only on success; after a refusal its contents are not
        // relied on.
        if (c.result == HeaderCheck::Ok) {
            EXPECT_EQ(out.kind, h.kind);
            EXPECT_EQ(out.sequence, 77u);
            EXPECT_EQ(out.status, 3);
            EXPECT_EQ(out.payload_size, 500u);
        }
    }
}

// Ties the size constants to what Put really writes, so a field added to one and not to the other
// fails here. For goods the constant covers a record whose texts are all empty.
TEST(KestrelWireTest, FixedRecordsHaveTheirDocumentedWireSizes) {
    _KestrelLimits l{};
    _KestrelNetwork n{};
    _KestrelUserCfg c{};
    _KestrelSummary s{};
    EXPECT_EQ(Encode([&](Writer& w) { Put(w, l); }).size(), LimitsSize);
    EXPECT_EQ(Encode([&](Writer& w) { Put(w, n); }).size(), NetworkSize);
    EXPECT_EQ(Encode([&](Writer& w) { Put(w, c); }).size(), UserCfgSize);
    EXPECT_EQ(Encode([&](Writer& w) { Put(w, s); }).size(), size_t(KestrelSummarySize));
    EXPECT_EQ(Encode([](Writer& w) { Put(w, Goods{}); }).size(), GoodsFixedSize);
}

TEST(KestrelWireTest, SummaryEncodingMatchesTheRecordsByteLayout) {
    _KestrelSummary s{};
    // Each of the four bytes differs, so a wrong byte order can't go unnoticed. The counters and
    // sums below likewise get values of their own, which exposes two swapped fields.
    s.shift_id = 0x01020304;
    for (int i = 0; i < 5; ++i) s.start_date[i] = uint8_t(10 + i), s.close_date[i] = uint8_t(20 + i);
    s.log_start = 32;
    s.log_end = 0xFFFFFFE0;
    s.paid_cash = 12345678;
    s.n_ret = 1, s.n_sales = 2, s.s_sales = 3, s.n_disc = 4, s.s_disc = 5, s.n_extra = 6, s.s_extra = 7;
    s.n_storno = 8, s.s_storno = 9, s.n_withdraw = 10, s.s_withdraw = 11, s.n_deposit = 12, s.s_deposit = 13;
    s.n_corr_sales = 14, s.s_corr_sales = 15, s.n_corr_retn = 16, s.s_corr_retn = 17, s.n_cancel = 18, s.n_doc = 19;
    s.total_cash = 0x1122334455667788ull;
    auto b = Encode([&](Writer& w) { Put(w, s); });
    // Checked first, because the memcmp below reads KestrelSummarySize bytes from the encoding.
    ASSERT_EQ(b.size(), size_t(KestrelSummarySize));
    // On this little-endian machine the record's memory is its wire layout, padding zero.
    EXPECT_EQ(std::memcmp(b.data(), &s, KestrelSummarySize), 0);
    _KestrelSummary back;
    Reader r(b);
    Get(r, back);
    ASSERT_TRUE(r.done());
    // Compares the whole record as memory, padding included, so Get has to set those bytes as well
    // as the fields.
    EXPECT_EQ(std::memcmp(&back, &s, sizeof s), 0);
}

TEST(KestrelWireTest, OperationRecordsPackAndUnpackToTheSameValues) {
    _KestrelOperHeader h{};
    h.type = KestrelOperReturn, h.item_count = 3, h.year = 26, h.month = 2, h.day = 29, h.hour = 23, h.minute = 59;
    // Values at the edges of their ranges: 65535, all 32 bits set, and the lowest signed 32-bit
    // number. They would come back changed if a field were packed too narrow or unpacked with the
    // wrong sign.
    h.g_number = 65535, h.d_number = 1, h.cash = 1050, h.credit = 0xFFFFFFFF, h.disc_pct = -5, h.discount = -2147483648LL;
    h.user_id = 16;
    auto hr = PackOperHeader(h);
    _KestrelOperHeader h2;
    UnpackOperHeader(hr.bytes, h2);
    // Both records must agree in every byte, so a field forgotten in either direction is found
    // without naming it.
    EXPECT_EQ(std::memcmp(&h, &h2, sizeof h), 0);

    _KestrelOperItem i{};
    i.type = KestrelOperStornoLine, i.dept_id = 16, i.goods_id = 2000, i.quant = 150, i.storno = -1;
    i.price = 9999999, i.disc_pct = 10, i.discount = -77, i.total = 500;
    auto ir = PackOperItem(i);
    _KestrelOperItem i2;
    UnpackOperItem(ir.bytes, i2);
    EXPECT_EQ(std::memcmp(&i, &i2, sizeof i), 0);

    // Four Cyrillic letters take eight bytes in UTF-8, so the text has to pass as raw bytes, with
    // the top bit kept.
    EXPECT_EQ(UnpackOperName(PackOperName("Хлеб").bytes), "Хлеб");
    // A name too long for its record is cut to OperNameMax, and the unpacked text stops there too.
    EXPECT_EQ(UnpackOperName(PackOperName(std::string(40, 'n')).bytes), std::string(OperNameMax, 'n'));
    // The first byte carries the record type, which is how a name record is told from the others.
    EXPECT_EQ(PackOperName("x").bytes[0], KestrelOperGoodsName);
}

}  // namespace
