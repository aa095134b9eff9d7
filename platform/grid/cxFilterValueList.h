#pragma once
// What the filter drop-down of a column offers, and how a typed operand becomes a value of the
// column's field; shared by the drop-down, the custom filter dialog and the filter builder. No widgets.
#include <QString>
#include <vector>

#include "platform/db/DB.h"
#include "platform/grid/cxFilter.h"

class TcxGridDataController;

struct TcxFilterValueItem {
    QString text;    // as the column shows it
    Variant value;
};

// The distinct non-blank values of the column over every record, in the sort's order.
std::vector<TcxFilterValueItem> cxGetFilterValues(const TcxGridDataController& dc, int itemIndex);

// Date, time and date-time fields get the date-range items.
bool cxIsDateTimeField(const TField* field);

// The operand a typed text stands for in a condition on the field: a number for a numeric field, a
// date for a date field, the text itself otherwise and for the text operators. An empty text is a
// blank operand. False when the text is no value of the field's type.
bool cxFilterValueFromText(const TField* field, bool textual, const String& text, Variant& value);
// The text a dialog shows for an operand, as cxFilterValueFromText reads it back.
String cxFilterValueToText(const TField* field, const Variant& value);

// The operands of a condition typed as one text: the whole text for an operator of one operand, the
// parts between ";" (trimmed, an empty one blank) for between and the lists. False when a part is no
// value of the field's type or the number of operands does not suit the operator.
bool cxFilterOperandsFromText(const TField* field, TcxFilterOperatorKind op, const String& text, std::vector<Variant>& values);
// The operands as cxFilterOperandsFromText reads them back.
String cxFilterOperandsToText(const TField* field, const std::vector<Variant>& values);
