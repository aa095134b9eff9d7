#include "platform/kestrel/KestrelWire.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace kestrel::wire {

bool IsKnownKind(uint16_t kind) { return kind >= static_cast<uint16_t>(Kind::Hello) && kind < KindCount; }

const char* KindName(Kind kind) {
    static const char* const names[KindCount] = {
        "?", "Hello", "ReadDepts", "WriteDepts", "ReadTaxes", "WriteTaxes", "ReadUsers", "WriteUsers",
        "ReadOfd", "WriteOfd", "ReadUserCfg", "WriteUserCfg", "ReadLimits", "WriteLimits", "ReadOrgInfo",
        "WriteOrgInfo", "ReadHeader", "WriteHeader", "ReadFooter", "WriteFooter", "ReadNetwork", "WriteNetwork",
        "EraseGoods", "ReadGoods", "WriteGoods", "SendKey", "ReadSummary", "ReadOperLog", "WritePassword",
    };
    auto k = static_cast<uint16_t>(kind);
    return IsKnownKind(k) ? names[k] : names[0];
}

namespace {

void StoreU16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void StoreU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint16_t LoadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t LoadU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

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

HeaderCheck DecodeHeader(std::span<const uint8_t, FrameHeaderSize> in, Direction expected, uint32_t limit,
                         FrameHeader& h) {
    if (std::memcmp(in.data(), Magic, 4) != 0) return HeaderCheck::BadMagic;
    // Every field is decoded first so that a refusal can still name the request's kind and sequence.
    h.version = in[4];
    h.direction = static_cast<Direction>(in[5] & 1);
    h.kind = LoadU16(in.data() + 6);
    h.sequence = LoadU32(in.data() + 8);
    h.status = LoadU16(in.data() + 12);
    h.payload_size = LoadU32(in.data() + 16);
    if (h.version != Version) return HeaderCheck::BadVersion;
    if (in[5] != static_cast<uint8_t>(expected)) return HeaderCheck::BadDirection;
    if (h.payload_size > std::min(limit, MaxPayload)) return HeaderCheck::Oversized;
    return HeaderCheck::Ok;
}

void Writer::U16(uint16_t v) {
    out_.push_back(static_cast<uint8_t>(v));
    out_.push_back(static_cast<uint8_t>(v >> 8));
}
void Writer::U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Writer::U64(uint64_t v) {
    for (int i = 0; i < 8; ++i) out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Writer::F64(double v) { U64(std::bit_cast<uint64_t>(v)); }

void Writer::Text(std::string_view s) {
    size_t n = std::min(s.size(), MaxText);
    U16(static_cast<uint16_t>(n));
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    out_.insert(out_.end(), p, p + n);
}

bool Reader::Need(size_t n) {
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
    for (int i = 7; i >= 0; --i) v = (v << 8) | in_[pos_ + i];
    pos_ += 8;
    return v;
}
double Reader::F64() { return std::bit_cast<double>(U64()); }

std::span<const uint8_t> Reader::Bytes(size_t n) {
    if (!Need(n)) return {};
    auto s = in_.subspan(pos_, n);
    pos_ += n;
    return s;
}

std::string Reader::Text() {
    uint16_t n = U16();
    if (n > MaxText) {
        failed_ = true;
        return {};
    }
    auto b = Bytes(n);
    return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

void Put(Writer& w, const Dept& v) {
    w.U8(v.number);
    w.Text(v.name);
    w.U8(v.tax);
    w.U8(v.attr);
}
void Get(Reader& r, Dept& v) {
    v.number = r.U8();
    v.name = r.Text();
    v.tax = r.U8();
    v.attr = r.U8();
}

void Put(Writer& w, const Tax& v) {
    w.U8(v.number);
    w.Text(v.name);
    w.U16(v.rate);
    w.U8(v.inclusive);
}
void Get(Reader& r, Tax& v) {
    v.number = r.U8();
    v.name = r.Text();
    v.rate = r.U16();
    v.inclusive = r.U8();
}

void Put(Writer& w, const User& v) {
    w.U8(v.number);
    w.U8(v.attr);
    w.Text(v.barcode);
    w.U8(v.flags);
    w.Text(v.name);
    w.U32(v.extra);
}
void Get(Reader& r, User& v) {
    v.number = r.U8();
    v.attr = r.U8();
    v.barcode = r.Text();
    v.flags = r.U8();
    v.name = r.Text();
    v.extra = r.U32();
}

void Put(Writer& w, const Ofd& v) {
    w.Text(v.address);
    w.U16(v.port);
    w.U16(v.conn_timer);
    w.U16(v.poll_timer);
    w.Text(v.site);
    w.Text(v.inn);
}
void Get(Reader& r, Ofd& v) {
    v.address = r.Text();
    v.port = r.U16();
    v.conn_timer = r.U16();
    v.poll_timer = r.U16();
    v.site = r.Text();
    v.inn = r.Text();
}

void Put(Writer& w, const OrgInfo& v) {
    w.Text(v.inn);
    w.Text(v.name);
    w.Text(v.address);
}
void Get(Reader& r, OrgInfo& v) {
    v.inn = r.Text();
    v.name = r.Text();
    v.address = r.Text();
}

void Put(Writer& w, const Goods& v) {
    w.I16(v.number);
    w.Text(v.intcode);
    w.Text(v.name);
    w.Text(v.barcode);
    w.U8(v.dept);
    w.F64(v.price);
}
void Get(Reader& r, Goods& v) {
    v.number = r.I16();
    v.intcode = r.Text();
    v.name = r.Text();
    v.barcode = r.Text();
    v.dept = r.U8();
    v.price = r.F64();
}

void Put(Writer& w, const _KestrelUserCfg& v) {
    w.U8(v.autostart);
    w.U8(v.reserved);
}
void Get(Reader& r, _KestrelUserCfg& v) {
    v.autostart = r.U8();
    v.reserved = r.U8();
}

void Put(Writer& w, const _KestrelLimits& v) {
    w.U8(v.max_depts);
    w.U8(v.default_dept);
    w.U64(v.max_price);
    w.U64(v.max_deposit);
    w.U64(v.max_quantity);
    w.U32(v.flags);
}
void Get(Reader& r, _KestrelLimits& v) {
    v.max_depts = r.U8();
    v.default_dept = r.U8();
    v.max_price = r.U64();
    v.max_deposit = r.U64();
    v.max_quantity = r.U64();
    v.flags = r.U32();
}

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

void Put(Writer& w, const _KestrelSummary& v) {
    w.U32(v.shift_id);
    w.Bytes(v.start_date);
    w.Bytes(v.close_date);
    w.U16(0);
    w.U32(v.log_start);
    w.U32(v.log_end);
    w.U64(v.paid_cash);
    w.U64(v.paid_credit);
    w.U64(v.ret_cash);
    w.U64(v.ret_credit);
    auto pair = [&w](uint16_t n, uint32_t s) {
        w.U16(n);
        w.U16(0);
        w.U32(s);
    };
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
void Get(Reader& r, _KestrelSummary& v) {
    v = _KestrelSummary{};
    v.shift_id = r.U32();
    auto d = r.Bytes(5);
    if (d.size() == 5) std::copy(d.begin(), d.end(), v.start_date);
    d = r.Bytes(5);
    if (d.size() == 5) std::copy(d.begin(), d.end(), v.close_date);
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

void Put(Writer& w, const GoodsRange& v) {
    w.U16(v.first);
    w.U16(v.count);
}
void Get(Reader& r, GoodsRange& v) {
    v.first = r.U16();
    v.count = r.U16();
}

void Put(Writer& w, const OperLogRange& v) {
    w.U32(v.offset);
    w.U32(v.length);
}
void Get(Reader& r, OperLogRange& v) {
    v.offset = r.U32();
    v.length = r.U32();
}

void Put(Writer& w, const Password& v) {
    w.U8(v.number);
    w.Text(v.text);
}
void Get(Reader& r, Password& v) {
    v.number = r.U8();
    v.text = r.Text();
}

namespace {
constexpr uint32_t TextMax = 2 + MaxText;
constexpr uint32_t DeptMax = 1 + TextMax + 2;
constexpr uint32_t TaxMax = 1 + TextMax + 3;
constexpr uint32_t UserMax = 2 + TextMax + 1 + TextMax + 4;
constexpr uint32_t OfdMax = 3 * TextMax + 6;
constexpr uint32_t OrgMax = 3 * TextMax;
}  // namespace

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
    case Kind::ReadGoods: return static_cast<uint32_t>(std::min<size_t>(goods.count, MaxGoodsPerFrame) * MaxGoodsSize);
    case Kind::ReadSummary: return KestrelSummaryBlockSize;
    case Kind::ReadOperLog: return std::min(log.length, MaxOperLogPerFrame);
    default: return 0;   // writes, erase and keys answer with the status alone
    }
}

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
    case Kind::WriteGoods: return 4 + MaxGoodsPerFrame * MaxGoodsSize;
    case Kind::SendKey: return 2;
    case Kind::ReadOperLog: return 8;
    case Kind::WritePassword: return 1 + TextMax;
    default: return 0;
    }
}

static_assert(4 + MaxGoodsPerFrame * MaxGoodsSize <= MaxPayload);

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
    size_t n = std::min(name.size(), OperNameMax);
    r.bytes[0] = KestrelOperGoodsName;
    r.bytes[1] = static_cast<uint8_t>(n);
    std::memcpy(r.bytes + 2, name.data(), n);
    return r;
}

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
    i.storno = static_cast<int32_t>(LoadU32(p + 8));
    i.price = LoadU32(p + 12);
    i.disc_pct = static_cast<int32_t>(LoadU32(p + 16));
    i.discount = static_cast<int32_t>(LoadU32(p + 20));
    i.total = LoadU32(p + 24);
}

std::string UnpackOperName(const uint8_t* p) {
    size_t n = std::min<size_t>(p[1], OperNameMax);
    return std::string(reinterpret_cast<const char*>(p + 2), n);
}

}  // namespace kestrel::wire
