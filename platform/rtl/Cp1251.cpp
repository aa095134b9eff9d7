#include "platform/rtl/Cp1251.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "platform/rtl/Utf8.h"

namespace {

// Bytes 0x80..0xBF; 0x98 has no character and passes through as U+0098 so that no byte is lost.
constexpr char16_t High[64] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021, 0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7, 0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7, 0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
};

char32_t ByteToCodePoint(unsigned char b)
{
    if (b < 0x80) return b;
    if (b >= 0xC0) return 0x0410 + (b - 0xC0);   // А..я
    return High[b - 0x80];
}

// -1 when the code point has no byte.
int CodePointToByte(char32_t cp)
{
    if (cp < 0x80) return static_cast<int>(cp);
    if (cp >= 0x0410 && cp <= 0x044F) return static_cast<int>(0xC0 + (cp - 0x0410));
    for (int i = 0; i < 64; ++i)
        if (High[i] == cp) return 0x80 + i;
    return -1;
}

// The UTF-8 form of every byte, at most three bytes long, built once.
struct Utf8OfByte {
    char bytes[3];
    uint8_t size;
};

const std::array<Utf8OfByte, 256>& Utf8Table()
{
    static const std::array<Utf8OfByte, 256> table = [] {
        std::array<Utf8OfByte, 256> t{};
        for (int b = 0; b < 256; ++b) {
            std::string s;
            kx::utf8::Append(s, ByteToCodePoint(static_cast<unsigned char>(b)));
            std::memcpy(t[static_cast<size_t>(b)].bytes, s.data(), s.size());
            t[static_cast<size_t>(b)].size = static_cast<uint8_t>(s.size());
        }
        return t;
    }();
    return table;
}

}  // namespace

void AppendCp1251AsUtf8(std::string& out, std::string_view cp1251)
{
    const auto& table = Utf8Table();
    const size_t start = out.size();
    out.resize(start + cp1251.size() * 3);
    char* p = out.data() + start;
    for (char c : cp1251) {
        if (static_cast<unsigned char>(c) < 0x80) {
            *p++ = c;
            continue;
        }
        const auto& u = table[static_cast<unsigned char>(c)];
        std::memcpy(p, u.bytes, 3);
        p += u.size;
    }
    out.resize(static_cast<size_t>(p - out.data()));
}

String Cp1251ToUtf8(std::string_view cp1251)
{
    String out;
    AppendCp1251AsUtf8(out, cp1251);
    return out;
}

std::string Utf8ToCp1251(std::string_view utf8)
{
    std::string out;
    out.reserve(utf8.size());
    AppendUtf8AsCp1251(out, utf8);
    return out;
}

void AppendUtf8AsCp1251(std::string& out, std::string_view utf8)
{
    const size_t start = out.size();
    out.resize(start + utf8.size());
    out.resize(static_cast<size_t>(Utf8ToCp1251Into(utf8, out.data() + start) - out.data()));
}

