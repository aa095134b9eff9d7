// Each of the grid's Russian texts that the main window installs is found where the grid shows it:
// the column header menu, the footer's summary menu, the filter drop-down, the custom filter dialog,
// the filter builder with its file dialogs and messages, the filter bar, the group-by box and the
// empty grid.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

#include "ConfigFolder.h"
#include "main/Fmain.h"
#include "platform/db/MemTable.h"
#include "platform/grid/cxFilterControlDialog.h"
#include "platform/grid/cxFilterDialog.h"
#include "platform/grid/cxGridDBTableView.h"
#include "platform/grid/cxGridGrouping.h"
#include "platform/grid/cxGridFilterBox.h"
#include "platform/grid/cxGridFooter.h"
#include "platform/grid/cxGridGrouping.h"
#include "platform/grid/cxGridStrs.h"
#include "platform/rtl/SaveFile.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/Messages.h"

namespace {

constexpr const char* ResourceNames[] = {
#define KX_GRID_RESOURCE_NAME(id, text) #id,
    KX_GRID_RESOURCES(KX_GRID_RESOURCE_NAME)
#undef KX_GRID_RESOURCE_NAME
};

// Every text a user can read on the widgets: captions, labels, buttons, list items, placeholders, menus.
class ShownTexts {
public:
    void Add(const QString& text) { texts_ << text; }
    void AddMenu(const QMenu* menu)
    {
        for (QAction* a : menu->actions()) {
            Add(a->text());
            if (a->menu()) AddMenu(a->menu());
        }
    }
    void AddWidget(const QWidget* w)
    {
        Add(w->windowTitle());
        for (const QLabel* l : w->findChildren<QLabel*>()) Add(l->text());
        for (const QAbstractButton* b : w->findChildren<QAbstractButton*>()) {
            Add(b->text());
            if (auto* tool = qobject_cast<const QToolButton*>(b); tool && tool->menu()) AddMenu(tool->menu());
        }
        for (const QComboBox* c : w->findChildren<QComboBox*>())
            for (int i = 0; i < c->count(); ++i) Add(c->itemText(i));
        for (const QLineEdit* e : w->findChildren<QLineEdit*>()) Add(e->placeholderText());
    }

