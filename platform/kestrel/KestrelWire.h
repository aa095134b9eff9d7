#pragma once
// The register protocol's wire codec, shared by the device library (client) and the simulator
// (register side). Every integer is encoded little-endian field by field; no struct memory is copied.
// Every length that arrives is checked against the hard limits below before any allocation or copy.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kestrel/KestrelRecords.h"

namespace kestrel::wire {

inline constexpr uint8_t Magic[4] = {'K', 'S', 'T', 'L'};
inline constexpr uint8_t Version = 1;
inline constexpr size_t FrameHeaderSize = 20;
// No payload of either direction exceeds this; a longer announced frame is refused unread.
inline constexpr uint32_t MaxPayload = 1u << 20;
// A text on the wire: u16 length + bytes; longer texts are refused as malformed.
inline constexpr size_t MaxText = 4095;
// The client splits larger goods and operation-log transfers into frames of at most these sizes.
inline constexpr uint16_t MaxGoodsPerFrame = 64;
inline constexpr uint32_t MaxOperLogPerFrame = 65536;

enum class Kind : uint16_t {
    Hello = 1,
    ReadDepts, WriteDepts, ReadTaxes, WriteTaxes, ReadUsers, WriteUsers, ReadOfd, WriteOfd,
    ReadUserCfg, WriteUserCfg, ReadLimits, WriteLimits, ReadOrgInfo, WriteOrgInfo,
    ReadHeader, WriteHeader, ReadFooter, WriteFooter, ReadNetwork, WriteNetwork,
    EraseGoods, ReadGoods, WriteGoods, SendKey, ReadSummary, ReadOperLog, WritePassword,
};
inline constexpr uint16_t KindCount = static_cast<uint16_t>(Kind::WritePassword) + 1;
bool IsKnownKind(uint16_t kind);
const char* KindName(Kind kind);

enum class Direction : uint8_t { Request = 0, Reply = 1 };

struct FrameHeader {
    uint8_t version = Version;
    Direction direction = Direction::Request;
    uint16_t kind = 0;
    uint32_t sequence = 0;
    uint16_t status = 0;        // replies: 0 or the register's KestrelDeviceStatus
    uint32_t payload_size = 0;
};

enum class HeaderCheck { Ok, BadMagic, BadVersion, BadDirection, Oversized };
void EncodeHeader(const FrameHeader& h, uint8_t out[FrameHeaderSize]);
// Decodes the fixed header; `limit` is the largest payload the receiver accepts for this frame.
HeaderCheck DecodeHeader(std::span<const uint8_t, FrameHeaderSize> in, Direction expected, uint32_t limit,
                         FrameHeader& h);

// Records as they travel: texts are raw cp1251 bytes.
struct Dept { uint8_t number = 0; std::string name; uint8_t tax = 0; uint8_t attr = 0; };
struct Tax { uint8_t number = 0; std::string name; uint16_t rate = 0; uint8_t inclusive = 0; };
struct User {
    uint8_t number = 0; uint8_t attr = 0; std::string barcode; uint8_t flags = 0; std::string name; uint32_t extra = 0;
};
struct Ofd {
    std::string address; uint16_t port = 0; uint16_t conn_timer = 0; uint16_t poll_timer = 0;
    std::string site; std::string inn;
};
struct OrgInfo { std::string inn; std::string name; std::string address; };
struct Goods {
    int16_t number = 0; std::string intcode; std::string name; std::string barcode; uint8_t dept = 0; double price = 0;
};
// A goods record as it lies in a received payload: the texts point into the payload's bytes.
struct GoodsView {
    int16_t number = 0; std::string_view intcode; std::string_view name; std::string_view barcode; uint8_t dept = 0;
    double price = 0;
};
struct GoodsRange { uint16_t first = 0; uint16_t count = 0; };
struct OperLogRange { uint32_t offset = 0; uint32_t length = 0; };
struct Password { uint8_t number = 0; std::string text; };

// Appends little-endian fields to a frame under construction.
class Writer {
public:
    explicit Writer(std::vector<uint8_t>& out) : out_(out) {}
    void U8(uint8_t v) { out_.push_back(v); }
    void I16(int16_t v) { U16(static_cast<uint16_t>(v)); }
    void U16(uint16_t v);
    void U32(uint32_t v);
    void U64(uint64_t v);
    void I64(int64_t v) { U64(static_cast<uint64_t>(v)); }
    void F64(double v);
    void Bytes(std::span<const uint8_t> b) { out_.insert(out_.end(), b.begin(), b.end()); }
    // Texts longer than MaxText are cut there, so what goes out is always decodable.
    void Text(std::string_view s);
private:
    std::vector<uint8_t>& out_;
};

// Reads little-endian fields from a received payload; any read past its end sets failed() and yields 0.
class Reader {
public:
    explicit Reader(std::span<const uint8_t> in) : in_(in) {}
    uint8_t U8();
    int16_t I16() { return static_cast<int16_t>(U16()); }
    uint16_t U16();
    uint32_t U32();
    uint64_t U64();
    int64_t I64() { return static_cast<int64_t>(U64()); }
    double F64();
    std::span<const uint8_t> Bytes(size_t n);
    std::string Text();
    // The text's bytes where they lie in the payload, valid while the payload is.
    std::string_view TextView();
    bool failed() const { return failed_; }
    // The payload was read whole and exactly: no failure and nothing left over.
    bool done() const { return !failed_ && pos_ == in_.size(); }
private:
    bool Need(size_t n);
    std::span<const uint8_t> in_;
    size_t pos_ = 0;
    bool failed_ = false;
};

void Put(Writer& w, const Dept& v);
void Put(Writer& w, const Tax& v);
void Put(Writer& w, const User& v);
void Put(Writer& w, const Ofd& v);
void Put(Writer& w, const OrgInfo& v);
void Put(Writer& w, const Goods& v);
void Put(Writer& w, const GoodsView& v);
void Put(Writer& w, const _KestrelUserCfg& v);
void Put(Writer& w, const _KestrelLimits& v);
void Put(Writer& w, const _KestrelNetwork& v);
void Put(Writer& w, const _KestrelSummary& v);
void Put(Writer& w, const GoodsRange& v);
void Put(Writer& w, const OperLogRange& v);
void Put(Writer& w, const Password& v);

void Get(Reader& r, Dept& v);
void Get(Reader& r, Tax& v);
void Get(Reader& r, User& v);
void Get(Reader& r, Ofd& v);
void Get(Reader& r, OrgInfo& v);
void Get(Reader& r, Goods& v);
void Get(Reader& r, GoodsView& v);
void Get(Reader& r, _KestrelUserCfg& v);
void Get(Reader& r, _KestrelLimits& v);
void Get(Reader& r, _KestrelNetwork& v);
void Get(Reader& r, _KestrelSummary& v);
void Get(Reader& r, GoodsRange& v);
void Get(Reader& r, OperLogRange& v);
void Get(Reader& r, Password& v);

// Wire sizes of the fixed records.
inline constexpr size_t UserCfgSize = 2;
inline constexpr size_t LimitsSize = 30;
inline constexpr size_t NetworkSize = 16;
inline constexpr size_t GoodsFixedSize = 2 + 3 * 2 + 1 + 8;   // without the text bytes
inline constexpr size_t MaxGoodsSize = GoodsFixedSize + 3 * MaxText;

// The largest reply payload a request may bring; goods and log reads pass the range they asked for.
uint32_t ReplyPayloadLimit(Kind kind, const GoodsRange& goods = {}, const OperLogRange& log = {});
// The largest request payload the register accepts for a kind.
uint32_t RequestPayloadLimit(Kind kind);

// The raw operation-log records (KestrelOperRecordSize bytes). Amounts in 1/100.
//  header: 0 type, 1 item_count, 2..6 year-2000 month day hour minute, 7 user_id, 8 u16 g_number,
//          10 u16 d_number, 12 u32 cash, 16 u32 credit, 20 i32 disc_pct, 24 i32 discount, 28 4 zero bytes
//  item:   0 type, 1 dept_id, 2 u16 goods_id, 4 u32 quant, 8 i32 storno, 12 u32 price, 16 i32 disc_pct,
//          20 i32 discount, 24 u32 total, 28 4 zero bytes
//  name:   0 type 16, 1 u8 length (at most 30), 2..31 the name's cp1251 bytes
struct OperRecord { uint8_t bytes[KestrelOperRecordSize] = {}; };
inline constexpr size_t OperNameMax = KestrelOperRecordSize - 2;
OperRecord PackOperHeader(const _KestrelOperHeader& h);
OperRecord PackOperItem(const _KestrelOperItem& i);
OperRecord PackOperName(std::string_view name);   // cut at OperNameMax bytes
void UnpackOperHeader(const uint8_t* record, _KestrelOperHeader& h);
void UnpackOperItem(const uint8_t* record, _KestrelOperItem& i);
std::string UnpackOperName(const uint8_t* record);

}  // namespace kestrel::wire
