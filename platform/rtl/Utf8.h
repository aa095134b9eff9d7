#pragma once
// UTF-8 code point reading and writing shared by the runtime units.
#include <string>
#include <string_view>

namespace kx::utf8 {

constexpr char32_t Replacement = 0xFFFD;

// Decodes the code point at `pos` and advances past it; an invalid sequence yields Replacement and
// advances by one byte, so every input makes progress.
char32_t Next(std::string_view s, size_t& pos, bool* valid = nullptr);
void Append(std::string& out, char32_t cp);
// Simple case mapping (Latin, Latin-1, Latin Extended-A, Greek, Cyrillic).
char32_t ToUpper(char32_t cp);
char32_t ToLower(char32_t cp);

}  // namespace kx::utf8
