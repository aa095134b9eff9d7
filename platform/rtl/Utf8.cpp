/*
 * Reads and writes UTF-8 one code point at a time and maps single code points between cases. A
 * caller passes the same position to Next until the text ends and builds its output with Append.
 * Each mapping gives one code point for one, so ß, whose capital takes two, stays as it is.
 */
#include "platform/rtl/Utf8.h"

namespace kx::utf8 {

// `pos` must be below s.size(), because the first byte is read without a check.
char32_t Next(std::string_view s, size_t& pos, bool* valid)
{
    auto fail = [&]() {
        ++pos;
        if (valid) *valid = false;
        return Replacement;
    };
    if (valid) *valid = true;
    const auto b0 = static_cast<unsigned char>(s[pos]);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    int extra;
    char32_t cp;
    // The least value that needs this many bytes; anything smaller is an overlong form. C0 80
    // gives cp 0 against min 0x80 and is refused below.
    char32_t min;
    if ((b0 & 0xE0) == 0xC0) { extra = 1; cp = b0 & 0x1F; min = 0x80; }
    else if ((b0 & 0xF0) == 0xE0) { extra = 2; cp = b0 & 0x0F; min = 0x800; }
    else if ((b0 & 0xF8) == 0xF0) { extra = 3; cp = b0 & 0x07; min = 0x10000; }
    else return fail();
    if (pos + extra >= s.size()) return fail();
    for (int i = 1; i <= extra; ++i) {
        const auto b = static_cast<unsigned char>(s[pos + i]);
        if ((b & 0xC0) != 0x80) return fail();
        cp = (cp << 6) | (b & 0x3F);
    }
    // Surrogates belong to UTF-16 only, and F4 90 80 80 would give 0x110000, past the last code
    // point.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return fail();
    pos += extra + 1;
    return cp;
}

void Append(std::string& out, char32_t cp)
{
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = Replacement;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

namespace {

// Ranges where upper and lower case alternate: the even (or odd) code point is the capital.
bool InPairRange(char32_t cp, bool& capitalIsEven)
{
    struct R { char32_t lo, hi; bool even; };
    // Code points between the ranges, such as 0x0138, have no neighbour as their other case;
    // 0x0178 and 0x04C0 pair with distant ones, which the callers handle first.
    static constexpr R ranges[] = {
        {0x0100, 0x012F, true}, {0x0132, 0x0137, true}, {0x0139, 0x0148, false}, {0x014A, 0x0177, true},
        {0x0179, 0x017E, false}, {0x0460, 0x0481, true}, {0x048A, 0x04BF, true}, {0x04C1, 0x04CE, false},
        {0x04D0, 0x052F, true},
    };
    for (const auto& r : ranges)
        if (cp >= r.lo && cp <= r.hi) {
            capitalIsEven = r.even;
            return true;
        }
    return false;
}

}  // namespace

char32_t ToUpper(char32_t cp)
{
    if (cp >= 'a' && cp <= 'z') return cp - 32;
    if (cp < 0x80) return cp;
    if (cp >= 0x00E0 && cp <= 0x00FE && cp != 0x00F7) return cp - 32;
    if (cp == 0x00FF) return 0x0178;
    // Final sigma 0x03C2 shares its capital with 0x03C3, so ToLower does not bring it back.
    if (cp >= 0x03B1 && cp <= 0x03C9) return cp == 0x03C2 ? 0x03A3 : cp - 32;
    if (cp == 0x03AC) return 0x0386;
    if (cp >= 0x03AD && cp <= 0x03AF) return cp - 37;
    if (cp == 0x03CC) return 0x038C;
    if (cp == 0x03CD || cp == 0x03CE) return cp - 63;
    if (cp >= 0x0430 && cp <= 0x044F) return cp - 32;
    if (cp >= 0x0450 && cp <= 0x045F) return cp - 80;
    if (cp == 0x04CF) return 0x04C0;
    bool even;
    // InPairRange must come first, as it sets `even` only when it returns true. 0x0101 is odd in
    // an even range and gives 0x0100; 0x013A is even in an odd range and gives 0x0139.
    if (InPairRange(cp, even) && ((cp % 2 == 0) != even)) return cp - 1;
    return cp;
}

char32_t ToLower(char32_t cp)
{
    if (cp >= 'A' && cp <= 'Z') return cp + 32;
    if (cp < 0x80) return cp;
    if (cp >= 0x00C0 && cp <= 0x00DE && cp != 0x00D7) return cp + 32;
    if (cp == 0x0178) return 0x00FF;
    if (cp >= 0x0391 && cp <= 0x03A9 && cp != 0x03A2) return cp + 32;
    if (cp == 0x0386) return 0x03AC;
    if (cp >= 0x0388 && cp <= 0x038A) return cp + 37;
    if (cp == 0x038C) return 0x03CC;
    if (cp == 0x038E || cp == 0x038F) return cp + 63;
    if (cp >= 0x0410 && cp <= 0x042F) return cp + 32;
    if (cp >= 0x0400 && cp <= 0x040F) return cp + 80;
    if (cp == 0x04C0) return 0x04CF;
    bool even;
    if (InPairRange(cp, even) && ((cp % 2 == 0) == even)) return cp + 1;
    return cp;
}

}  // namespace kx::utf8