namespace {

// The byte of every two-byte sequence C2..DF 80..BF (U+0080..U+07FF), '?' where cp1251 has none.
using PairTable = std::array<char, 30 * 64>;

const PairTable& Utf8PairTable()
{
    static const PairTable table = [] {
        PairTable t{};
        for (char32_t cp = 0x80; cp < 0x800; ++cp) {
            const int b = CodePointToByte(cp);
            t[cp - 0x80] = b < 0 ? '?' : static_cast<char>(b);
        }
        return t;
    }();
    return table;
}

constexpr uint64_t HighBits = 0x8080808080808080ull;

// Converts from `pos` character by character until `pos` reaches `until` (it may read on a few
// bytes, never past the end); returns the end of what it wrote.
char* ConvertScalar(std::string_view utf8, size_t& pos, size_t until, char* p)
{
    const auto* in = reinterpret_cast<const unsigned char*>(utf8.data());
    const size_t size = utf8.size();
    const PairTable& pairs = Utf8PairTable();
    while (pos < until) {
        // ASCII eight bytes at a time. Never more is written than read, so `p` stays within the room
        // the caller has for utf8.size() bytes even where the word is stored whole.
        while (pos + 8 <= size) {
            uint64_t word;
            std::memcpy(&word, in + pos, 8);
            const uint64_t high = word & HighBits;
            std::memcpy(p, &word, 8);
            if (high == 0) {
                p += 8;
                pos += 8;
                continue;
            }
            // The first byte in memory is the lowest of the word on a little-endian machine.
            const int ascii = (std::endian::native == std::endian::little ? std::countr_zero(high) : std::countl_zero(high)) / 8;
            p += ascii;
            pos += static_cast<size_t>(ascii);
            break;
        }
        if (pos >= size) break;
        const unsigned char lead = in[pos];
        if (lead < 0x80) {
            *p++ = static_cast<char>(lead);
            ++pos;
            continue;
        }
        // Two-byte sequences (Cyrillic, the signs of Latin-1) by table; C0 and C1 would be overlong.
        if (lead >= 0xC2 && lead <= 0xDF && pos + 1 < size && (in[pos + 1] & 0xC0) == 0x80) {
            *p++ = pairs[static_cast<size_t>(lead - 0xC2) * 64 + (in[pos + 1] & 0x3Fu)];
            pos += 2;
            continue;
        }
        bool valid = true;
        const char32_t cp = kx::utf8::Next(utf8, pos, &valid);
        const int b = valid ? CodePointToByte(cp) : -1;
        *p++ = b < 0 ? '?' : static_cast<char>(b);
    }
    return p;
}

#if defined(__x86_64__)
#define KX_CP1251_BLOCKS 1

// For an eight-bit mask of the bytes kept, the indices of those bytes in order.
struct KeepShuffles {
    alignas(16) uint8_t index[256][8];
    uint8_t count[256];
};

const KeepShuffles& Shuffles()
{
    static const KeepShuffles table = [] {
        KeepShuffles t{};
        for (int m = 0; m < 256; ++m) {
            int n = 0;
            for (int i = 0; i < 8; ++i)
                if (m & (1 << i)) t.index[m][n++] = static_cast<uint8_t>(i);
            for (int i = n; i < 8; ++i) t.index[m][i] = 0x80;
            t.count[m] = static_cast<uint8_t>(n);
        }
        return t;
    }();
    return table;
}

// Sixteen bytes of ASCII and the letters А..я (D0 90..D1 8F) at once; `valid` bytes of them are the
// input. Writes 16 bytes at `out` at most and returns how many bytes of the input it took (15 where
// the last is the lead of a letter that goes on), 0 when the block holds anything else.
__attribute__((target("ssse3"))) size_t ConvertBlock(const unsigned char* block, unsigned valid, char* out,
                                                     size_t& written)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
    const unsigned inMask = valid >= 16 ? 0xFFFFu : (1u << valid) - 1;
    const unsigned high = static_cast<unsigned>(_mm_movemask_epi8(v)) & inMask;
    if (high == 0) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v);
        written = valid;
        return valid;
    }
    const unsigned lead =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(v, _mm_set1_epi8(1)), _mm_set1_epi8(char(0xD1))))) &
        inMask;
    const unsigned cont = static_cast<unsigned>(_mm_movemask_epi8(
                              _mm_cmpeq_epi8(_mm_and_si128(v, _mm_set1_epi8(char(0xC0))), _mm_set1_epi8(char(0x80))))) &
                          inMask;
    const unsigned lastLead = valid >= 16 ? lead & 0x8000u : 0;
    // Every high byte a lead or its continuation, every continuation right after a lead.
    if ((lead | cont) != high || ((lead << 1) & 0xFFFFu & inMask) != cont || (valid < 16 && (lead & (1u << (valid - 1)))))
        return 0;
    // D0 90..BF + 0x30 and D1 80..8F + 0x70 give C0..FF; anything else stays below C0.
    const __m128i before = _mm_slli_si128(v, 1);
    const __m128i isD1 = _mm_cmpeq_epi8(before, _mm_set1_epi8(char(0xD1)));
    const __m128i letter =
        _mm_add_epi8(v, _mm_or_si128(_mm_and_si128(isD1, _mm_set1_epi8(0x70)), _mm_andnot_si128(isD1, _mm_set1_epi8(0x30))));
    const unsigned inRange =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(letter, _mm_set1_epi8(char(0xC0))), letter)));
    if ((inRange & cont) != cont) return 0;
    const __m128i contBytes = _mm_cmpeq_epi8(_mm_and_si128(v, _mm_set1_epi8(char(0xC0))), _mm_set1_epi8(char(0x80)));
    const __m128i result = _mm_or_si128(_mm_and_si128(contBytes, letter), _mm_andnot_si128(contBytes, v));
    const unsigned keep = ~lead & inMask;
    const KeepShuffles& sh = Shuffles();
    uint64_t lo, hi;
    std::memcpy(&lo, sh.index[keep & 0xFF], 8);
    std::memcpy(&hi, sh.index[keep >> 8], 8);
    hi += 0x0808080808080808ull;   // the upper half's indices; 0x80 + 8 still has the bit that gives zero
    const __m128i shuffle = _mm_set_epi64x(static_cast<long long>(hi), static_cast<long long>(lo));
    const __m128i packed = _mm_shuffle_epi8(result, shuffle);
    const unsigned nlo = sh.count[keep & 0xFF];
    std::memcpy(out, &packed, 8);
    const uint64_t upper = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_srli_si128(packed, 8)));
    std::memcpy(out + nlo, &upper, 8);
    written = nlo + sh.count[keep >> 8];
    return lastLead ? 15 : valid;
}

