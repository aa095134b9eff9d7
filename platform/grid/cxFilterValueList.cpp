/*
 * Collects a column's distinct values and converts condition operands between typed text and
 * Variants. For a whole condition, the typed line is first split as the operator demands, then
 * each part is parsed by the field's data type, and the number of parts is checked last. In the
 * other direction the variant's own type picks the format, and the field only tells a plain date
 * from a date with time. No state is kept between calls, and the parsing functions write their
 * output argument only on success.
 */
#include "platform/grid/cxFilterValueList.h"

#include <QStringList>
#include <unordered_set>

#include "platform/grid/cxGridDataController.h"
#include "platform/grid/cxGridSort.h"
#include "platform/rtl/Currency.h"
#include "platform/rtl/DateUtils.h"

std::vector<TcxFilterValueItem> cxGetFilterValues(const TcxGridDataController& dc, int itemIndex)
{
    // One record of each distinct value, by its type and exact text, then sorted.
    std::vector<int> records;
    std::vector<Variant> values;
    std::unordered_set<String> seen;
    for (int r = 0; r < dc.RecordCount(); ++r) {
        if (r == dc.PendingRecordIndex()) continue;
        Variant v = dc.GetValue(r, itemIndex);
        if (v.IsClear() || (v.IsString() && v.AsString().empty())) continue;
        String key = v.AsString();
        // The last character keeps a text apart from a number or date that reads the same: the
        // text "12" gets the key "120", the number 12 gets "121".
        key.push_back(char('0' + (v.IsNumeric() || v.VarType() == varDate)));
        if (!seen.insert(std::move(key)).second) continue;
        records.push_back(r);
        values.push_back(std::move(v));
    }
    std::vector<TcxFilterValueItem> items;
    items.reserve(values.size());
    // The sort yields positions in `values`, not record numbers; `records` runs parallel to it, so
    // one k finds both the value and its record.
    for (int k : SortedRecordIndexes(values, soAscending))
        items.push_back({QString::fromStdString(dc.GetDisplayText(records[size_t(k)], itemIndex)), values[size_t(k)]});
    return items;
}

bool cxIsDateTimeField(const TField* field)
{
    if (!field) return false;
    const TFieldType t = field->DataType();
    return t == ftDate || t == ftTime || t == ftDateTime;
}

bool cxFilterValueFromText(const TField* field, bool textual, const String& text, Variant& value)
{
    if (text.empty()) {
        value = Null;
        return true;
    }
    // Text operators and conditions without a field keep the text untrimmed, since its blanks may
    // matter to the comparison.
    if (textual || !field) {
        value = Variant(text);
        return true;
    }
    const String t = Trim(text);
    switch (field->DataType()) {
    case ftSmallint: case ftInteger: case ftWord: case ftLargeint: case ftAutoInc: {
        int64_t n = 0;
        if (!TryStrToInt64(t, n)) return false;
        value = Variant(n);
        return true;
    }
    case ftCurrency: case ftBCD: {
        Currency c;
        if (!TryStrToCurr(t, c)) return false;
        value = Variant(c);
        return true;
    }
    case ftFloat: {
        double d = 0;
        if (!TryStrToFloat(t, d)) return false;
        value = Variant(d);
        return true;
    }
    case ftDate: case ftTime: case ftDateTime: {
        TDateTime d = 0;
        if (!TryStrToDateTime(t, d)) return false;
        value = Variant::FromDateTime(d);
        return true;
    }
    case ftBoolean: {
        const String l = LowerCase(t);
        // Case and outer blanks don't matter: " True " and "-1" give true, "0" gives false, and
        // "yes" is refused.
        if (l != "0" && l != "1" && l != "-1" && l != "true" && l != "false") return false;
        value = Variant(l != "0" && l != "false");
        return true;
    }
    default:
        value = Variant(text);
        return true;
    }
}

String cxFilterValueToText(const TField* field, const Variant& value)
{
    if (value.IsClear()) return String();
    if (value.VarType() == varCurrency) return CurrToStr(value.AsCurrency());
    if (value.VarType() == varDate) return field && field->DataType() == ftDate ? DateToStr(value.AsDateTime()) : DateTimeToStr(value.AsDateTime());
    if (value.VarType() == varDouble) return FloatToStr(value.AsDouble());
    return value.AsString();
}

// For a between, "1; 5" splits into "1" and "5", while "1;" gives "1" and a Null operand. An
// operator of one operand takes the text whole, including any ";", and one without operands
// ignores it.
bool cxFilterOperandsFromText(const TField* field, TcxFilterOperatorKind op, const String& text, std::vector<Variant>& values)
{
    std::vector<String> parts;
    if (cxFilterOperandCount(op) == 1) {
        parts.push_back(text);
    } else if (cxFilterOperandCount(op) != 0) {
        for (const QString& part : QString::fromStdString(text).split(u';')) parts.push_back(part.trimmed().toStdString());
    }
    // Parts are gathered in a local list, so a later part that fails leaves the caller's `values`
    // as they were.
    std::vector<Variant> read;
    for (const String& part : parts) {
        Variant v;
        if (!cxFilterValueFromText(field, cxFilterOperatorIsTextual(op), part, v)) return false;
        read.push_back(std::move(v));
    }
    if (!cxFilterOperandCountFits(op, read.size())) return false;
    values = std::move(read);
    return true;
}

String cxFilterOperandsToText(const TField* field, const std::vector<Variant>& values)
{
    String text;
    for (size_t i = 0; i < values.size(); ++i) text += (i ? "; " : "") + cxFilterValueToText(field, values[i]);
    return text;
}
