// The grid over a data set that is no in-memory table: values are read by walking its cursor.
#include <gtest/gtest.h>

#include "csv/CsvData.h"
#include "platform/grid/cxGridDBTableView.h"
#include "platform/ui/Messages.h"
#include "tests/grid/GridTestSupport.h"

namespace {

// Three records in the order pear, apple, fig, with quantities 3, 10 and 2, so that record order,
// name order and quantity order all differ.
class GridOverCursor : public ::testing::Test {
protected:
    void SetUp() override
    {
        ds.SetCsvFieldDef("NAME:$10,QTY:%");
        ds.SetSeparator(u';');
        // Both switches are set before Open; the records come from AppendRowString alone, split at
        // the separator set above.
        ds.SetLoadsFromFile(false);
        ds.SetSavesChanges(false);
        ds.Open();
        for (const char* row : {"pear;3", "apple;10", "fig;2"}) ds.AppendRowString(row);
        source.SetDataSet(&ds);
        cName = view.CreateColumn("cName");
        cName->SetFieldName("NAME");
        cQty = view.CreateColumn("cQty");
        cQty->SetFieldName("QTY");
        view.SetMultiSelect(true);
        view.SetDataSource(&source);
        view.show();
    }

    std::vector<String> Shown() { return VisitedValues(view, cName->Index()); }

    TCsvDataSet ds;
    TDataSource source;
    TcxGridDBTableView view;
    TcxGridDBColumn* cName = nullptr;
    TcxGridDBColumn* cQty = nullptr;
};

TEST_F(GridOverCursor, ShowsSortsEditsAndDeletesWithoutLosingThePosition)
{
    EXPECT_EQ(Shown(), (std::vector<String>{"pear", "apple", "fig"}));
    // Parks the cursor on the middle record, so that a walk which ended at either end without
    // going back would be noticed.
    ds.First();
    ds.Next();   // apple
    cQty->SetSortOrder(soAscending);
    EXPECT_EQ(Shown(), (std::vector<String>{"fig", "pear", "apple"}));
    EXPECT_EQ(ds.FieldByName("NAME")->AsString(), "apple") << "reading the rows leaves the cursor where it was";

    // Row 0 is fig under this sort. With 50 it passes pear (3) and apple (10) and becomes row 2.
    TypeIntoCell(view, 0, cQty->Index(), "50", Qt::Key_Return);   // fig
    EXPECT_EQ(Shown(), (std::vector<String>{"pear", "apple", "fig"}));
    EXPECT_EQ(view.model()->data(view.model()->index(2, cQty->Index())).toString(), "50");

    // The edit may have left a row selected; clearing first makes sure that only row 0, pear, is
    // deleted.
    view.clearSelection();
    view.selectionModel()->select(view.model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    view.DataController().DeleteSelection();
    EXPECT_EQ(Shown(), (std::vector<String>{"apple", "fig"}));
    EXPECT_EQ(ds.RecordCount(), 2);
}

TEST_F(GridOverCursor, ANewRowIsListedLastAndPostedOnlyWhenTypedInto)
{
    // The cast gives both list elements one type, which the loop needs. The untyped round comes
    // first and leaves no record behind, so both rounds start from three rows.
    for (const char* typed : {static_cast<const char*>(nullptr), "kiwi"}) {
        view.setCurrentIndex(view.model()->index(0, cName->Index()));
        view.AppendRow();
        ASSERT_EQ(view.model()->rowCount(), 4);
        EXPECT_EQ(ds.State(), dsInsert);
        EXPECT_EQ(view.model()->data(view.model()->index(1, cName->Index())).toString(), "apple") << "the other rows stay";
        if (typed) TypeIntoCell(view, 3, cName->Index(), typed, Qt::Key_Tab);
        // Leaving the new row decides its fate: untouched it vanishes, typed into it is posted.
        view.setCurrentIndex(view.model()->index(0, cName->Index()));
        EXPECT_EQ(ds.State(), dsBrowse);
        EXPECT_EQ(view.model()->rowCount(), typed ? 4 : 3);
    }
    EXPECT_EQ(Shown(), (std::vector<String>{"pear", "apple", "fig", "kiwi"}));
    EXPECT_EQ(ds.RecordCount(), 4);
}

TEST_F(GridOverCursor, TheFilterListsTheRowsItPassesAndFollowsAnEdit)
{
    view.DataController().Filter().Root().AddItem(cQty->Index(), foLess, {5});
    // The condition is added to the tree first and then announced, before the rows are read.
    view.DataController().Filter().Changed();
    EXPECT_EQ(Shown(), (std::vector<String>{"pear", "fig"}));
    TypeIntoCell(view, 1, cQty->Index(), "7", Qt::Key_Return);   // fig no longer passes
    EXPECT_EQ(Shown(), (std::vector<String>{"pear"}));
    // This record goes in behind the view's back, so Refresh is called before the rows are read
    // again.
    ds.AppendRowString("kiwi;1");
    view.DataController().Refresh();
    EXPECT_EQ(Shown(), (std::vector<String>{"pear", "kiwi"}));
    EXPECT_EQ(ds.RecordCount(), 4) << "the data set keeps every row";
}

}