// The bytes of U+0400..U+047F (D0 80..D1 BF), '?' where cp1251 has none.
struct CyrillicTable {
    alignas(64) char byte[128];
};

const CyrillicTable& Cyrillic()
{
    static const CyrillicTable table = [] {
        CyrillicTable t{};
        for (int i = 0; i < 128; ++i) {
            const int b = CodePointToByte(static_cast<char32_t>(0x400 + i));
            t.byte[i] = b < 0 ? '?' : static_cast<char>(b);
        }
        return t;
    }();
    return table;
}

// Up to sixty-four bytes of ASCII and Cyrillic (D0/D1 and a continuation) at once; `valid` bytes
// of them are the input, and nothing past them is read or written. Writes at most `valid` bytes at
// `out` and returns how many bytes of the input it took (63 of a whole block whose last byte is a
// lead that goes on), 0 when the bytes hold anything else or end inside a letter.
__attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vbmi2"), always_inline)) inline size_t ConvertBlock64(
    const unsigned char* block, size_t valid, char* out, size_t& written, const __m512i& tableLow, const __m512i& tableHigh)
{
    // Whole blocks by plain loads and stores (the output never runs ahead of the input, so a whole
    // block's room is there); only a short last block by masked ones, which cost more.
    const bool whole = valid >= 64;
    const uint64_t inMask = whole ? ~0ull : (1ull << valid) - 1;
    const __m512i v = whole ? _mm512_loadu_si512(block) : _mm512_maskz_loadu_epi8(inMask, block);
    const uint64_t high = _mm512_movepi8_mask(v);
    if (high == 0) {
        if (whole) _mm512_storeu_si512(out, v);
        else _mm512_mask_storeu_epi8(out, inMask, v);
        written = valid;
        return valid;
    }
    const uint64_t lead = _mm512_cmpeq_epi8_mask(_mm512_or_si512(v, _mm512_set1_epi8(1)), _mm512_set1_epi8(char(0xD1)));
    const uint64_t cont = _mm512_cmpeq_epi8_mask(_mm512_and_si512(v, _mm512_set1_epi8(char(0xC0))), _mm512_set1_epi8(char(0x80)));
    // Every high byte a lead or its continuation, every continuation right after a lead, and a short
    // block not ending on a lead.
    if ((lead | cont) != high || ((lead << 1) & inMask) != cont || (valid < 64 && (lead >> (valid - 1)) & 1)) return 0;
    const uint64_t afterD1 = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(char(0xD1))) << 1;
    const __m512i low6 = _mm512_and_si512(v, _mm512_set1_epi8(0x3F));
    const __m512i index = _mm512_mask_blend_epi8(afterD1, low6, _mm512_or_si512(low6, _mm512_set1_epi8(0x40)));
    const __m512i mapped = _mm512_permutex2var_epi8(tableLow, index, tableHigh);
    const __m512i result = _mm512_mask_blend_epi8(cont, v, mapped);
    const uint64_t keep = ~lead & inMask;
    written = static_cast<size_t>(std::popcount(keep));
    const __m512i packed = _mm512_maskz_compress_epi8(keep, result);
    if (whole) _mm512_storeu_si512(out, packed);
    else _mm512_mask_storeu_epi8(out, (1ull << written) - 1, packed);   // written < valid < 64 here
    return whole && lead >> 63 ? 63 : valid;
}

