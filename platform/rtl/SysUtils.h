#pragma once
// Runtime basics: the String type, the exception family and the text/number/file helpers.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

using String = std::string;   // UTF-8

struct TFormatSettings;

class Exception : public std::exception {
public:
    explicit Exception(String message) : message_(std::move(message)) {}
    const String& Message() const noexcept { return message_; }
    void SetMessage(String message) { message_ = std::move(message); }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    String message_;
};

class EConvertError : public Exception { public: using Exception::Exception; };
class ERangeError : public Exception { public: using Exception::Exception; };
class EDatabaseError : public Exception { public: using Exception::Exception; };
class EInOutError : public Exception { public: using Exception::Exception; };
class EListError : public Exception { public: using Exception::Exception; };
class EAbort : public Exception { public: using Exception::Exception; };
class EIntError : public Exception { public: using Exception::Exception; };
class EOutOfResources : public Exception { public: using Exception::Exception; };
class EAssertionFailed : public Exception { public: using Exception::Exception; };

// Raises EAbort with the class library's text "Operation aborted".
[[noreturn]] void Abort();

// Trimming removes every character up to U+0020 (controls and blank).
String Trim(std::string_view s);
String TrimLeft(std::string_view s);
String TrimRight(std::string_view s);

// ASCII only.
String UpperCase(std::string_view s);
String LowerCase(std::string_view s);
int CompareText(std::string_view a, std::string_view b);
bool SameText(std::string_view a, std::string_view b);
int CompareStr(std::string_view a, std::string_view b);
bool SameStr(std::string_view a, std::string_view b);

// Unicode aware (Latin, Cyrillic incl. Ё/ё, Greek ...).
String AnsiUpperCase(std::string_view s);
String AnsiLowerCase(std::string_view s);
int AnsiCompareText(std::string_view a, std::string_view b);
bool AnsiSameText(std::string_view a, std::string_view b);
int AnsiCompareStr(std::string_view a, std::string_view b);

// Integers: leading blanks, optional sign, decimal digits or hexadecimal after "$", "0x" or "0X";
// nothing may follow the number. Failure: EConvertError "'<text>' is not a valid integer value".
int StrToInt(std::string_view s);
int StrToIntDef(std::string_view s, int def);
bool TryStrToInt(std::string_view s, int& value);
int64_t StrToInt64(std::string_view s);
int64_t StrToInt64Def(std::string_view s, int64_t def);
bool TryStrToInt64(std::string_view s, int64_t& value);
String IntToStr(int64_t value);
// Upper-case, at least `digits` digits; a negative value shows the two's complement of its own width.
String IntToHex(int32_t value, int digits);
String IntToHex(uint32_t value, int digits);
String IntToHex(int64_t value, int digits);
String IntToHex(uint64_t value, int digits);

// Floating point with the decimal separator of the settings (the global FormatSettings by default).
// Leading and trailing blanks allowed, exponent "E" allowed. Failure: "'<text>' is not a valid floating point value".
double StrToFloat(std::string_view s);
double StrToFloat(std::string_view s, const TFormatSettings& fs);
double StrToFloatDef(std::string_view s, double def);
bool TryStrToFloat(std::string_view s, double& value);
bool TryStrToFloat(std::string_view s, double& value, const TFormatSettings& fs);
// Shortest general form with up to 15 significant digits ("1.5", "0.1", "1E20").
String FloatToStr(double value);
String FloatToStr(double value, const TFormatSettings& fs);

String BoolToStr(bool value, bool useBoolStrs = false);   // "-1"/"0", or "True"/"False"

// UTF-16 code unit counts of UTF-8 text: the unit of every text length limit.
size_t Utf16Length(std::string_view utf8);
// The longest prefix of at most `units` UTF-16 code units; never cuts inside a code point.
String Utf16Left(std::string_view utf8, size_t units);
// Text of invalid UTF-8 with each bad byte replaced by U+FFFD.
String SanitizeUtf8(std::string_view bytes);

// Paths: "/" is the separator. ExtractFilePath keeps the trailing "/".
String ExtractFilePath(std::string_view path);
String ExtractFileDir(std::string_view path);
String ExtractFileName(std::string_view path);
String ExtractFileExt(std::string_view path);       // with the dot, "" if none
String ChangeFileExt(std::string_view path, std::string_view ext);
String IncludeTrailingPathDelimiter(std::string_view path);
bool FileExists(std::string_view path);             // a regular file (or link to one)
bool DirectoryExists(std::string_view path);
bool DeleteFile(std::string_view path);
// The running program's full path, from /proc/self/exe.
String ApplicationExeName();

// Reads a whole file as bytes; failure raises EInOutError with the OS reason. Saves: SaveFile.h.
std::string ReadFileBytes(const String& path);
