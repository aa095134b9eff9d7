// Key columns: finding a row by its key, comparing rows, and sorting the row list in memory.
#include <algorithm>
#include <bit>

#include "csv/CsvData.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Utf8.h"

namespace {

// The partition sort of the row list over positions L to R of `order`; the pivot is a row (a copy
// of its entry), not a position. It recurses into the smaller part and loops over the larger, so the stack stays shallow
// (the parts are independent: the order comes out the same either way).
template <class Entry, class Compare>
void QuickSortRows(std::vector<Entry>& order, int32_t l, int32_t r, const Compare& compare)
{
    while (l < r) {
        int32_t i = l, j = r;
        const Entry pivot = order[static_cast<size_t>(l + (r - l) / 2)];
        do {
            while (compare(order[static_cast<size_t>(i)], pivot) < 0) ++i;
            while (compare(order[static_cast<size_t>(j)], pivot) > 0) --j;
            if (i <= j) {
                if (i != j) std::swap(order[static_cast<size_t>(i)], order[static_cast<size_t>(j)]);
                ++i;
                --j;
            }
        } while (i <= j);
        if (j - l < r - i) {
            if (l < j) QuickSortRows(order, l, j, compare);
            l = i;
        } else {
            if (i < r) QuickSortRows(order, i, r, compare);
            r = j;
        }
    }
}

}  // namespace

int TCustomCsvDataSet::InternalCompare(const std::vector<PCsvColumn>& columns, int32_t columnCount, TCsvRow* left,
                                       TCsvRow* right, const std::vector<bool>& ascending)
{
    if (columnCount < 0 || static_cast<size_t>(columnCount) > ascending.size() ||
        static_cast<size_t>(columnCount) > columns.size())
        throw EAssertionFailed("InternalCompare: more columns than ascending flags (CsvData)");
    if (!left || !right) RaiseTableError("InternalCompare. Nil value detected");
    for (int32_t i = 0; i < columnCount; ++i) {
        PCsvColumn column = columns[static_cast<size_t>(i)];
        if (!column) RaiseTableError("InternalCompare. Nil value detected");
        const int r = CompareKeyColumn(column, left, right);
        if (r != 0) return ascending[static_cast<size_t>(i)] ? r : -r;
    }
    return 0;
}

int32_t TCustomCsvDataSet::FindRowByKey(TCsvRow* row, int32_t from, bool visibleOnly)
{
    const auto keys = static_cast<int32_t>(FCsvKeyFields.size());
    for (int32_t i = std::max(from, 0); i < FData->Count(); ++i) {
        TCsvRow* candidate = (*FData)[i];
        if (visibleOnly && candidate->Filtered) continue;
        if (InternalCompare(FCsvKeyFields, keys, row, candidate, FAscending) == 0) return i;
    }
    return -1;
}

bool TCustomCsvDataSet::FindByCsvKey(const String& keyValues)
{
    String separator;
    kx::utf8::Append(separator, Separator());
    // The values are cut as a row is, with the row's limits: a list longer than a row holds is refused.
    TCsvRowPtr values = FData->AllocRecordBuffer();
    StringToCsvRow(keyValues + separator, Separator(), values.get(), false, false);
    if (Active()) CheckBrowseMode();
    TCsvRowPtr key = FData->AllocRecordBuffer();
    MakeEmptyRow(key.get());
    for (size_t i = 0; i < FCsvKeyFields.size(); ++i)
        SetCsvRowItem(key.get(), FCsvKeyFields[i]->FPhysical, CsvRowItemView(values.get(), static_cast<int32_t>(i)));
    // The cursor never stops on a row a filter hides.
    const int32_t found = FindRowByKey(key.get(), 0, true);
    if (found < 0) return false;
    FRecordPos = found;
    if (Active()) Resync(0);
    return true;
}

void TCustomCsvDataSet::Sort(const String& fieldNames, bool ascending)
{
    const auto commaList = [this] { RaiseTableError("Sort failed. You must give a comma separated list of field names"); };
    if (fieldNames.empty()) commaList();
    std::vector<String> names(static_cast<size_t>(std::max(FCsvColumns->Count(), 1)));
    const int count = SplitText(fieldNames, static_cast<char>(Separator() & 0xFF), 0, names, static_cast<int>(names.size()) - 1);
    if (count < 0) throw ERangeError("Range check error");
    if (count == 0) commaList();
    std::vector<PCsvColumn> columns;
    std::vector<bool> directions;
    for (int i = 0; i < count; ++i) {
        String name = names[static_cast<size_t>(i)];
        if (name.empty()) RaiseTableError("Sort failed. Unable to parse field names. ");
        const bool invert = name.front() == '!';
        if (invert) name.erase(0, 1);
        PCsvColumn column = FCsvColumns->FindByName(name);
        if (!column) RaiseTableError(Format("Sort failed. Invalid field name in list: %s", {name}));
        columns.push_back(column);
        directions.push_back(ascending != invert);
    }
    directions.push_back(true);
    if (Active()) CheckBrowseMode();  // a pending edit goes to its own row before the rows move
    SortRowList(columns, directions);
    FFileDirty = true;
    if (Active()) First();
}

