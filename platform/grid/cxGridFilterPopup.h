#pragma once
// The drop-down of a column's filter button: (All), (Custom...), (Blanks), (NonBlanks), the
// date ranges for a date-time column, then the column's distinct values in order. Choosing an item
// replaces the column's conditions in the view's filter; (Custom...) opens the custom filter dialog.
#include <memory>

class QMenu;
class TcxGridDBTableView;
class TcxGridDBColumn;

std::unique_ptr<QMenu> cxCreateFilterDropDown(TcxGridDBTableView* view, TcxGridDBColumn* column);
