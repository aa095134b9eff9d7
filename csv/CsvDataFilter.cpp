// Filtering on the rows' stored text, the typed reading of one column of one row, and the record
// search behind Locate and Lookup.
#include <array>
#include <cmath>

#include "csv/CsvData.h"
#include "platform/rtl/Format.h"

namespace {

constexpr size_t npos = std::string_view::npos;
// Alternatives and key lists hold at most this many parts.
constexpr int MaxParts = 21;

// Bytes of the UTF-8 character that begins at `i`: "?" stands for one character, not one byte.
size_t CharLength(std::string_view s, size_t i)
{
    const auto c = static_cast<unsigned char>(s[i]);
    const size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    // A sequence cut off at the end of the text counts only the bytes that are there, so the index
    // of the caller never passes the end.
    return std::min(n, s.size() - i);
}

// "?" one character, "%" any run (also none); the whole value must match.
bool MatchWildcards(std::string_view value, std::string_view pattern)
{
    size_t v = 0, p = 0;
    // Only the last "%" is ever retried, each time taking one more character. For "abcbd" and
    // "a%bd", the "b" at index 1 matches but "c" is not "d", so the run grows to "b", then to
    // "bc", after which "bd" fits the rest.
    size_t starPattern = npos, starValue = 0;  // where the last "%" resumes on a mismatch
    while (v < value.size()) {
        // Tested before the literal comparison, so a "%" in the pattern stays a wildcard even
        // where the value holds a "%" too.
        if (p < pattern.size() && pattern[p] == '%') {
            starPattern = ++p;
            starValue = v;
        } else if (p < pattern.size() && pattern[p] == '?') {
            v += CharLength(value, v);
            ++p;
        } else if (p < pattern.size() && pattern[p] == value[v]) {
            ++v;
            ++p;
        } else if (starPattern != npos) {
            starValue += CharLength(value, starValue);
            v = starValue;
            p = starPattern;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '%') ++p;
    return p == pattern.size();
}

String UnquotedIfQuoted(TCustomCsvDataSet& ds, std::string_view text)
{
    return !text.empty() && text.front() == '"' ? ds.UnquoteValue(String(text)) : String(text);
}

// Tries typed equality first; the options loosen the match for text values only, so a number 12 is
// not found by a partial key "1". With both options "Smithson" matches the key "smith", because
// "SMITHSON" starts with "SMITH". An empty key text with loPartialKey matches every text value.
bool LocateKeyMatches(const Variant& value, const Variant& key, TLocateOptions options)
{
    try {
        if (value == key) return true;
    } catch (const EVariantError&) {
        // A text that is no number never equals a number.
    }
    if (options.Empty() || !value.IsString()) return false;
    String s1 = value.AsString(), s2;
    try {
        s2 = key.AsString();
    } catch (const EVariantError&) {
        return false;
    }
    const bool caseBlind = options.Contains(loCaseInsensitive);
    if (caseBlind ? SameText(s1, s2) : s1 == s2) return true;
    if (!options.Contains(loPartialKey)) return false;
    if (caseBlind) {
        s1 = UpperCase(s1);
        s2 = UpperCase(s2);
    }
    return s1.starts_with(s2);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Pattern matching

namespace {

// Any run of "%" counts as one.
String CollapsePercents(std::string_view pattern)
{
    String p;
    p.reserve(pattern.size());
    for (char c : pattern)
        if (c != '%' || p.empty() || p.back() != '%') p.push_back(c);
    return p;
}

// MatchPattern of a pattern whose runs of "%" are collapsed already; `onlyPercents`: it was a run of
// two or more "%" alone, which an empty value does not match.
bool MatchCollapsed(std::string_view value, std::string_view pattern, bool onlyPercents)
{
    if (pattern.empty()) return true;
    // Decided before the alternatives are split, so an empty value does not match "A|%" although
    // one of its parts is "%".
    if (value.empty()) return pattern == "%" && !onlyPercents;
    // "&" is split first and so binds more loosely than "|": "A%|B%&%C" means (A% or B%) and %C.
    // The parts come back through MatchPattern, and the recursion ends because each split uses up
    // its separator.
    if (pattern.find('&') != npos) return MatchAlternatives(value, pattern, '&');
    if (pattern.find('|') != npos) return MatchAlternatives(value, pattern, '|');
    return MatchWildcards(value, pattern);
}

}  // namespace

bool MatchPattern(std::string_view value, std::string_view pattern)
{
    // An empty value matches only the pattern that is exactly "%", not "%%".
    return MatchCollapsed(value, CollapsePercents(pattern), pattern.size() > 1 && pattern.find_first_not_of('%') == npos);
}

bool MatchAlternatives(std::string_view value, std::string_view pattern, char separator)
{
    std::array<String, MaxParts> parts;
    const int count = SplitText(pattern, separator, 0, parts, MaxParts - 1);
    if (count < 0) return false;
    const bool all = separator == '&';
    for (int i = 0; i < count; ++i) {
        const bool match = MatchPattern(value, parts[static_cast<size_t>(i)]);
        if (all && !match) return false;
        if (!all && match) return true;
    }
    // Reached when no "&" part failed, or when no "|" part matched.
    return all;
}

bool CompareNum(TCsvFilterNumCompare compareOperator, double fieldValue, double numValue)
{
    // Truncation toward zero, as the cut to a 64-bit integer gives, without its overflow.
    switch (compareOperator) {
    // The two integer comparisons drop the fractions, the other two keep them: 3.9 against 3.1 is
    // both jfIntEqual and jfGreaterThan.
    case jfIntEqual: return std::trunc(fieldValue) == std::trunc(numValue);
    case jfIntNotEqual: return std::trunc(fieldValue) != std::trunc(numValue);
    case jfLessThan: return fieldValue < numValue;
    case jfGreaterThan: return fieldValue > numValue;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// Filters

void TCustomCsvDataSet::FilterRows(const String& fieldName, const std::function<bool(std::string_view text)>& keep)
{
    PCsvColumn column = FCsvColumns->FindByName(fieldName);
    // An unknown field name leaves the row marks, FIsFiltered and the cursor as they were.
    if (!column) return;
    for (int32_t i = 0; i < FData->Count(); ++i) {
        FData->Prefetch(i + 16);
        TCsvRow* row = (*FData)[i];
        // Rows hidden earlier stay hidden and are not tested again, so successive filters add up
        // as "and". Call ClearPreviousFilter first to start afresh.
        if (row->Filtered) continue;
        if (!keep(CsvRowItemView(row, column->FPhysical))) FData->SetRowFiltered(i, true);
    }
    FilterApplied();
}

// First moves the cursor because the row it stood on may just have been hidden.
void TCustomCsvDataSet::FilterApplied()
{
    FIsFiltered = true;
    if (Active()) First();
}

void TCustomCsvDataSet::SetFilter(const String& fieldName, const String& pattern)
{
    const String upper = CollapsePercents(UpperCase(pattern));
    // Taken from the pattern as given, since collapsing turns "%%" into "%" and loses the
    // difference that matters for empty values.
    const bool percents = pattern.size() > 1 && pattern.find_first_not_of('%') == npos;
    String unquoted, value;
    FilterRows(fieldName, [&](std::string_view text) {
        if (!text.empty() && text.front() == '"') {
            unquoted = UnquoteValue(String(text));
            text = unquoted;
        }
        // Here an empty pattern keeps only the empty values, whereas MatchCollapsed would let it
        // match everything.
        if (upper.empty()) return text.empty();
        value.assign(text);
        for (char& c : value)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return MatchCollapsed(value, upper, percents);
    });
}

void TCustomCsvDataSet::SetFilterNum(const String& fieldName, TCsvFilterNumCompare compareOperator, double numValue)
{
    FilterRows(fieldName, [&](std::string_view text) {
        double value;
        try {
            value = ParseFloatText(UnquotedIfQuoted(*this, text), DecimalSeparator());
        } catch (const EConvertError&) {
            // Text that is no number is hidden whatever the operator, jfIntNotEqual included.
            return false;
        }
        return CompareNum(compareOperator, value, numValue);
    });
}

void TCustomCsvDataSet::SetFilterOnNull(const String& fieldName, bool nullFlag)
{
    // Looks at the stored text without unquoting it, so a field holding just a pair of quotes
    // counts as not null.
    FilterRows(fieldName, [&](std::string_view text) { return text.empty() == nullFlag; });
}

// Unlike the filters built on FilterRows, this one sets the mark of each row afresh: the callback
// is also asked about hidden rows and can bring them back. It receives the row index, not the row.
void TCustomCsvDataSet::CustomFilter(const TCustomCsvDataSetFilterFunction& filterCallback)
{
    if (!filterCallback) throw EAssertionFailed("CustomFilter: FilterCallback is not assigned (CsvData)");
    for (int32_t i = 0; i < FData->Count(); ++i) FData->SetRowFiltered(i, !filterCallback(i));
    FilterApplied();
}

// Leaves the cursor alone, so it can precede a new filter without an extra move; ClearFilter is
// the one that also repositions.
void TCustomCsvDataSet::ClearPreviousFilter()
{
    for (int32_t i = 0; i < FData->Count(); ++i) FData->SetRowFiltered(i, false);
    FIsFiltered = false;
}

void TCustomCsvDataSet::ClearFilter()
{
    // Taken before the marks change, so that the cursor can return to the same record among the
    // rows that reappear.
    const TBookmark current = GetBookmark();
    ClearPreviousFilter();
    if (!Active()) return;
    if (!current.empty() && BookmarkValid(current)) GotoBookmark(current);
    else First();
}

// Moves FRecordPos on from a hidden row to the next visible one in the given direction, and passes
// the caller's result through when it finds one. With five rows of which 3 and 4 are hidden, going
// forward from 3 runs off the end and gives -2 with grEOF; going backward past row 0 gives -1 with
// grBOF.
TGetResult TCustomCsvDataSet::SkipHiddenRows(TGetResult result, bool forward)
{
    // Negative positions are the markers for before the first and after the last row, not indexes
    // into FData.
    if (FRecordPos < 0) return result;
    const int32_t count = FData->Count();
    while (FRecordPos < count && (*FData)[FRecordPos]->Filtered) {
        if (forward) {
            if (++FRecordPos >= count) {
                FRecordPos = -2;
                return grEOF;
            }
        } else if (--FRecordPos < 0) {
            FRecordPos = -1;
            return grBOF;
        }
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// Typed reading of one column of one row

void TCustomCsvDataSet::ReadRowValue(PCsvColumn column, TField* field, Variant& value, int32_t rowIndex)
{
    if (!FCsvColumns) throw EAssertionFailed("ReadRowValue: no column list (CsvData)");
    if (!column) RaiseTableError(Format("Unable to locate CSV file information for field %s", {field->FieldName()}));
    // The column's place in the row may be unknown until the header row is parsed, so that is done
    // on demand. The next line checks again, because the header need not settle it.
    if (column->FPhysical < 0 && FPendingCsvHeaderParse) ProcessCsvHeaderRow();
    if (column->FPhysical < 0) RaiseTableError(Format("Physical location of CSV field %s unknown", {field->FieldName()}));
    String text(CsvRowItemView(FData->GetRowPtr(rowIndex), column->FPhysical));
    const TFieldType type = field->DataType();
    if ((type == ftString || type == ftFloat) && text.size() >= 2 && text.front() == '"' && text.back() == '"')
        text = UnquoteValue(text);
    // Callers reuse one Variant for many rows; without this reset, a branch that assigns nothing,
    // such as an unreadable date, would hand back the value of the row before.
    value = Variant();
    try {
        switch (type) {
        case ftString: value = text; break;
        case ftInteger: value = StrToInt(text); break;
        case ftBoolean: {
            int v = 0;
            // Text that is no integer reads as false rather than as no value: "2" gives true,
            // "true" gives false.
            value = TryStrToInt(text, v) && v != 0;
            break;
        }
        case ftFloat: value = ParseFloatText(text, DecimalSeparator()); break;
        case ftDateTime: {
            TDateTime v = 0;
            if (!text.empty() && DateTimeFromText(column, text, v)) value = Variant::FromDateTime(v);
            break;
        }
        case ftDate:
            if (column->FFlag == jcsvAsciiDate) {
                const TDateTime v = AsciiDateToDateTime(text);
                if (v > 1.0) value = Variant::FromDateTime(v);
            }
            break;
        case ftTime:
            if (column->FFlag == jcsvAsciiTime) {
                const TDateTime v = AsciiTimeToDateTime(text);
                // Zero is midnight and a valid time, so only negative results are turned down.
                if (v >= 0) value = Variant::FromDateTime(v);
            }
            break;
        default: break;
        }
    } catch (const Exception&) {
        // Covers the conversions only. A missing column or an unknown position raises before the
        // try block and does reach the caller.
        value = Variant();  // bad field contents read as no value
    }
}

// Returns one more than the largest value among the visible rows, or -1 when no number can be
// given. Values 3, empty and 7 give 8, since an empty value counts as 0.
int32_t TCustomCsvDataSet::GetAutoincrement(const String& fieldName)
{
    TField* field = FieldByName(fieldName);
    if (field->DataType() != ftInteger) return -1;
    PCsvColumn column = FCsvColumns->FindByFieldNo(field->FieldNo());
    int64_t largest = -1;
    Variant value;
    for (int32_t i = 0; i < FData->Count(); ++i) {
        if ((*FData)[i]->Filtered) continue;
        ReadRowValue(column, field, value, i);
        int64_t v;
        try {
            v = value.IsEmpty() ? 0 : value.AsInteger();
        } catch (const EVariantError&) {
            return -1;
        }
        largest = std::max(largest, v);
    }
    // Still -1 when there are no visible rows or all their values are negative; numbering then
    // starts at 0.
    if (largest < 0) return 0;
    // The next number of the largest 32-bit value does not exist.
    if (largest >= INT32_MAX) return -1;
    return static_cast<int32_t>(largest + 1);
}

// ---------------------------------------------------------------------------------------------
// Record search

int32_t TCustomCsvDataSet::FindLocateRow(const String& keyFields, const Variant& keyValues, TLocateOptions options)
{
    if (!Active()) return -1;
    std::array<String, MaxParts> names;
    const char separator = keyFields.find(',') != String::npos ? ',' : ';';
    const int count = SplitText(keyFields, separator, 0, names, MaxParts - 1);
    // A single value counts as one key, and an array must hold exactly one value per field name:
    // "ID;NAME" needs two. A mismatch gives -1, the same answer as a row that is not found.
    const int64_t keyCount = keyValues.IsArray() ? int64_t{keyValues.HighBound()} - keyValues.LowBound() + 1 : 1;
    if (count <= 0 || keyCount != count || names[0].empty()) return -1;

    std::vector<TField*> fields;
    std::vector<PCsvColumn> columns;
    // Fields and columns are looked up once, before the scan, so their position in these lists
    // pairs each with its key value.
    for (int i = 0; i < count; ++i) {
        TField* field = FieldByName(names[static_cast<size_t>(i)]);
        fields.push_back(field);
        columns.push_back(FCsvColumns->FindByFieldNo(field->FieldNo()));
    }
    Variant value;
    for (int32_t row = 0; row < FData->Count(); ++row) {
        // Hidden rows are never found. The scan starts at row 0 whatever the cursor position, and
        // the first match wins.
        if ((*FData)[row]->Filtered) continue;
        bool match = true;
        for (int i = 0; i < count && match; ++i) {
            ReadRowValue(columns[static_cast<size_t>(i)], fields[static_cast<size_t>(i)], value, row);
            const Variant& key = keyValues.IsArray() ? keyValues[keyValues.LowBound() + i] : keyValues;
            match = LocateKeyMatches(value, key, options);
        }
        if (match) return row;
    }
    return -1;
}

// Moves the cursor without scroll events or a refresh of the record buffers; Locate adds both.
// When nothing matches, the cursor stays put.
bool TCustomCsvDataSet::LocateRow(const String& keyFields, const Variant& keyValues, TLocateOptions options)
{
    const int32_t row = FindLocateRow(keyFields, keyValues, options);
    if (row < 0) return false;
    SetRecNo(row);
    return true;
}

bool TCustomCsvDataSet::Locate(const String& keyFields, const Variant& keyValues, TLocateOptions options)
{
    if (Active()) CheckBrowseMode();  // pending edits are posted before the cursor moves
    DoBeforeScroll();
    // By now DoBeforeScroll has run, so a failed search has a before-scroll event but no
    // after-scroll one.
    if (!LocateRow(keyFields, keyValues, options)) return false;
    Resync(rmExact | rmCenter);
    DoAfterScroll();
    return true;
}

// Searches with no options, so only typed equality counts. One result field gives its bare value,
// several give an array from index 0 in the order of the list, and no matching row gives Null.
Variant TCustomCsvDataSet::Lookup(const String& keyFields, const Variant& keyValues, const String& resultFields)
{
    Variant result = Variant::Null();
    if (Active()) CheckBrowseMode();
    const int32_t row = FindLocateRow(keyFields, keyValues, TLocateOptions{});
    if (row < 0) return result;
    // Resolved before the cursor moves, so an error over a field name leaves the position
    // untouched.
    const std::vector<TField*> fields = GetFieldList(resultFields);
    // The fields read the current record: stand on the row for the reading, then go back.
    const TBookmark current = GetBookmark();
    // Goes back in its destructor, so the old position is also restored when reading a field
    // raises. It refers to current, which must therefore be declared before it and outlive it.
    struct Back {
        TCustomCsvDataSet& ds;
        const TBookmark& mark;
        ~Back()
        {
            if (mark.empty()) return;
            try {
                ds.InternalGotoBookmark(mark);
                ds.Resync(0);
            } catch (...) {
                // Going back to a record that was just read cannot fail; nothing may leave a destructor.
            }
        }
    } back{*this, current};
    SetRecNo(row);
    if (fields.size() == 1) {
        result = fields[0]->Value();
    } else if (!fields.empty()) {
        result = VarArrayCreate(0, static_cast<int>(fields.size()) - 1);
        for (size_t i = 0; i < fields.size(); ++i) result[static_cast<int>(i)] = fields[i]->Value();
    }
    return result;
}
