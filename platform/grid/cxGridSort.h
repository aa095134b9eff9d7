#pragma once
// The order in which a grid view lists records when sorted by one column: an index vector of record
// indexes ordered by keys computed once per record, so no comparison touches the data set.
#include <QString>
#include <cstddef>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/db/Variants.h"

// A text as the sort compares it: case-folded, with Ё as Е.
QString cxFoldText(std::string_view text);

enum TcxDataSortOrder { soNone, soAscending, soDescending };

// Record indexes 0..values.size()-1 ordered by `values` (one value per record). Null and unassigned
// come first, then numbers by value, then texts case-insensitively; equal keys keep the record order.
// Descending reverses the key order only, so equal keys still keep the record order.
std::vector<int> SortedRecordIndexes(const std::vector<Variant>& values, TcxDataSortOrder order);
// The same for `count` records whose values `valueOf` gives, each read once and not kept: no vector
// of every value is built.
std::vector<int> SortedRecordIndexes(size_t count, const std::function<Variant(size_t)>& valueOf, TcxDataSortOrder order);
