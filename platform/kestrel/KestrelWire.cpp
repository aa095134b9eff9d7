/*
 * Turns the register protocol's frame headers, records and operation-log entries into bytes and
 * back. A record goes through Put, which hands its fields one by one to a Writer appending to the
 * caller's vector; Get pulls them from a Reader in the same order. Reader failures are sticky and
 * silent: decoding runs on with zeros and empty texts, so a caller must ask done() or failed()
 * before using what it got. The payload limits are worked out from the same field widths, so a
 * changed record needs its limit changed with it. Operation-log records have fixed offsets and
 * bypass Writer and Reader.
 */
#include "platform/kestrel/KestrelWire.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <tuple>
#include <type_traits>

namespace kestrel::wire {

// Number 0 is no kind and KindCount is one past the last enumerator, so 1 to 28 pass and 29 does
// not.
bool IsKnownKind(uint16_t kind) { return kind >= static_cast<uint16_t>(Kind::Hello) && kind < KindCount; }

const char* KindName(Kind kind) {
    // Indexed by the kind's number, so a kind added to the enum needs its name at the same
    // position here. A missing last entry would compile and leave a null pointer.
    static const char* const names[KindCount] = {
        "?", "Hello", "ReadDepts", "WriteDepts", "ReadTaxes", "WriteTaxes", "ReadUsers", "WriteUsers",
        "ReadOfd", "WriteOfd", "ReadUserCfg", "WriteUserCfg", "ReadLimits", "WriteLimits", "ReadOrgInfo",
        "WriteOrgInfo", "ReadHeader", "WriteHeader", "ReadFooter", "WriteFooter", "ReadNetwork", "WriteNetwork",
        "EraseGoods", "ReadGoods", "WriteGoods", "SendKey", "ReadSummary", "ReadOperLog", "WritePassword",
    };
    auto k = static_cast<uint16_t>(kind);
    // The check comes before the index because a Kind cast from a received number may lie outside
    // the table.
    return IsKnownKind(k) ? names[k] : names[0];
}

namespace {

// Stores the `Bytes` low bytes of v at p, lowest first.
template <size_t Bytes>
void StoreLittleEndian(uint8_t* p, uint64_t v) {
    // Shifting instead of copying memory makes the result independent of the host's byte order:
    // 0x1234 stored in two bytes gives 34 12.
    for (size_t i = 0; i < Bytes; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void StoreU16(uint8_t* p, uint16_t v) { StoreLittleEndian<2>(p, v); }
void StoreU32(uint8_t* p, uint32_t v) { StoreLittleEndian<4>(p, v); }

// Appends the `Bytes` low bytes of v, lowest first, in one insert.
template <size_t Bytes>
void AppendLittleEndian(std::vector<uint8_t>& out, uint64_t v) {
    uint8_t b[Bytes];
    StoreLittleEndian<Bytes>(b, v);
    out.insert(out.end(), b, b + Bytes);
}
uint16_t LoadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t LoadU32(const uint8_t* p) {
    // Each byte is widened before its shift; left as a promoted int, a top byte of 0x80 or more
    // would be shifted into the sign bit.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

// Fills exactly 20 bytes: magic at 0, version at 4, direction at 5, kind at 6, sequence at 8,
// status at 12, two zero bytes at 14 and payload size at 16. DecodeHeader reads the same offsets,
// so both change together.
void EncodeHeader(const FrameHeader& h, uint8_t out[FrameHeaderSize]) {
    std::memcpy(out, Magic, 4);
    out[4] = h.version;
    out[5] = static_cast<uint8_t>(h.direction);
    StoreU16(out + 6, h.kind);
    StoreU32(out + 8, h.sequence);
    StoreU16(out + 12, h.status);
    StoreU16(out + 14, 0);
    StoreU32(out + 16, h.payload_size);
}

// Checks run from the magic to the size and the first failure is returned. With a wrong magic `h`
// is left untouched; with the later refusals it holds the decoded fields, which must not be acted
// on as a valid frame.
HeaderCheck DecodeHeader(std::span<const uint8_t, FrameHeaderSize> in, Direction expected, uint32_t limit,
                         FrameHeader& h) {
    if (std::memcmp(in.data(), Magic, 4) != 0) return HeaderCheck::BadMagic;
    // Every field is decoded first so that a refusal can still name the request's kind and sequence.
    h.version = in[4];
    // The mask keeps the enum to its two named values. The comparison further down uses the raw
    // byte, so a 2 decodes as Request here and is still refused as BadDirection.
    h.direction = static_cast<Direction>(in[5] & 1);
    h.kind = LoadU16(in.data() + 6);
    h.sequence = LoadU32(in.data() + 8);
    h.status = LoadU16(in.data() + 12);
    h.payload_size = LoadU32(in.data() + 16);
    if (h.version != Version) return HeaderCheck::BadVersion;
    if (in[5] != static_cast<uint8_t>(expected)) return HeaderCheck::BadDirection;
    // A payload of exactly the limit passes. Taking the smaller bound means a caller's limit can
    // tighten MaxPayload but not raise it.
    if (h.payload_size > std::min(limit, MaxPayload)) return HeaderCheck::Oversized;
    return HeaderCheck::Ok;
}

void Writer::U16(uint16_t v) { AppendLittleEndian<2>(out_, v); }
void Writer::U32(uint32_t v) { AppendLittleEndian<4>(out_, v); }
void Writer::U64(uint64_t v) { AppendLittleEndian<8>(out_, v); }
// The double travels as its 64-bit pattern, so the value comes back bit for bit, with no rounding
// through text.
void Writer::F64(double v) { U64(std::bit_cast<uint64_t>(v)); }

void Writer::Text(std::string_view s) {
    // The length written must be the cut one, or the reader would take the following fields for
    // text: 5000 bytes go out as the length 4095 and 4095 bytes.
    size_t n = std::min(s.size(), MaxText);
    U16(static_cast<uint16_t>(n));
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    out_.insert(out_.end(), p, p + n);
}

// Gatekeeper of the reads: it lets one proceed only when n bytes are left. Once failed_ is set it
// refuses even reads that would fit, so fields after a short one cannot be decoded from the wrong
// position.
bool Reader::Need(size_t n) {
    // Comparing with the bytes left avoids the overflow that pos_ + n could have. The subtraction
    // cannot wrap, since pos_ advances only after a successful check and so stays within the
    // payload.
    if (failed_ || in_.size() - pos_ < n) {
        failed_ = true;
        return false;
    }
    return true;
}

uint8_t Reader::U8() {
    if (!Need(1)) return 0;
    return in_[pos_++];
}
uint16_t Reader::U16() {
    if (!Need(2)) return 0;
    uint16_t v = LoadU16(in_.data() + pos_);
    pos_ += 2;
    return v;
}
uint32_t Reader::U32() {
    if (!Need(4)) return 0;
    uint32_t v = LoadU32(in_.data() + pos_);
    pos_ += 4;
    return v;
}
uint64_t Reader::U64() {
    if (!Need(8)) return 0;
    uint64_t v = 0;
    // Goes from the highest byte down, so the byte at pos_ ends up lowest, matching the order in
    // which U64 was written.
    for (int i = 7; i >= 0; --i) v = (v << 8) | in_[pos_ + i];
    pos_ += 8;
    return v;
}
double Reader::F64() { return std::bit_cast<double>(U64()); }

// Returns a view into the payload, not a copy. A failed read gives an empty span, so callers that
// need a fixed count compare the size before copying.
std::span<const uint8_t> Reader::Bytes(size_t n) {
    if (!Need(n)) return {};
    auto s = in_.subspan(pos_, n);
    pos_ += n;
    return s;
}

// Copies the bytes, so the string may outlive the payload, unlike the result of TextView.
std::string Reader::Text() { return std::string(TextView()); }

// Reads the length, then that many bytes. If the length itself is cut off, U16 yields 0 and Bytes
// refuses because the failure is already set, so the result is empty.
std::string_view Reader::TextView() {
    uint16_t n = U16();
    // Refused even when the payload does hold that many bytes, which keeps the size limits
    // computed from MaxText true.
    if (n > MaxText) {
        failed_ = true;
        return {};
    }
    auto b = Bytes(n);
    return std::string_view(reinterpret_cast<const char*>(b.data()), b.size());
}

namespace {

// A field's C++ type fixes its width on the wire; a type without a wire form does not compile.
template <class T>
void PutField(Writer& w, const T& v) {
    if constexpr (std::is_same_v<T, uint8_t>) w.U8(v);
    else if constexpr (std::is_same_v<T, int16_t>) w.I16(v);
    else if constexpr (std::is_same_v<T, uint16_t>) w.U16(v);
    else if constexpr (std::is_same_v<T, uint32_t>) w.U32(v);
    else if constexpr (std::is_same_v<T, uint64_t>) w.U64(v);
    else if constexpr (std::is_same_v<T, double>) w.F64(v);
    else if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, std::string_view>) w.Text(v);
    else static_assert(!sizeof(T), "no wire form for this field type");
}
// Mirror of PutField; a type added to one needs the same width in the other. After a failed read
// the field becomes zero or empty rather than keeping its old value.
template <class T>
void GetField(Reader& r, T& v) {
    if constexpr (std::is_same_v<T, uint8_t>) v = r.U8();
    else if constexpr (std::is_same_v<T, int16_t>) v = r.I16();
    else if constexpr (std::is_same_v<T, uint16_t>) v = r.U16();
    else if constexpr (std::is_same_v<T, uint32_t>) v = r.U32();
    else if constexpr (std::is_same_v<T, uint64_t>) v = r.U64();
    else if constexpr (std::is_same_v<T, double>) v = r.F64();
    else if constexpr (std::is_same_v<T, std::string>) v = r.Text();
    else if constexpr (std::is_same_v<T, std::string_view>) v = r.TextView();
    else static_assert(!sizeof(T), "no wire form for this field type");
}

// The fields of a record in their wire order, one after the other, the same list both ways.
template <class R, class... F>
void PutFields(Writer& w, const R& v, const std::tuple<F...>& fields) {
    // The fold over the comma operator runs strictly left to right, and that is what makes the
    // tuple's order the wire order.
    std::apply([&](auto... field) { (PutField(w, v.*field), ...); }, fields);
}
template <class R, class... F>
void GetFields(Reader& r, R& v, const std::tuple<F...>& fields) {
    // Does not stop at a failure: the remaining fields are still assigned, from a Reader that now
    // yields only zeros and empty texts.
    std::apply([&](auto... field) { (GetField(r, v.*field), ...); }, fields);
}

// The order in these lists is the protocol; swapping two entries changes the bytes for both sides.
// A Dept with a 3-byte name takes 1 + (2 + 3) + 1 + 1 = 8 bytes.
constexpr std::tuple DeptFields{&Dept::number, &Dept::name, &Dept::tax, &Dept::attr};
constexpr std::tuple TaxFields{&Tax::number, &Tax::name, &Tax::rate, &Tax::inclusive};
constexpr std::tuple UserFields{&User::number, &User::attr, &User::barcode, &User::flags, &User::name, &User::extra};
constexpr std::tuple OfdFields{&Ofd::address, &Ofd::port, &Ofd::conn_timer, &Ofd::poll_timer, &Ofd::site, &Ofd::inn};
constexpr std::tuple OrgInfoFields{&OrgInfo::inn, &OrgInfo::name, &OrgInfo::address};
constexpr std::tuple GoodsFields{&Goods::number, &Goods::intcode, &Goods::name, &Goods::barcode, &Goods::dept,
                                 &Goods::price};
// Must keep the order of GoodsFields, because a record put as Goods may be read as GoodsView and
// the other way round.
constexpr std::tuple GoodsViewFields{&GoodsView::number, &GoodsView::intcode, &GoodsView::name, &GoodsView::barcode,
                                     &GoodsView::dept, &GoodsView::price};
// Catches a field added to only one of the two lists. It compares counts alone, so a different
// order would still compile.
static_assert(std::tuple_size_v<decltype(GoodsViewFields)> == std::tuple_size_v<decltype(GoodsFields)>);
constexpr std::tuple UserCfgFields{&_KestrelUserCfg::autostart, &_KestrelUserCfg::reserved};
// The widths of these fields must add up to LimitsSize, which bounds both the request and the
// reply; a wider list would be refused as oversized.
constexpr std::tuple LimitsFields{&_KestrelLimits::max_depts, &_KestrelLimits::default_dept, &_KestrelLimits::max_price,
                                  &_KestrelLimits::max_deposit, &_KestrelLimits::max_quantity, &_KestrelLimits::flags};
constexpr std::tuple GoodsRangeFields{&GoodsRange::first, &GoodsRange::count};
constexpr std::tuple OperLogRangeFields{&OperLogRange::offset, &OperLogRange::length};
constexpr std::tuple PasswordFields{&Password::number, &Password::text};

}  // namespace

void Put(Writer& w, const Dept& v) { PutFields(w, v, DeptFields); }
void Get(Reader& r, Dept& v) { GetFields(r, v, DeptFields); }
void Put(Writer& w, const Tax& v) { PutFields(w, v, TaxFields); }
void Get(Reader& r, Tax& v) { GetFields(r, v, TaxFields); }
void Put(Writer& w, const User& v) { PutFields(w, v, UserFields); }
void Get(Reader& r, User& v) { GetFields(r, v, UserFields); }
void Put(Writer& w, const Ofd& v) { PutFields(w, v, OfdFields); }
void Get(Reader& r, Ofd& v) { GetFields(r, v, OfdFields); }
void Put(Writer& w, const OrgInfo& v) { PutFields(w, v, OrgInfoFields); }
void Get(Reader& r, OrgInfo& v) { GetFields(r, v, OrgInfoFields); }
void Put(Writer& w, const Goods& v) { PutFields(w, v, GoodsFields); }
void Get(Reader& r, Goods& v) { GetFields(r, v, GoodsFields); }
// The texts of the result point into the bytes the Reader was given, so the payload must outlive
// the view.
void Get(Reader& r, GoodsView& v) { GetFields(r, v, GoodsViewFields); }
void Put(Writer& w, const GoodsView& v) { PutFields(w, v, GoodsViewFields); }
void Put(Writer& w, const _KestrelUserCfg& v) { PutFields(w, v, UserCfgFields); }
void Get(Reader& r, _KestrelUserCfg& v) { GetFields(r, v, UserCfgFields); }
void Put(Writer& w, const _KestrelLimits& v) { PutFields(w, v, LimitsFields); }
void Get(Reader& r, _KestrelLimits& v) { GetFields(r, v, LimitsFields); }
void Put(Writer& w, const GoodsRange& v) { PutFields(w, v, GoodsRangeFields); }
void Get(Reader& r, GoodsRange& v) { GetFields(r, v, GoodsRangeFields); }
void Put(Writer& w, const OperLogRange& v) { PutFields(w, v, OperLogRangeFields); }
void Get(Reader& r, OperLogRange& v) { GetFields(r, v, OperLogRangeFields); }
void Put(Writer& w, const Password& v) { PutFields(w, v, PasswordFields); }
void Get(Reader& r, Password& v) { GetFields(r, v, PasswordFields); }

// Addresses travel as their four octets in dotted order, which is their order in memory.
namespace {
void PutOctets(Writer& w, uint32_t networkOrder) {
    uint8_t b[4];
    std::memcpy(b, &networkOrder, 4);
    w.Bytes(b);
}
uint32_t GetOctets(Reader& r) {
    uint32_t v = 0;
    auto b = r.Bytes(4);
    // A short payload leaves the address 0 and the Reader failed.
    if (b.size() == 4) std::memcpy(&v, b.data(), 4);
    return v;
}
}  // namespace

void Put(Writer& w, const _KestrelNetwork& v) {
    PutOctets(w, v.address);
    PutOctets(w, v.mask);
    PutOctets(w, v.gateway);
    PutOctets(w, v.dns);
}
void Get(Reader& r, _KestrelNetwork& v) {
    v.address = GetOctets(r);
    v.mask = GetOctets(r);
    v.gateway = GetOctets(r);
    v.dns = GetOctets(r);
}

// Written by hand, not from a field list, because of the filler between fields. Get must consume
// the same bytes in the same order, filler included.
void Put(Writer& w, const _KestrelSummary& v) {
    w.U32(v.shift_id);
    w.Bytes(v.start_date);
    w.Bytes(v.close_date);
    // Filler after the two dates: 4 + 5 + 5 + 2 brings the next field to offset 16.
    w.U16(0);
    w.U32(v.log_start);
    w.U32(v.log_end);
    w.U64(v.paid_cash);
    w.U64(v.paid_credit);
    w.U64(v.ret_cash);
    w.U64(v.ret_credit);
    // A zero half-word after the count keeps the sum at a multiple of four from the record's
    // start.
    auto pair = [&w](uint16_t n, uint32_t s) {
        w.U16(n);
        w.U16(0);
        w.U32(s);
    };
    // n_ret has a count but no sum, so it cannot go through `pair`.
    w.U16(v.n_ret);
    w.U16(0);
    w.U16(v.n_sales);
    w.U16(0);
    w.U32(v.s_sales);
    pair(v.n_disc, v.s_disc);
    pair(v.n_extra, v.s_extra);
    pair(v.n_storno, v.s_storno);
    pair(v.n_withdraw, v.s_withdraw);
    pair(v.n_deposit, v.s_deposit);
    pair(v.n_corr_sales, v.s_corr_sales);
    pair(v.n_corr_retn, v.s_corr_retn);
    w.U16(v.n_cancel);
    w.U16(v.n_doc);
    w.U64(v.total_cash);
}
// Consumes 136 bytes: 16 up to the filler after the dates, 40 for the log bounds and four totals,
// 12 for returns and sales, 56 for the seven pairs, 4 for the last two counts and 8 for
// total_cash.
void Get(Reader& r, _KestrelSummary& v) {
    // Clears the record first, because a failed date read below skips its copy and would otherwise
    // leave an old date standing.
    v = _KestrelSummary{};
    v.shift_id = r.U32();
    auto d = r.Bytes(5);
    if (d.size() == 5) std::copy(d.begin(), d.end(), v.start_date);
    d = r.Bytes(5);
    if (d.size() == 5) std::copy(d.begin(), d.end(), v.close_date);
    // Filler is read and dropped without being checked for zero.
    r.U16();
    v.log_start = r.U32();
    v.log_end = r.U32();
    v.paid_cash = r.U64();
    v.paid_credit = r.U64();
    v.ret_cash = r.U64();
    v.ret_credit = r.U64();
    auto pair = [&r](uint16_t& n, uint32_t& s) {
        n = r.U16();
        r.U16();
        s = r.U32();
    };
    v.n_ret = r.U16();
    r.U16();
    v.n_sales = r.U16();
    r.U16();
    v.s_sales = r.U32();
    pair(v.n_disc, v.s_disc);
    pair(v.n_extra, v.s_extra);
    pair(v.n_storno, v.s_storno);
    pair(v.n_withdraw, v.s_withdraw);
    pair(v.n_deposit, v.s_deposit);
    pair(v.n_corr_sales, v.s_corr_sales);
    pair(v.n_corr_retn, v.s_corr_retn);
    v.n_cancel = r.U16();
    v.n_doc = r.U16();
    v.total_cash = r.U64();
}

namespace {
// Largest encoded sizes, counted from the field lists above: a text is 2 + 4095 = 4097 bytes, so a
// Dept is 1 + 4097 + 2 = 4100 and a User 2 + 4097 + 1 + 4097 + 4 = 8201.
constexpr uint32_t TextMax = 2 + MaxText;
constexpr uint32_t DeptMax = 1 + TextMax + 2;
constexpr uint32_t TaxMax = 1 + TextMax + 3;
constexpr uint32_t UserMax = 2 + TextMax + 1 + TextMax + 4;
constexpr uint32_t OfdMax = 3 * TextMax + 6;
constexpr uint32_t OrgMax = 3 * TextMax;
}  // namespace

// Meant as the `limit` of DecodeHeader, so a reply longer than its request can call for is refused
// before memory is set aside for it.
uint32_t ReplyPayloadLimit(Kind kind, const GoodsRange& goods, const OperLogRange& log) {
    switch (kind) {
    case Kind::Hello: return 2;
    case Kind::ReadDepts: return KestrelDeptSlots * DeptMax;
    case Kind::ReadTaxes: return KestrelTaxSlots * TaxMax;
    case Kind::ReadUsers: return KestrelUserSlots * UserMax;
    case Kind::ReadOfd: return OfdMax;
    case Kind::ReadUserCfg: return UserCfgSize;
    case Kind::ReadLimits: return LimitsSize;
    case Kind::ReadOrgInfo: return OrgMax;
    case Kind::ReadHeader:
    case Kind::ReadFooter: return TextMax;
    case Kind::ReadNetwork: return NetworkSize;
    // Scales with the records asked for: one takes at most 17 + 3 * 4095 = 12302 bytes, so 10
    // allow 123020. A count above MaxGoodsPerFrame does not raise the limit further.
    case Kind::ReadGoods: return static_cast<uint32_t>(std::min<size_t>(goods.count, MaxGoodsPerFrame) * MaxGoodsSize);
    case Kind::ReadSummary: return KestrelSummaryBlockSize;
    case Kind::ReadOperLog: return std::min(log.length, MaxOperLogPerFrame);
    default: return 0;   // writes, erase and keys answer with the status alone
    }
}

// Writes carry records, while reads carry nothing, apart from goods and log reads, which send the
// range they want. A kind not listed gets 0, so it may bring no payload.
uint32_t RequestPayloadLimit(Kind kind) {
    switch (kind) {
    case Kind::WriteDepts: return KestrelDeptSlots * DeptMax;
    case Kind::WriteTaxes: return KestrelTaxSlots * TaxMax;
    case Kind::WriteUsers: return KestrelUserSlots * UserMax;
    case Kind::WriteOfd: return OfdMax;
    case Kind::WriteUserCfg: return UserCfgSize;
    case Kind::WriteLimits: return LimitsSize;
    case Kind::WriteOrgInfo: return OrgMax;
    case Kind::WriteHeader:
    case Kind::WriteFooter: return TextMax;
    case Kind::WriteNetwork: return NetworkSize;
    case Kind::ReadGoods: return 4;
    // The range comes first in 4 bytes, then its records.
    case Kind::WriteGoods: return 4 + MaxGoodsPerFrame * MaxGoodsSize;
    case Kind::SendKey: return 2;
    case Kind::ReadOperLog: return 8;
    case Kind::WritePassword: return 1 + TextMax;
    default: return 0;
    }
}

// Today 4 + 64 * 12302 = 787332 against 1048576. With records of this size MaxGoodsPerFrame could
// go up to 85 before this stops the build.
static_assert(4 + MaxGoodsPerFrame * MaxGoodsSize <= MaxPayload);

// Writes bytes 0 to 27 by offset; the last four stay zero from OperRecord's initialiser.
// UnpackOperHeader reads the same offsets.
OperRecord PackOperHeader(const _KestrelOperHeader& h) {
    OperRecord r;
    uint8_t* p = r.bytes;
    p[0] = h.type;
    p[1] = h.item_count;
    p[2] = h.year;
    p[3] = h.month;
    p[4] = h.day;
    p[5] = h.hour;
    p[6] = h.minute;
    p[7] = h.user_id;
    StoreU16(p + 8, h.g_number);
    StoreU16(p + 10, h.d_number);
    StoreU32(p + 12, static_cast<uint32_t>(h.cash));
    StoreU32(p + 16, static_cast<uint32_t>(h.credit));
    // Going through int32_t first gives a negative value its two's-complement bytes: -500 is
    // stored as 0C FE FF FF, which the unpacker turns back into -500.
    StoreU32(p + 20, static_cast<uint32_t>(static_cast<int32_t>(h.disc_pct)));
    StoreU32(p + 24, static_cast<uint32_t>(static_cast<int32_t>(h.discount)));
    return r;
}

OperRecord PackOperItem(const _KestrelOperItem& i) {
    OperRecord r;
    uint8_t* p = r.bytes;
    p[0] = i.type;
    p[1] = i.dept_id;
    StoreU16(p + 2, i.goods_id);
    StoreU32(p + 4, static_cast<uint32_t>(i.quant));
    StoreU32(p + 8, static_cast<uint32_t>(i.storno));
    StoreU32(p + 12, static_cast<uint32_t>(i.price));
    StoreU32(p + 16, static_cast<uint32_t>(static_cast<int32_t>(i.disc_pct)));
    StoreU32(p + 20, static_cast<uint32_t>(static_cast<int32_t>(i.discount)));
    StoreU32(p + 24, static_cast<uint32_t>(i.total));
    return r;
}

OperRecord PackOperName(std::string_view name) {
    OperRecord r;
    // The cut keeps the copy inside the record; a 40-byte name is stored with length 30. Bytes
    // after a shorter name stay zero.
    size_t n = std::min(name.size(), OperNameMax);
    r.bytes[0] = KestrelOperGoodsName;
    r.bytes[1] = static_cast<uint8_t>(n);
    std::memcpy(r.bytes + 2, name.data(), n);
    return r;
}

// Reads up to byte 27 of `p` without a size, so the caller must pass a whole record. The type byte
// is copied, not checked; choosing the right unpacker is up to the caller.
void UnpackOperHeader(const uint8_t* p, _KestrelOperHeader& h) {
    h = _KestrelOperHeader{};
    h.type = p[0];
    h.item_count = p[1];
    h.year = p[2];
    h.month = p[3];
    h.day = p[4];
    h.hour = p[5];
    h.minute = p[6];
    h.user_id = p[7];
    h.g_number = LoadU16(p + 8);
    h.d_number = LoadU16(p + 10);
    h.cash = LoadU32(p + 12);
    h.credit = LoadU32(p + 16);
    h.disc_pct = static_cast<int32_t>(LoadU32(p + 20));
    h.discount = static_cast<int32_t>(LoadU32(p + 24));
}

void UnpackOperItem(const uint8_t* p, _KestrelOperItem& i) {
    i = _KestrelOperItem{};
    i.type = p[0];
    i.dept_id = p[1];
    i.goods_id = LoadU16(p + 2);
    i.quant = LoadU32(p + 4);
    // The cast restores the sign that the unsigned load drops.
    i.storno = static_cast<int32_t>(LoadU32(p + 8));
    i.price = LoadU32(p + 12);
    i.disc_pct = static_cast<int32_t>(LoadU32(p + 16));
    i.discount = static_cast<int32_t>(LoadU32(p + 20));
    i.total = LoadU32(p + 24);
}

std::string UnpackOperName(const uint8_t* p) {
    // The length byte comes from the record and may exceed what fits: 200 is taken as 30, which
    // keeps the read within the record.
    size_t n = std::min<size_t>(p[1], OperNameMax);
    return std::string(reinterpret_cast<const char*>(p + 2), n);
}

}  // namespace kestrel::wire
