#pragma once
// What the filter drop-down of a column offers, and how a typed operand becomes a value of the
// column's field; shared by the drop-down, the custom filter dialog and the filter builder. No widgets.
#include <QString>
#include <vector>

#include "platform/db/DB.h"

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
