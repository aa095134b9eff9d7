/*
 * Turns a field definition text such as "INTCODE:$5,NAME:$84" into one column description per
 * item, in text order. ParseCsvFieldDef picks the separator, splits the text, then cuts each item
 * into name, kind character and size, while Kinds supplies the column flag and the bytes to
 * reserve. A running total of those bytes is held against textBufferSize. The first problem found
 * raises, so a caller gets either the whole list or an exception.
 */
#include "csv/CsvDataDefs.h"

#include <array>

#include "csv/CsvDataText.h"
#include "platform/rtl/Format.h"

namespace {

[[noreturn]] void RaiseTableError(const String& tableName, const String& message)
{
    throw ECsvDataSetError(Format("%0:s: %1:s", {tableName, message}));
}

struct KindInfo {
    char kind;
    TCsvColumnFlag flag;
    int32_t budget;  // 0: the size
    bool sized;
};

// '%', '&' and '!' share the flag jcsvNumeric, so only the kind character carried into the result
// tells '%' from '&'.
constexpr KindInfo Kinds[] = {
    {'$', jcsvString, 0, true},         {'~', jcsvStringUTF8, 0, true},    {'%', jcsvNumeric, 5, false},
    {'&', jcsvNumeric, 5, false},       {'!', jcsvNumeric, 1, false},      {'/', jcsvAsciiDate, 10, false},
    {'*', jcsvAsciiTime, 10, false},    {'@', jcsvAsciiDateTime, 20, false}, {'#', jcsvGMTDateTime, 10, false},
    {'-', jcsvTZDateTime, 10, false},
};

constexpr int32_t DefaultTextSize = 80;

// Decimal digits only, at most 80 characters; anything else gives the default size.
int32_t ReadSize(std::string_view text)
{
    if (text.empty() || text.size() > 80) return DefaultTextSize;
    int64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return DefaultTextSize;
        v = v * 10 + (c - '0');
        // Checked after every digit, so v is at most 0x7FFFFFFF before the next multiplication and
        // cannot overflow 64 bits. A larger number gives 80, not the largest size.
        if (v > 0x7FFFFFFF) return DefaultTextSize;
    }
    return static_cast<int32_t>(v);
}

}  // namespace

char CsvFieldDefItemSeparator(std::string_view text, char16_t separator)
{
    const char sep = static_cast<char>(separator & 0xFF);
    // With ';' given, "A:$5,B:$3" holds none and is split at ','.
    return sep == ',' || text.find(sep) != std::string_view::npos ? sep : ',';
}

std::vector<TCsvFieldDefItem> ParseCsvFieldDef(std::string_view text, char16_t separator, int32_t textBufferSize,
                                               const String& tableName)
{
    if (text.empty())
        RaiseTableError(tableName, "Field Definition Error. CsvFieldDef, FieldDefs, and file contents must match");
    const char itemSep = CsvFieldDefItemSeparator(text, separator);
    std::array<String, MAXCOLUMNS> items;
    const int count = SplitText(text, itemSep, 0, items, MAXCOLUMNS - 1);
    if (count < 0)
        throw ERangeError(Format("CsvData - Internal Limit of MAXCOLUMNS (%d) reached. CSV Data has too many columns",
                                 {MAXCOLUMNS}));

    std::vector<TCsvFieldDefItem> defs;
    int64_t total = 0;
    for (int i = 0; i < count; ++i) {
        const String item = StripBlanks(items[static_cast<size_t>(i)]);
        size_t cut = item.find(':');
        if (cut == String::npos) cut = item.find(';');
        String name = item.substr(0, cut);
        char kind = '$';
        std::string_view sizeText;
        if (cut != String::npos && cut + 1 < item.size()) {
            const auto next = static_cast<unsigned char>(item[cut + 1]);
            // Codes 65 to 125 take in the letters but none of the kind characters, so the rest is
            // read as the size of a '$' column: "NAME:abc" gets the default 80. Digits lie below
            // 65 and count as a kind, so "NAME:5" is refused while "NAME:$5" is accepted.
            if (next >= 65 && next <= 125) {
                sizeText = std::string_view(item).substr(cut + 1);
            } else {
                kind = static_cast<char>(next);
                sizeText = std::string_view(item).substr(cut + 2);
            }
        }
        const KindInfo* info = nullptr;
        for (const auto& k : Kinds)
            if (k.kind == kind) info = &k;
        if (!info)
            RaiseTableError(tableName, Format("Invalid field type character: %s",
                                              {CsvLeadingChars(std::string_view(item).substr(cut + 1), 1)}));
        if (name.empty()) RaiseTableError(tableName, "Unexpected error parsing CSV Field Definitions");

        const int32_t size = info->sized ? ReadSize(sizeText) : 0;
        const int32_t budget = info->sized ? size : info->budget;
        total += budget;
        if (total > textBufferSize)
            throw Exception("Too many fields, or too many long string fields in this record. "
                            "You must increase the internal record size of the CsvDataSet");
        defs.push_back({std::move(name), kind, size, info->flag, budget});
    }
    return defs;
}
