#pragma once
// The CSV data set's file stream and the text routines its parts share. No Qt.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "csv/CsvDataErrors.h"

// Mode bits of the stream's own, above the 16-bit file-mode word.
constexpr uint32_t csvModeRewrite = 0x10000;
constexpr uint32_t csvModeAppend = 0x20000;
// With the create flag: fail when the file exists (for private temporary files).
constexpr uint32_t csvModeExclusive = 0x40000;

// The file-mode word: access in the low bits, sharing in 0xF0, create in 0xFF00.
constexpr uint32_t csvFmOpenRead = 0x0000;
constexpr uint32_t csvFmOpenWrite = 0x0001;
constexpr uint32_t csvFmOpenReadWrite = 0x0002;
constexpr uint32_t csvFmShareDenyWrite = 0x0020;
constexpr uint32_t csvFmCreate = 0xFF00;

// The quoting rules of a row text, shared by the line reader, the row parse and SplitText: a double
// quote switches between outside and inside quotes (so a doubled quote inside quotes stays inside);
// inside quotes, with backslash escapes on, a backslash makes the next character literal.
class TCsvQuoteState {
public:
    explicit TCsvQuoteState(bool enquoteBackslash, char quote = '"') : FBackslash(enquoteBackslash), FQuote(quote) {}
    // Takes the next character; true when it stands outside quotes and is no quote or escape, so that
    // it may end a field or a line.
    bool Plain(char c)
    {
        if (FEscaped) {
            FEscaped = false;
            return false;
        }
        if (FInQuotes && FBackslash && c == '\\') {
            FEscaped = true;
            return false;
        }
        if (FQuote != 0 && c == FQuote) {
            FInQuotes = !FInQuotes;
            return false;
        }
        return !FInQuotes;
    }
    bool InQuotes() const { return FInQuotes; }
    // The next character is taken as it is, whatever it is.
    bool Escaped() const { return FEscaped; }

private:
    bool FBackslash;
    char FQuote;
    bool FInQuotes = false;
    bool FEscaped = false;
};

// Reads a file line by line (a line end inside double quotes belongs to the line) or writes it
// line by line; bytes only, no decoding. One stream either reads or writes.
class TCsvStream {
public:
    static constexpr int32_t BufferSize = 8192;

    // Opens (or, with the create flag, creates with mode 0666 before the umask) the file.
    // Raises EInOutError when that fails.
    TCsvStream(const String& fileName, uint32_t mode, uint32_t rights = 0);
    ~TCsvStream();
    TCsvStream(const TCsvStream&) = delete;
    TCsvStream& operator=(const TCsvStream&) = delete;

    const String& Filename() const { return FFilename; }
    // The open file descriptor.
    int Stream() const { return FStream; }

    // The next line without its line end. A file that ends inside double quotes is refused with
    // ECsvDataSetError naming the file and the line where the quote opened; so is a NUL byte, naming
    // its line.
    std::string ReadLine();
    // As ReadLine, into `line`, whose buffer is reused from line to line.
    void ReadLine(std::string& line);
    // Backslash escapes inside quotes, as the data set's `EnquoteBackslash` says (off by default).
    void SetEnquoteBackslash(bool v) { FEnquoteBackslash = v; }
    bool Eof() const;
    int64_t Size() const;

    void Append();
    // Back to the start of the file for reading.
    void Rewind();
    void Rewrite();
    // Unbuffered; a short or failed write raises EInOutError.
    void Write(std::string_view bytes);
    void WriteChar(char c);
    void WriteCrLf();
    void WriteLine(std::string_view bytes);
    // Forces the written bytes to the disk; raises EInOutError when that fails.
    void Sync();

private:
    void Refill();

    int FStream = -1;
    String FFilename;
    std::unique_ptr<uint8_t[]> FStreamBuffer;
    int32_t FStreamIndex = 0;
    int32_t FStreamSize = 0;
    bool FLastReadFlag = false;
    int64_t FPhysicalLine = 1;  // 1-based line of the file that the next byte belongs to
    bool FEnquoteBackslash = false;
};

// A blank is the space or the tab throughout.
String StripBlanks(std::string_view text);
// As StripBlanks for texts of at most 1024 characters; a longer text is returned unchanged.
String StripBlanksShort(std::string_view text);
void StripBlanksBufW(char16_t* buffer);
void StripBlanksBufA(char* buffer);
String StripLineEnd(std::string_view text);
std::string StripLineEndA(std::string_view bytes);

// Splits at each separator outside quotes (quote NUL switches quoting off; the rules of TCsvQuoteState)
// into values[0..highIndex]; returns the number of values, or -1 when there would be more than highIndex + 1.
int SplitText(std::string_view text, char separator, char quote, std::span<String> values, int highIndex,
              bool enquoteBackslash = false);

// The first `count` characters (UTF-16 units) of a UTF-8 text, never splitting a character.
String CsvLeadingChars(std::string_view text, int count);

// Bytes before the first NUL among the first n; n when there is none.
int32_t BoundedLength(const char* bytes, int32_t n);

// The filtering float parse of the goods file format. False when the text does not parse.
bool FilteredTextToFloat(std::string_view text, char16_t decimalSeparator, double& value);
// Raises ECsvConvertError "'%s' is not a valid floating point value" when the text does not parse.
double ParseFloatText(std::string_view text, char16_t decimalSeparator);
double ParseFloatTextDef(std::string_view text, char16_t decimalSeparator, double def);

// The general form with 15 significant digits: no thousands separators, trailing zeros dropped,
// exponent form (1E15, 1.5E-6) for more than 15 integer digits or a magnitude below 0.00001.
String FloatToGeneralText(double value, char16_t decimalSeparator);

// The quoted form of a value: quotes doubled, and by the flags CR LF as \r \n and backslashes doubled.
String CsvQuote(std::string_view value, bool backslashCrLf, bool enquoteBackslash);
// The inside of a quoted text with its escapes resolved; fewer than two characters give the empty text.
String CsvUnquote(std::string_view text, bool enquoteBackslash);
