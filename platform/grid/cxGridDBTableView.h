#pragma once
// The grid's table view bound to a data source: columns bound to fields by name, in-cell editing
// through the fields' text setting, cell-by-cell keyboard focus, sorting by a column that changes
// only the order the view lists, per-column content styles and the column header menu.
#include <QBasicTimer>
#include <QTableView>
#include <functional>
#include <memory>
#include <vector>

#include "platform/db/DB.h"
#include "platform/grid/cxGridDataController.h"
#include "platform/grid/cxGridSort.h"
#include "platform/grid/cxStyles.h"

class QMenu;
class TcxGridDBTableView;
class TcxGridFilterBox;
class TcxGridHeader;
class TcxGridDataModel;
class TcxGridFooter;
class TcxGridMasterDetail;
class TcxGridGrouping;

// The horizontal alignment of a column's cells; taDefault: numbers right, other values left.
enum TcxAlignment { taDefault, taLeftJustify, taCenter, taRightJustify };

// The editor a column opens in a cell.
enum TcxEditKind { ekText, ekCurrency };

class TcxGridDBColumn {
public:
    // Receives the record being drawn and hands back the style to draw the cell with (null: normal look).
    using TGetContentStyleEvent =
        std::function<void(TcxGridDBTableView* sender, int recordIndex, TcxGridDBColumn* item, TcxStyle*& style)>;

    TcxGridDBColumn(TcxGridDBTableView* view, String name) : view_(view), name_(std::move(name)) {}

    const String& Name() const { return name_; }
    TcxGridDBTableView* GridView() const { return view_; }
    // Position among the view's columns, hidden ones included: the item index of the data controller.
    int Index() const;

    const String& Caption() const { return caption_; }
    void SetCaption(const String& caption);
    // The bound field's name; the header shows it while the caption is empty.
    const String& FieldName() const { return fieldName_; }
    void SetFieldName(const String& fieldName);
    // The field of that name in the view's data set, or null.
    TField* Field() const;
    // The view allows editing and the column has a field that may be written.
    bool Editable() const;

    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    // Visible and in the header: unless the view keeps them, grouping columns leave it while they group
    // (their values stand in the group rows).
    bool Shown() const;
    // Offered in the field chooser of the header menu.
    bool VisibleForCustomization() const { return visibleForCustomization_; }
    void SetVisibleForCustomization(bool value) { visibleForCustomization_ = value; }

    TcxEditKind EditKind() const { return editKind_; }
    void SetEditKind(TcxEditKind kind) { editKind_ = kind; }
    // Number picture of the currency editor's display, e.g. ",0.00;-,0.00"; empty: the field's text.
    const String& DisplayFormat() const { return displayFormat_; }
    void SetDisplayFormat(const String& format);

    // The share of the view's width under automatic column width, in pixels at the start.
    int Width() const { return width_; }
    void SetWidth(int width);

    TcxAlignment Alignment() const { return alignment_; }
    void SetAlignment(TcxAlignment alignment);
    // The column's place among the grouping columns, -1 when the rows are not grouped by it.
    int GroupIndex() const;
    void SetGroupIndex(int index);

    TcxDataSortOrder SortOrder() const;
    void SetSortOrder(TcxDataSortOrder order);

    TGetContentStyleEvent OnGetContentStyle;

private:
    friend class TcxGridDBTableView;
    TcxGridDBTableView* view_;
    String name_;
    String caption_;
    String fieldName_;
    bool visible_ = true;
    bool visibleForCustomization_ = true;
    TcxEditKind editKind_ = ekText;
    String displayFormat_;
    int width_ = 64;
    TcxAlignment alignment_ = taDefault;
};

struct TcxGridTableOptionsBehavior {
    bool FocusCellOnTab = false;             // Tab moves cell by cell instead of leaving the grid
    bool GoToNextCellOnEnter = false;        // Enter moves to the next cell
    bool FocusCellOnCycle = false;           // at a row's end the focus goes on to the next row
    bool FocusFirstCellOnNewRecord = false;  // a new row is entered at its first cell
};

