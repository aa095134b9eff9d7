#include "platform/rtl/Cp1251.h"

#include <array>
#include <cstdint>
#include <cstring>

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

char* Utf8ToCp1251Into(std::string_view utf8, char* p)
{
    const auto* in = reinterpret_cast<const unsigned char*>(utf8.data());
    size_t pos = 0;
    while (pos < utf8.size()) {
        const unsigned char lead = in[pos];
        if (lead < 0x80) {
            *p++ = static_cast<char>(lead);
            ++pos;
            continue;
        }
        // А..я, the common case, without the general decoding: D0 90 .. D0 BF, D1 80 .. D1 8F.
        if ((lead == 0xD0 || lead == 0xD1) && pos + 1 < utf8.size()) {
            const unsigned char next = in[pos + 1];
            const char32_t cp = ((lead & 0x1Fu) << 6) | (next & 0x3Fu);
            if ((next & 0xC0) == 0x80 && cp >= 0x0410 && cp <= 0x044F) {
                *p++ = static_cast<char>(0xC0 + (cp - 0x0410));
                pos += 2;
                continue;
            }
        }
        bool valid = true;
        const char32_t cp = kx::utf8::Next(utf8, pos, &valid);
        const int b = valid ? CodePointToByte(cp) : -1;
        *p++ = b < 0 ? '?' : static_cast<char>(b);
    }
    return p;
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