// Converts blocks of sixty-four bytes from `pos` until the input ends or a block holds something
// else; returns the end of what it wrote.
__attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vbmi2"))) char* ConvertWideBlocks(const unsigned char* in,
                                                                                            size_t size, size_t& pos,
                                                                                            char* p)
{
    const CyrillicTable& t = Cyrillic();
    const __m512i tableLow = _mm512_load_si512(t.byte), tableHigh = _mm512_load_si512(t.byte + 64);
    while (pos < size) {
        size_t written = 0;
        const size_t taken = ConvertBlock64(in + pos, std::min<size_t>(size - pos, 64), p, written, tableLow, tableHigh);
        if (taken == 0) break;
        pos += taken;
        p += written;
    }
    return p;
}
#endif

}  // namespace

char* Utf8ToCp1251Into(std::string_view utf8, char* p)
{
    size_t pos = 0;
#ifdef KX_CP1251_BLOCKS
    static const bool blocks = __builtin_cpu_supports("ssse3");
    static const bool wideBlocks = __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vbmi") &&
                                   __builtin_cpu_supports("avx512vbmi2");
    if (blocks) {
        const auto* in = reinterpret_cast<const unsigned char*>(utf8.data());
        const size_t size = utf8.size();
        // Sixty-four bytes at a time, the last few too; where that fails, sixteen, then one character.
        while (pos < size) {
            size_t written = 0;
            if (wideBlocks) {
                p = ConvertWideBlocks(in, size, pos, p);
                if (pos >= size) break;
            }
            if (pos + 16 > size) break;
            const size_t taken = ConvertBlock(in + pos, 16, p, written);
            if (taken == 0) {
                p = ConvertScalar(utf8, pos, pos + 16, p);
                continue;
            }
            pos += taken;
            p += written;
        }
        if (pos < size) {
            // The last few bytes through a padded copy, so that nothing is read or written past the ends.
            alignas(16) unsigned char tail[16] = {};
            char out[32];
            const size_t rest = size - pos;
            std::memcpy(tail, in + pos, rest);
            size_t written = 0;
            if (ConvertBlock(tail, static_cast<unsigned>(rest), out, written) == rest) {
                std::memcpy(p, out, written);
                return p + written;
            }
        }
    }
#endif
    return ConvertScalar(utf8, pos, utf8.size(), p);
}

bool IsCp1251Representable(std::string_view utf8)
{
    size_t pos = 0;
    while (pos < utf8.size()) {
        bool valid = true;
        const char32_t cp = kx::utf8::Next(utf8, pos, &valid);
        if (!valid || CodePointToByte(cp) < 0) return false;
    }
    return true;
}

void CopyToDeviceText(std::string_view utf8, std::span<char> dest)
{
    if (dest.empty()) return;
    const std::string bytes = Utf8ToCp1251(utf8);
    const size_t n = std::min(bytes.size(), dest.size() - 1);
    std::memcpy(dest.data(), bytes.data(), n);
    std::memset(dest.data() + n, 0, dest.size() - n);
}

String DeviceTextToString(const char* buffer, size_t capacity)
{
    if (!buffer || capacity == 0) return String();
    const void* nul = std::memchr(buffer, '\0', capacity);
    const size_t n = nul ? static_cast<size_t>(static_cast<const char*>(nul) - buffer) : capacity;
    return Cp1251ToUtf8(std::string_view(buffer, n));
}