struct TcxGridTableOptionsData {
    bool Appending = false;   // leaving the last cell of the last row appends a row
    bool Deleting = true;     // Ctrl+Del deletes the selected rows
    bool Editing = true;
};

struct TcxGridTableOptionsCustomize {
    bool ColumnFiltering = true;   // each column header has a filter drop-down button
};

struct TcxGridTableOptionsView {
    bool HideGroupedColumns = true;   // a column leaves the header while it groups the rows
};

class TcxGridDBTableView : public QTableView {
    Q_OBJECT
public:
    explicit TcxGridDBTableView(QWidget* parent = nullptr);
    ~TcxGridDBTableView() override;

    // Null again once the data source is destroyed.
    TDataSource* DataSource() const;
    void SetDataSource(TDataSource* source);
    TDataSet* DataSet() const;

    TcxGridDBColumn* CreateColumn(const String& name = String());
    int ColumnCount() const { return int(columns_.size()); }
    TcxGridDBColumn* Column(int index) const;
    // The column bound to the field, by field name without regard to case, or null.
    TcxGridDBColumn* GetColumnByFieldName(std::string_view fieldName) const;

    TcxGridDataController& DataController() { return *controller_; }
    const TcxGridDataController& DataController() const { return *controller_; }

    TcxGridTableOptionsBehavior OptionsBehavior;
    TcxGridTableOptionsData OptionsData;
    TcxGridTableOptionsCustomize OptionsCustomize;
    TcxGridTableOptionsView OptionsView;   // set before the rows are grouped
    bool MultiSelect() const { return multiSelect_; }
    void SetMultiSelect(bool value);
    bool ColumnAutoWidth() const { return columnAutoWidth_; }
    void SetColumnAutoWidth(bool value);

    // The menu of a right click on the rows (the header has its own).
    QMenu* PopupMenu() const { return popupMenu_; }
    void SetPopupMenu(QMenu* menu) { popupMenu_ = menu; }

    // Focus on the cell of the row and column (view positions); -1 column keeps the focused column.
    void FocusCell(int rowIndex, int itemIndex);
    int FocusedItemIndex() const;
    // The step of Tab (forward) and Shift+Tab, and of Enter when it moves: returns whether the focus moved.
    bool FocusNextCell(bool forward);
    // Starts a new row at the end of the data set and focuses it (at its first cell when the options ask);
    // the row is posted once it is left modified and dropped when left untouched.
    void AppendRow();

    // Sets the column's width to what its header and content need (null: every visible column).
    void ApplyBestFit(TcxGridDBColumn* column);
    // The header menu of a column; shown on a right click on its header.
    std::unique_ptr<QMenu> CreateHeaderMenu(TcxGridDBColumn* column);
    // The chooser of the columns offered for customisation: checking one shows it.
    void ShowFieldChooser();

    // The group-by box above the header and the group rows' buttons (cxGridGrouping.h).
    TcxGridGrouping* Grouping() const { return grouping_; }
    bool ShowGroupByBox() const;
    void SetShowGroupByBox(bool value);
    // Called when the grouping columns changed.
    void GroupingChanged();

    // Makes the rows master rows that expand into copies of the detail view (a detail level's view, linked
    // by its data controller's master and detail key fields); null: no details.
    void SetDetailView(TcxGridDBTableView* pattern);
    TcxGridMasterDetail* MasterDetail() const { return masterDetail_; }

    // The footer strip under the rows with the columns' summaries (cxGridFooter.h); shown while on.
    TcxGridFooter* Footer() const { return footer_; }
    bool ShowFooter() const { return showFooter_; }
    void SetShowFooter(bool value);

    // Redraws every cell (after the styles' inputs changed).
    void Invalidate();
    // A group or detail row's place is the whole row, also once the customisation moved the columns.
    QRect visualRect(const QModelIndex& index) const override;
    // The visible column shown first (the customisation may have moved another one there), -1 when none.
    int FirstVisibleItem() const;

