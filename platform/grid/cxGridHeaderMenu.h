#pragma once
// The column header menu of a grid table view, with the texts of the resource table: sorting (choosing the
// checked order again clears it), grouping by the column and the group-by box, the footer and the group
// footers, removing the column, the field chooser, the alignment of the column's cells, best fit for the
// column or for all, and the column customisation dialog.
#include <memory>

class QDialog;
class QMenu;
class TcxGridDBColumn;
class TcxGridDBTableView;

std::unique_ptr<QMenu> cxCreateHeaderMenu(TcxGridDBTableView* view, TcxGridDBColumn* column);

// The column customisation dialog (owned by the view, deleted when closed): every column offered for
// customisation in the header's order, checked while shown; the buttons move the selected one up and down.
QDialog* cxShowColumnCustomization(TcxGridDBTableView* view);
// The field chooser: the same list of columns to show and hide, without the buttons.
QDialog* cxShowFieldChooser(TcxGridDBTableView* view);
