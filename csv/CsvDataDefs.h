#pragma once
// The reading of the field definition text ("INTCODE:$5,NAME:$84,...") into column descriptions.
#include <cstdint>
#include <vector>

#include "csv/CsvDataRows.h"

struct TCsvFieldDefItem {
    String Name;
    char Kind;             // the kind character: $ ~ % & ! / * @ # -
    int32_t Size;          // passed to the field definition: the text size, else 0
    TCsvColumnFlag Flag;
    int32_t Budget;        // row-text bytes the column reserves
};

// The character between the items of a definition text: `separator` when it is "," or occurs in the
// text, else ",".
char CsvFieldDefItemSeparator(std::string_view text, char16_t separator);
// Items are separated as CsvFieldDefItemSeparator says.
// Raises the data set's messages, prefixed with `tableName` where the data set prefixes them.
std::vector<TCsvFieldDefItem> ParseCsvFieldDef(std::string_view text, char16_t separator, int32_t textBufferSize,
                                               const String& tableName);
