#pragma once
// The filter builder's files: a filter tree as plain text and back. No Qt widgets.
//
// A filter file is UTF-8 text, one record a line ("\n", or "\r\n"), its fields separated by one blank:
//   kestrel-filter 1                          the first line: the format and its version
//   group <op> <count>                        a group: and | or | notand | notor, and how many members follow
//   condition <len>:<field> <operator> <count> a condition on the column bound to <field>, and its operands
//   value <type> <len>:<text>                 an operand: null | int | float | currency | date | bool | text
// The root group comes first; each group's members follow it, depth first. <len> counts the bytes after
// the colon (they may hold blanks, never a line break for a number). Numbers are decimal with "." as the
// point: currency in 1/10000, a date as days since 30.12.1899 with the time as fraction, bool as 0 or 1.
// Operators are named as in `cxFilterOperatorName`. Nothing may follow the last member but line breaks.
#include <functional>
#include <string_view>

#include "platform/grid/cxFilter.h"

// The operator's name in a filter file ("equal", "notbetween", "today", ...).
const char* cxFilterOperatorName(TcxFilterOperatorKind kind);

// The filter as a file's text; fieldNameOf gives the field of a column (item index).
String cxFilterToText(const TcxDataFilterCriteria& filter, const std::function<String(int itemIndex)>& fieldNameOf);

// Reads a filter file's text into `target` (reporting the change); itemOfField gives the column bound
// to a field, or -1. False, with `target` untouched, when the text is no filter file, a length or
// count is out of bounds, an operand is no value of its type, an operator has the wrong number of
// operands, or a field has no column.
bool cxFilterFromText(std::string_view text, const std::function<int(const String& fieldName)>& itemOfField,
                      TcxDataFilterCriteria& target);