void TCustomCsvDataSet::SortRowList(const std::vector<PCsvColumn>& columns, const std::vector<bool>& ascending)
{
    const int32_t rows = FData->Count();
    if (rows <= 1) return;
    // Each row's key values are read once and their texts copied side by side. The entries that the
    // sort moves hold the first two keys as 64-bit words: a number's bits, or the first eight bytes of
    // a text after the bytes that every row's text of that column begins with, packed so that the words
    // compare as the bytes do. Only rows whose words tie visit the texts, so the comparisons stay in
    // the cache; the outcome of every comparison is that of InternalCompare.
    constexpr size_t Inline = 2;
    struct Entry {
        uint64_t word[Inline];
        int32_t row;
    };
    const size_t width = columns.size();
    const bool caseInsensitive = FCaseInsensitive;
    std::vector<char> numeric, up;
    for (PCsvColumn column : columns) numeric.push_back(column->FFlag == jcsvNumeric);
    for (size_t c = 0; c < width; ++c) up.push_back(ascending[c]);
    std::vector<TCsvKeyValue> keys(static_cast<size_t>(rows) * width);
    std::vector<size_t> textStarts(keys.size() + 1);
    std::string texts;
    for (int32_t i = 0; i < rows; ++i) {
        FData->Prefetch(i + 16);
        for (size_t c = 0; c < width; ++c) {
            const size_t k = static_cast<size_t>(i) * width + c;
            keys[k] = CsvKeyValue((*FData)[i], *columns[c], DecimalSeparator());
            textStarts[k] = texts.size();
            if (!numeric[c]) texts.append(keys[k].Text);
        }
    }
    textStarts.back() = texts.size();
    for (size_t k = 0; k < keys.size(); ++k)
        keys[k].Text = std::string_view(texts).substr(textStarts[k], textStarts[k + 1] - textStarts[k]);

    // What a text column's texts all begin with decides no comparison; the words start after it.
    std::vector<char> wordDecides(width, 0);
    for (size_t c = 0; c < width; ++c) {
        if (numeric[c]) continue;
        const std::string_view first = keys[c].Text;
        size_t common = first.size();
        for (int32_t i = 1; i < rows && common > 0; ++i) {
            const std::string_view text = keys[static_cast<size_t>(i) * width + c].Text;
            const size_t n = std::min(common, text.size());
            common = static_cast<size_t>(std::mismatch(first.begin(), first.begin() + static_cast<std::ptrdiff_t>(n),
                                                       text.begin()).first - first.begin());
        }
        bool decides = true;   // every rest fits its word and holds no NUL: equal words, equal texts
        for (int32_t i = 0; i < rows; ++i) {
            std::string_view& text = keys[static_cast<size_t>(i) * width + c].Text;
            text.remove_prefix(common);
            decides = decides && text.size() <= 8 && text.find('\0') == std::string_view::npos;
        }
        wordDecides[c] = decides;
    }
    const auto word = [caseInsensitive](const TCsvKeyValue& key, bool isNumber) {
        if (isNumber) return std::bit_cast<uint64_t>(key.Number);
        uint64_t w = 0;
        for (size_t b = 0; b < 8; ++b) {
            auto ch = b < key.Text.size() ? static_cast<unsigned char>(key.Text[b]) : 0u;
            if (caseInsensitive && ch >= 'a' && ch <= 'z') ch -= 32;
            w = (w << 8) | ch;
        }
        return w;
    };
    std::vector<Entry> entries(static_cast<size_t>(rows));
    for (int32_t i = 0; i < rows; ++i) {
        Entry& e = entries[static_cast<size_t>(i)];
        e.row = i;
        for (size_t c = 0; c < Inline; ++c)
            e.word[c] = c < width ? word(keys[static_cast<size_t>(i) * width + c], numeric[c]) : 0;
    }
    const auto compare = [&](const Entry& a, const Entry& b) {
        if (a.row == b.row) return 0;   // the pivot against itself
        for (size_t c = 0; c < width; ++c) {
            int r;
            if (c < Inline && numeric[c]) {
                const double d = std::bit_cast<double>(a.word[c]) - std::bit_cast<double>(b.word[c]);
                r = d < -0.02 ? -1 : d > 0.02 ? 1 : 0;
            } else if (c < Inline && (a.word[c] != b.word[c] || wordDecides[c])) {
                r = a.word[c] < b.word[c] ? -1 : a.word[c] > b.word[c] ? 1 : 0;
            } else {
                r = CompareCsvKeyValues(keys[static_cast<size_t>(a.row) * width + c],
                                        keys[static_cast<size_t>(b.row) * width + c], numeric[c], caseInsensitive);
            }
            if (r != 0) return up[c] ? r : -r;
        }
        return 0;
    };
    QuickSortRows(entries, 0, rows - 1, compare);
    std::vector<int32_t> order(static_cast<size_t>(rows));
    for (int32_t i = 0; i < rows; ++i) order[static_cast<size_t>(i)] = entries[static_cast<size_t>(i)].row;
    FData->Reorder(order);
}
