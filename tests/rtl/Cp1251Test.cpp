#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "platform/rtl/Cp1251.h"
#include "platform/rtl/Utf8.h"

TEST(Cp1251, EveryCyrillicLetterMapsToItsByte)
{
    std::string utf8;
    std::string bytes;
    for (char32_t cp = 0x0410; cp <= 0x044F; ++cp) {
        kx::utf8::Append(utf8, cp);
        bytes += static_cast<char>(0xC0 + (cp - 0x0410));
    }
    EXPECT_EQ(Utf8ToCp1251(utf8), bytes);
    EXPECT_EQ(Cp1251ToUtf8(bytes), utf8);
}

TEST(Cp1251, SpecialLettersAndSigns)
{
    struct Case { const char* utf8; const char* byte; };
    const Case cases[] = {
        {"\xD0\x81", "\xA8"},        // Ё
        {"\xD1\x91", "\xB8"},        // ё
        {"\xE2\x84\x96", "\xB9"},    // №
        {"\xE2\x82\xAC", "\x88"},    // €
        {"\xC2\xAB", "\xAB"},        // «
        {"\xC2\xA0", "\xA0"},        // no-break space
        {"\xE2\x80\x94", "\x97"},    // —
        {"\xD2\x90", "\xA5"},        // Ґ
        {"\xD1\x97", "\xBF"},        // ї
        {"A", "A"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8ToCp1251(c.utf8), c.byte) << c.utf8;
        EXPECT_EQ(Cp1251ToUtf8(c.byte), c.utf8) << c.utf8;
    }
}

TEST(Cp1251, AllBytesSurviveARoundTrip)
{
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    const String utf8 = Cp1251ToUtf8(all);
    EXPECT_EQ(Utf8ToCp1251(utf8), all);
    EXPECT_TRUE(IsCp1251Representable(utf8));
}

TEST(Cp1251, UnmappableAndBrokenInputBecomesOneQuestionMarkEach)
{
    struct Case { std::string utf8; std::string bytes; };
    const Case cases[] = {
        {"\xE6\x97\xA5\xE6\x9C\xAC", "??"},           // 日本
        {"a\xF0\x9F\x98\x80" "b", "a?b"},             // one astral code point, one mark
        {"\xC3\x84", "?"},                            // Ä has no byte in cp1251
        {"\xFF", "?"}, {"a\xD0", "a?"}, {"\xC0\x80", "??"}, {"\xED\xA0\x80", "???"},   // invalid, overlong, surrogate
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8ToCp1251(c.utf8), c.bytes) << c.utf8;
        EXPECT_FALSE(IsCp1251Representable(c.utf8)) << c.utf8;
    }
}

TEST(DeviceText, CopyCutsTerminatesAndClearsTheRest)
{
    std::array<char, 8> buf;
    buf.fill('X');
    CopyToDeviceText("\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xD0\xBC\xD0\xB8\xD1\x80", buf);   // "Привет мир"
    EXPECT_EQ(std::string(buf.data(), 8), std::string("\xCF\xF0\xE8\xE2\xE5\xF2 \0", 8));

    buf.fill('X');
    CopyToDeviceText("ab", buf);
    EXPECT_EQ(std::string(buf.data(), 8), std::string("ab\0\0\0\0\0\0", 8));

    buf.fill('X');
    CopyToDeviceText("abc", std::span<char>(buf.data(), 1));
    EXPECT_EQ(buf[0], '\0');
    EXPECT_EQ(buf[1], 'X');

    CopyToDeviceText("abc", std::span<char>(buf.data() + 2, 0));
    EXPECT_EQ(buf[2], 'X');
}

TEST(DeviceText, ReadStopsAtTheFirstNulOrTheCapacity)
{
    const char withNul[] = {'A', 'B', '\0', 'C', 'D'};
    EXPECT_EQ(DeviceTextToString(withNul, sizeof withNul), "AB");
    // exactly three heap bytes and no NUL: the sanitizer would catch a read past them
    const std::vector<char> full = {'\xA8', '\xE6', 'z'};
    EXPECT_EQ(DeviceTextToString(full.data(), full.size()), "\xD0\x81\xD0\xB6z");
    EXPECT_EQ(DeviceTextToString(withNul, 0), "");
    EXPECT_EQ(DeviceTextToString(nullptr, 10), "");
}

// The conversion takes runs of ASCII and of А..я many bytes at a time and everything else one
// character at a time: every character must come out the same wherever it stands in a run, and
// nothing may be read or written past the text's own bytes (the heap copies let the sanitizer see).
TEST(Cp1251, EveryCharacterConvertsAloneAndAtEveryPlaceInLongRuns)
{
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    struct Piece { std::string utf8; char byte; };
    std::vector<Piece> pieces;
    for (int b = 0; b < 256; ++b) pieces.push_back({Cp1251ToUtf8(all.substr(static_cast<size_t>(b), 1)), static_cast<char>(b)});
    for (const char* unmapped : {"\xC3\x84", "\xE6\x97\xA5", "\xF0\x9F\x98\x80", "\xFF", "\xC0\x80", "\x80", "\xD0",
                                 "\xD0\x80", "\xD1\x9D", "\xD1\xBF", "\xD1"})
        pieces.push_back({unmapped, '?'});
    // The runs in cp1251; the other direction gives their UTF-8.
    // Long enough for a character at every place of the widest block the conversion takes at once.
    const std::string runs[] = {"abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz0123456789",
                                "\xC0\xC1\xE0\xFF\xF0\xCF\xE5\xF2\xF0\xEE\xE2\xE8\xF7\xE9\xDF\xC0\xE0\xE1\xFE\xFD"
                                "\xA8\xB8\xC0\xE0\x80\x81\x83\x8A\x8C\x8D\x8E\x8F\x90\x9A\x9C\x9D\x9E\x9F\xA1\xA2",
                                "ab\xC0\xC1 1\xE0\xFF\xF0;\xCF\xE5\xF2\xF0\xEE\xE2\xE8\xF7 \xE9\xDF\xC0\xE0\xE1\xFE\xFDxyz\xA8"};
    for (const auto& piece : pieces) {
        // Invalid bytes each give one mark: an overlong lead and its continuation are two.
        const std::string mark = piece.utf8 == "\xC0\x80" ? "??" : std::string(1, piece.byte);
        for (const std::string& run : runs) {
            for (size_t at = 0; at <= 70; ++at) {
                const std::string before = run.substr(0, at);
                for (const std::string& after : {run, std::string()}) {   // inside the text and at its end
                    const std::string utf8 = Cp1251ToUtf8(before) + piece.utf8 + Cp1251ToUtf8(after);
                    const std::vector<char> heap(utf8.begin(), utf8.end());
                    std::vector<char> out(utf8.size());
                    char* end = Utf8ToCp1251Into(std::string_view(heap.data(), heap.size()), out.data());
                    ASSERT_EQ(std::string(out.data(), end), before + mark + after)
                        << "byte " << int(static_cast<unsigned char>(piece.byte)) << " after " << at;
                }
            }
        }
    }
}