    // The text stands alone or as words of a longer text (a help line, the filter as text).
    bool Shows(const QString& text) const
    {
        auto isWordChar = [](QChar c) { return c.isLetterOrNumber(); };
        for (const QString& t : texts_) {
            for (qsizetype at = t.indexOf(text); at >= 0; at = t.indexOf(text, at + 1)) {
                const bool startOk = at == 0 || !isWordChar(t[at - 1]) || !isWordChar(text[0]);
                const qsizetype end = at + text.size();
                const bool endOk = end == t.size() || !isWordChar(t[end]) || !isWordChar(text.back());
                if (startOk && endOk) return true;
            }
        }
        return false;
    }

private:
    QStringList texts_;
};

class GridTexts : public WithConfigFolder {
protected:
    void TearDown() override
    {
        cxResetResourceStrings();   // the main window installed its texts for the whole process
        WithConfigFolder::TearDown();
    }
};

TEST_F(GridTexts, EveryRussianTextOfTheGridIsShownWhereTheGridShowsIt)
{
    TFmMain form;
    form.resize(700, 400);
    form.show();
    ShownTexts shown;
    TcxGridDBTableView* view = form.uiView;

    // Texts the grid paints: that of the empty grid and the hint of the empty group-by box. A text
    // is painted when the widget looks different without it.
    auto addPainted = [&](QWidget* widget, TcxResourceId id) {
        auto render = [widget] {
            widget->repaint();
            return widget->grab().toImage();
        };
        const QImage withText = render();
        const QString text = cxGetResourceString(id);
        cxSetResourceString(id, "");
        const bool painted = render() != withText;
        cxSetResourceString(id, text.toStdString());
        if (painted) shown.Add(text);
    };
    addPainted(view->viewport(), scxGridNoDataInfoText);
    view->SetShowGroupByBox(true);
    addPainted(view->Grouping()->Box(), scxGridGroupByBoxCaption);

    form.dsMemTable->AppendRecord({"1", "Молоко", Variant::Null(), 1, Currency::FromRaw(10000), 0});
    form.dsMemTable->AppendRecord({"2", Variant::Null(), Variant::Null(), 2, Currency::FromRaw(20000), 0});

    // Header menu, summary menu and filter drop-down of a column.
    shown.AddMenu(view->CreateHeaderMenu(form.uiViewNAME).get());
    shown.AddMenu(view->Footer()->CreateSummaryMenu(form.uiViewPRICE).get());
    shown.AddMenu(view->CreateFilterDropDown(form.uiViewNAME).get());

    // A date-time column's drop-down has the date ranges.
    {
        TMemTable days;
        days.AddField<TDateTimeField>("DAY");
        days.Open();
        TDataSource source;
        source.SetDataSet(&days);
        TcxGridDBTableView dayView;
        dayView.CreateColumn("cDay")->SetFieldName("DAY");
        dayView.SetDataSource(&source);
        shown.AddMenu(dayView.CreateFilterDropDown(dayView.Column(0)).get());
    }

    // The custom filter dialog, and its answer to an operand that is no number.
    {
        ScopedMessageRecorder messages;
        TcxFilterDialog dialog(view, form.uiViewPRICE);
        shown.AddWidget(&dialog);
        dialog.uiValue1->setText("много");
        dialog.uiOk->click();
        for (const std::string& m : messages.Texts()) shown.Add(QString::fromStdString(m));
    }

    // The filter builder with a group of every operator, its file dialogs and its message.
    {
        TcxFilterControlDialog dialog(view);
        dialog.uiAddCondition->click();
        dialog.uiAddGroup->click();
        shown.AddWidget(&dialog);
        TOpenDialog::ScopedExecuteHook hook([&](TOpenDialog& d) {
            for (const String& s : {d.Title, d.FileName, d.Filter, d.DefaultExt}) shown.Add(QString::fromStdString(s));
            return false;
        });
        dialog.uiSave->click();
        dialog.uiOpen->click();
        ScopedMessageRecorder messages;
        QTemporaryDir files;
        const String bad = files.filePath("bad.flt").toStdString();
        SaveFileBytes(bad, "no filter");
        dialog.OpenFile(bad);
        for (const std::string& m : messages.Texts()) shown.Add(QString::fromStdString(m));
    }

    // The filter bar with a filter that needs every joining word.
    {
        TcxDataFilterCriteria& filter = view->DataController().Filter();
        filter.BeginUpdate();
        filter.Root().AddItem(form.FColName, foEqual, {Variant::Null()});
        TcxFilterCriteriaItemList* any = filter.Root().AddItemList(fboNotOr);
        any->AddItem(form.FColDept, foEqual, {1});
        any->AddItem(form.FColDept, foEqual, {2});
        filter.Changed();
        filter.EndUpdate();
        shown.AddWidget(view->FilterBox());
        filter.Clear();
    }

    // The group-by box paints its hint while the rows are not grouped.
    {
        TcxGridGroupByBox* box = view->Grouping()->Box();
        const QImage withHint = box->grab().toImage();
        const QString hint = cxGetResourceString(scxGridGroupByBoxCaption);
        cxSetResourceString(scxGridGroupByBoxCaption, "");
        const bool hintPainted = box->grab().toImage() != withHint;
        cxSetResourceString(scxGridGroupByBoxCaption, hint.toStdString());
        if (hintPainted) shown.Add(hint);
    }

    for (int i = 0; i < cxResourceCount; ++i) {
        const auto id = TcxResourceId(i);
        const QString text = cxGetResourceString(id);
        EXPECT_TRUE(shown.Shows(text)) << ResourceNames[i] << " \"" << text.toStdString() << "\" is shown nowhere";
    }
}

}
