#pragma once
// The register's single-byte text encoding (Windows-1251) and the fixed-size text fields of its records.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "platform/rtl/SysUtils.h"

String Cp1251ToUtf8(std::string_view cp1251);
// As Cp1251ToUtf8, appended to `out`; each byte is one character, so the text's UTF-16 length is its
// byte count.
void AppendCp1251AsUtf8(std::string& out, std::string_view cp1251);
// Code points that cp1251 cannot hold, and invalid UTF-8 bytes, become '?'.
std::string Utf8ToCp1251(std::string_view utf8);
// As Utf8ToCp1251, appended to `out`.
void AppendUtf8AsCp1251(std::string& out, std::string_view utf8);
// As Utf8ToCp1251, written at `out`, which has room for utf8.size() bytes (never more are needed);
// returns the end of what was written.
char* Utf8ToCp1251Into(std::string_view utf8, char* out);
// True if every code point of the text has a cp1251 byte.
bool IsCp1251Representable(std::string_view utf8);
// Converts, keeps at most dest.size()-1 bytes and fills the rest of dest with NULs; an empty dest gets nothing.
void CopyToDeviceText(std::string_view utf8, std::span<char> dest);
// The text up to the first NUL within `capacity` bytes (all of them if there is none); never reads past it.
String DeviceTextToString(const char* buffer, size_t capacity);