    // The column header: sort arrows and filter buttons.
    TcxGridHeader* Header() const { return header_; }

    // Filtering (the filter itself is the data controller's): the drop-down of a column's filter
    // button, the custom filter dialog of a column, the filter builder, and the bar under the rows
    // that shows the active filter.
    std::unique_ptr<QMenu> CreateFilterDropDown(TcxGridDBColumn* column);
    void ShowFilterDropDown(TcxGridDBColumn* column);
    void ShowCustomFilterDialog(TcxGridDBColumn* column);
    void ShowFilterBuilder();
    TcxGridFilterBox* FilterBox() const { return filterBox_; }
    // Called by the data controller once its filter changed.
    void FilterChanged();
    // The caption the header shows for the column (its field's name while it has none).
    QString ColumnCaption(const TcxGridDBColumn* column) const;
    // A value as the column shows it (the currency display format applies).
    QString ValueDisplayText(int itemIndex, const Variant& value) const;

    // The model behind the view; for the controller and tests.
    TcxGridDataModel* GridModel() const { return model_.get(); }

    // Called by a column whose property changed; `layout` when its field binding changed.
    void ColumnChanged(TcxGridDBColumn* column, bool layout);
    // Scrolls the focused cell into sight once the rows were reordered under it.
    void ShowFocusedCell();
    // The open cell editor's text changed for the first time: its record goes into edit state.
    void EditorTextEdited();
    // Writes the open cell editor's text through its field and closes the editor, as Enter would; the data
    // set's UpdateRecord asks for it. A refused text leaves the cell as it was and is raised.
    void PostEditorText();

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyboardSearch(const QString& search) override;
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index, const QEvent* e) const override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void timerEvent(QTimerEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;
    void contextMenuEvent(QContextMenuEvent* e) override;
    void commitData(QWidget* editor) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // The popup menu opened from the keyboard, by the focused cell.
    void ShowPopupMenuAtFocus();
    void HeaderClicked(int section);
    void HeaderMenuRequested(const QPoint& pos);
    void SectionResizedByUser(int section, int oldSize, int newSize);
    void ApplyColumnLayout();
    void ApplyAutoWidth();
    void ApplyRowHeight();
    void CloseEditorKeepingFocus(QWidget* editor);
    // Group and detail rows span the columns.
    void ApplyRowSpans();
    // A group row whose span Qt cannot place: the customisation moved a column.
    bool SpansMisplaced(int row) const;
    // The column shown at a position of the header, and the position a column is shown at.
    int ItemAtPosition(int position) const;
    int PositionOfItem(int item) const;
    int LastVisibleItem() const;
    int NextVisibleItem(int item, bool forward) const;
    int NextFocusableRow(int row, bool forward) const;
    void FitScrollRangeAboveFooter();
    void AlignLastRowAboveFooter();

    std::vector<std::unique_ptr<TcxGridDBColumn>> columns_;
    std::unique_ptr<TcxGridDataController> controller_;
    std::unique_ptr<TcxGridDataModel> model_;
    TcxGridHeader* header_ = nullptr;
    TcxGridFilterBox* filterBox_ = nullptr;
    QMenu* popupMenu_ = nullptr;
    bool multiSelect_ = false;
    bool columnAutoWidth_ = false;
    bool applyingWidths_ = false;
    bool changingCurrent_ = false;
    TcxGridMasterDetail* masterDetail_ = nullptr;   // a child object, while the rows have details
    TcxGridGrouping* grouping_ = nullptr;            // a child object, deleted first by the destructor
    TcxGridFooter* footer_ = nullptr;   // a child widget, deleted first by the destructor
    bool showFooter_ = false;
    bool placingFooter_ = false;
    bool committing_ = false;        // an editor's text is being written
    bool editorEditing_ = false;     // the open editor's text has changed
    bool plainMove_ = false;         // FocusCell moves the focus: the row it lands on is the selection
    bool clickedSelected_ = false;   // the mouse went down on a selected row
    QBasicTimer clickEdit_;          // a click on the focused row opens the editor unless a double click follows
};
