/*
 * Drives the editor controls with key, mouse and focus events where the user acts and with direct
 * calls where the program acts, and checks how the two differ. Length limits, character filters
 * and click signals belong to the user's side, while change signals count changes from both.
 * Several tests run a table of cases, some with a new control for each case and some leading one
 * control through steps that depend on their order. Signals are counted with QSignalSpy. The
 * layout tests let the event loop run before they measure, then compare the widgets' positions
 * with one another and with the dialog constants.
 */
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "platform/rtl/FormatSettings.h"
#include "platform/ui/cxButton.h"
#include "platform/ui/cxCalcEdit.h"
#include "platform/ui/cxCalculatorPad.h"
#include "platform/ui/cxCheckBox.h"
#include "platform/ui/cxComboBox.h"
#include "platform/ui/cxLabel.h"
#include "platform/ui/cxLayout.h"
#include "platform/ui/cxListBox.h"
#include "platform/ui/cxListView.h"
#include "platform/ui/cxMemo.h"
#include "platform/ui/cxSpinEdit.h"
#include "platform/ui/cxSplitter.h"
#include "platform/ui/cxTextEdit.h"
#include "tests/editors/LayoutChecks.h"

namespace {

// Sends the event straight to the widget, so its handler has run by the time the call returns and
// no window has to be shown or active. The application's focus widget does not change by this;
// only what the handler does can be tested.
void FocusIn(QWidget& w)
{
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QCoreApplication::sendEvent(&w, &in);
}

// Ends what FocusIn began. The CxCalcEdit tests call it to see the display format come back after
// editing.
void FocusOut(QWidget& w)
{
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(&w, &out);
}

}  // namespace

TEST(CxTextEdit, LimitBindsTypingAndPastingButNotTheProgram)
{
    struct Case {
        const char* set;     // text the program sets
        int cursor;          // where the user then types (-1 = end)
        // Pressed before the typing. In the last 20-letter case 9 of them leave 11 characters, so
        // under a limit of 12 only the x of "xyz" still fits.
        int backspaces;
        const char* typed;   // typed key by key
        const char* pasted;  // inserted at once
        int limit;
        const char* expected;
    };
    // The limit holds for the whole text, not for the part put in: "abc" under a limit of 5 has
    // two places free, so XY goes in after the a and ZW is dropped. Lengths count UTF-16 units as
    // QString does. The emoji takes two, and beside "ab" under a limit of 3 only one is free, so
    // none of it goes in.
    const Case cases[] = {
        {"", -1, 0, "abcdefghijklmnop", "", 12, "abcdefghijkl"},
        {"1234567890", -1, 0, "", "abcdef", 12, "1234567890ab"},
        {"abc", 1, 0, "", "XYZW", 5, "aXYbc"},
        {"abcdefghijklmnopqrst", -1, 0, "", "", 12, "abcdefghijklmnopqrst"},      // kept whole
        {"abcdefghijklmnopqrst", -1, 0, "x", "", 12, "abcdefghijklmnopqrst"},     // no growth
        {"abcdefghijklmnopqrst", -1, 1, "x", "", 12, "abcdefghijklmnopqrs"},      // may shrink, not regrow
        {"abcdefghijklmnopqrst", -1, 9, "xyz", "", 12, "abcdefghijkx"},
        {"ab", -1, 0, "", "\xF0\x9F\x98\x80", 3, "ab"},                         // no half surrogate pair
        {"", -1, 0, "", "abcdefghijklmnop", 0, "abcdefghijklmnop"},               // 0 = no limit
    };
    for (const Case& c : cases) {
        TcxTextEdit edit;
        // Set before the text, so that the 20-letter cases also show that SetText passes the limit
        // uncut.
        edit.SetMaxLength(c.limit);
        edit.SetText(QString::fromUtf8(c.set));
        // Comes after SetText, because the position refers to the text then in the edit.
        edit.setCursorPosition(c.cursor < 0 ? int(edit.text().size()) : c.cursor);
        for (int i = 0; i < c.backspaces; ++i) QTest::keyClick(&edit, Qt::Key_Backspace);
        QTest::keyClicks(&edit, QString::fromUtf8(c.typed));
        // One call hands over the whole string at the cursor, as a paste does, so the limit has to
        // cut it in the middle instead of refusing single keys.
        if (*c.pasted) edit.insert(QString::fromUtf8(c.pasted));
        EXPECT_EQ(edit.Text(), QString::fromUtf8(c.expected)) << c.set << " + " << c.typed << c.pasted;
    }
}

TEST(CxTextEdit, TheCharacterFilterLeavesOutWhatItRefusesFromTypingAndPastingOnly)
{
    TcxTextEdit edit;
    edit.SetMaxLength(6);
    edit.SetCharFilter([](QChar c) { return c.isDigit(); });
    edit.SetText("ab12");   // the program's text is not filtered
    EXPECT_EQ(edit.Text(), "ab12");
    edit.setCursorPosition(2);
    // Filtering leaves "345", and with four of six places taken only "34" goes in. Cutting first
    // would keep "x3" and give "ab312".
    edit.insert("x3y4z5");
    EXPECT_EQ(edit.Text(), "ab3412");   // filtered first, then cut to the limit at the insertion's end
    // The cursor moves by the two characters that went in, from 2 to 4, not by the six that were
    // offered.
    EXPECT_EQ(edit.cursorPosition(), 4);
}

// This is not QString::trimmed(): the codes 0x01 and 0x1F go as well, while the no-break space
// U+00A0, which Qt counts as white space, stays.
TEST(CxTextEdit, TrimmingRemovesBlanksAndControlCharactersAtBothEndsOnly)
{
    const std::pair<const char*, const char*> cases[] = {
        {"  Отдел 1 \t", "Отдел 1"}, {"\x01\r\nA B\x1f", "A B"}, {"   ", ""}, {"", ""}, {"\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0"},
    };
    for (auto [text, trimmed] : cases)
        EXPECT_EQ(TcxTextEdit::Trimmed(QString::fromUtf8(text)), QString::fromUtf8(trimmed)) << text;
}

TEST(CxComboBox, HasANoChoiceStateThatFillingKeeps)
{
    TcxComboBox box;
    // Connected before the first AddItem, so that a signal sent while the box fills would be
    // counted.
    QSignalSpy changed(&box, &TcxComboBox::Changed);
    box.AddItem("НДС 20%");
    box.AddItem("НДС 10%");
    // A plain QComboBox selects its first item once it gets one. Here the index must stay at -1,
    // so that a caller can tell "nothing chosen" from the first item.
    EXPECT_EQ(box.ItemIndex(), -1);
    EXPECT_EQ(changed.count(), 0);

    box.SetItemIndex(1);
    box.AddItem("Без НДС");
    EXPECT_EQ(box.ItemIndex(), 1);
    EXPECT_EQ(box.Text(), "НДС 10%");
    // The single event comes from SetItemIndex(1); the item added after it neither moves the
    // choice nor signals.
    EXPECT_EQ(changed.count(), 1);
}

TEST(CxComboBox, OneChangeEventForEachChangeByProgramOrUser)
{
    // The steps share one box, and each begins at the index the step before it left. Moving or
    // removing a step therefore changes what the later ones have to expect.
    struct Step {
        const char* what;
        std::function<void(TcxComboBox&)> act;
        int index;
        int events;
    };
    // An index past the end means no choice. With three items, 7 takes the index from 1 to -1,
    // which is one change, so the SetItemIndex(-1) that follows has nothing to change and sends
    // nothing.
    const Step steps[] = {
        {"program chooses", [](TcxComboBox& b) { b.SetItemIndex(0); }, 0, 1},
        {"same choice again", [](TcxComboBox& b) { b.SetItemIndex(0); }, 0, 0},
        {"user moves down", [](TcxComboBox& b) { QTest::keyClick(&b, Qt::Key_Down); }, 1, 1},
        {"out of range", [](TcxComboBox& b) { b.SetItemIndex(7); }, -1, 1},
        {"no choice again", [](TcxComboBox& b) { b.SetItemIndex(-1); }, -1, 0},
        {"program chooses last", [](TcxComboBox& b) { b.SetItemIndex(2); }, 2, 1},
        {"clear gives it up", [](TcxComboBox& b) { b.Clear(); }, -1, 1},
    };
    TcxComboBox box;
    for (const char* t : {"a", "b", "c"}) box.AddItem(t);
    QSignalSpy changed(&box, &TcxComboBox::Changed);
    for (const Step& s : steps) {
        // Makes the count below that of this step alone.
        changed.clear();
        s.act(box);
        EXPECT_EQ(box.ItemIndex(), s.index) << s.what;
        EXPECT_EQ(changed.count(), s.events) << s.what;
    }
}

namespace {

// Clicks 3 pixels inside the left edge of a row, at half its height. visualItemRect gives viewport
// coordinates, so the click goes to the viewport and not to the view. In a list view the edge
// moves right by column times the width of column 0, which is exact for columns 0 and 1; a list
// box ignores the column. The row must exist, and the view must have been shown with a size that
// leaves the row visible.
template <class View>
void ClickRow(View& view, int row, int column = 0)
{
    QRect rect;
    if constexpr (std::is_same_v<View, TcxListBox>) rect = view.visualItemRect(view.item(row));
    else rect = view.visualItemRect(view.topLevelItem(row)).adjusted(view.columnWidth(0) * column, 0, 0, 0);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, rect.topLeft() + QPoint(3, rect.height() / 2));
}

}  // namespace

TEST(CxListBox, ClickedComesFromTheUserOnly)
{
    TcxListBox list;
    list.resize(200, 200);
    list.show();
    for (const char* t : {"Отдел 1", "Отдел 2", "Отдел 3"}) list.AddItem(t);
    QSignalSpy clicked(&list, &TcxListBox::Clicked);

    EXPECT_EQ(list.ItemIndex(), -1);
    // The program's choice moves the index without a signal, so code may set it inside a Clicked
    // handler without calling that handler again.
    list.SetItemIndex(2);
    EXPECT_EQ(list.ItemIndex(), 2);
    EXPECT_EQ(clicked.count(), 0);

    ClickRow(list, 1);
    EXPECT_EQ(list.ItemIndex(), 1);
    EXPECT_EQ(clicked.count(), 1);
    ClickRow(list, 1);   // the selected item again
    // Clicked reports the act and not a change: the index is 1 before and after, yet the count
    // rises.
    EXPECT_EQ(clicked.count(), 2);
    QTest::keyClick(list.viewport(), Qt::Key_Down);
    EXPECT_EQ(list.ItemIndex(), 2);
    // Moving the selection by key counts as a click too, so a handler of Clicked also follows a
    // user without a mouse.
    EXPECT_EQ(clicked.count(), 3);

    list.SetItemText(2, "Молочный");
    EXPECT_EQ(list.ItemText(2), "Молочный");
    list.SetItemIndex(-1);
    list.Clear();
    EXPECT_EQ(list.ItemIndex(), -1);
    EXPECT_EQ(list.Count(), 0);
    // Renaming an item, giving up the choice and clearing the list are the program's acts, so the
    // count stays at 3.
    EXPECT_EQ(clicked.count(), 3);
}

TEST(CxListView, RowsOfTwoColumnsSelectedWholeWithoutHeaders)
{
    TcxListView view(2);
    view.resize(200, 200);
    view.show();
    view.BeginUpdate();
    view.AddItem({"Иванов", "AS"});
    view.AddItem({"Петров", ""});
    view.AddItem({"Сидоров", "A"});
    view.EndUpdate();
    QSignalSpy clicked(&view, &TcxListView::Clicked);

    EXPECT_TRUE(view.isHeaderHidden());
    // Makes sure that the BeginUpdate and EndUpdate pair leaves painting switched on; otherwise
    // the view would stay blank after being filled.
    EXPECT_TRUE(view.updatesEnabled());
    EXPECT_EQ(view.Count(), 3);
    EXPECT_EQ(view.ItemText(0, 1), "AS");
    EXPECT_EQ(view.ItemIndex(), -1);

    ClickRow(view, 2, 1);   // a click in the second column takes the whole row
    EXPECT_EQ(view.ItemIndex(), 2);
    // One index for each of the two columns, which shows that the whole row is selected and not
    // just the cell that was clicked.
    EXPECT_EQ(view.selectionModel()->selectedIndexes().size(), 2);
    EXPECT_EQ(clicked.count(), 1);

    view.SetItemIndex(0);
    EXPECT_EQ(view.ItemIndex(), 0);
    view.Clear();
    EXPECT_EQ(view.ItemIndex(), -1);
    EXPECT_EQ(clicked.count(), 1);
}

TEST(CxCalcEdit, ShowsTheValueInItsDisplayFormatWithAPointWhateverTheLocale)
{
    struct Case { const char* format; double value; const char* text; };
    // The percent sign is only text behind the number and scales nothing: 0.05 shows as 0.05%, not
    // as 5.00%. With an empty format the number shows the digits it needs.
    const Case cases[] = {
        {"#0.00%", 18.5, "18.50%"}, {"#0.00%", 0.05, "0.05%"}, {"#0.00%", 0, "0.00%"}, {"#0.00%", 100, "100.00%"},
        {"#,##0.0000", 1234567.5, "1,234,567.5000"}, {"", 9.09, "9.09"},
    };
    // These settings are shared by the whole program, so they are kept here and put back after the
    // loop. EXPECT_EQ does not leave the function on failure, so a failing case still reaches that
    // line.
    TFormatSettings saved = FormatSettings;
    // Comma and blank differ from the signs expected above. An edit that followed the settings
    // would show 18,50% and fail.
    FormatSettings.DecimalSeparator = ',';
    FormatSettings.ThousandSeparator = ' ';
    for (const Case& c : cases) {
        TcxCalcEdit edit;
        edit.SetDisplayFormat(QString::fromUtf8(c.format));
        edit.SetValue(c.value);
        EXPECT_EQ(edit.text(), QString::fromUtf8(c.text)) << c.format << " " << c.value;
    }
    FormatSettings = saved;
}

TEST(CxCalcEdit, KeepsTheFullValueBehindItsDisplay)
{
    TcxCalcEdit edit;
    edit.SetDisplayFormat("#0.00%");
    edit.SetValue(12.3456);
    EXPECT_EQ(edit.text(), "12.35%");
    EXPECT_EQ(edit.Value(), 12.3456);
    // With the focus the edit shows the unrounded number, so that the user's editing starts from
    // 12.3456 and not from 12.35%.
    FocusIn(edit);
    EXPECT_EQ(edit.text(), "12.3456");
    // Leaving without having typed must not read the display back, which would turn the value into
    // 12.35.
    FocusOut(edit);
    EXPECT_EQ(edit.text(), "12.35%");
    EXPECT_EQ(edit.Value(), 12.3456);
}

TEST(CxCalcEdit, TypedTextBecomesTheValue)
{
    struct Case { const char* typed; double value; const char* shown; };
    // A comma is read as a decimal point, so "12,5" becomes 12.5, and blanks around the number do
    // no harm. "inf" is listed because common number parsers accept it; here it counts as no
    // number and 1.5 stays.
    const Case cases[] = {
        {"9.09", 9.09, "9.09%"}, {"12,5", 12.5, "12.50%"}, {"+3", 3, "3.00%"}, {"-0.01", -0.01, "-0.01%"},
        {" 7 ", 7, "7.00%"},
        // no number: the previous value
        {"abc", 1.5, "1.50%"}, {"", 1.5, "1.50%"}, {"inf", 1.5, "1.50%"}, {"1.2.3", 1.5, "1.50%"},
    };
    for (const Case& c : cases) {
        TcxCalcEdit edit;
        edit.SetDisplayFormat("#0.00%");
        edit.SetValue(1.5);
        FocusIn(edit);
        // The old text goes first, so that the typed text replaces it instead of joining it. In
        // the case with nothing typed this leaves the edit blank, which also keeps 1.5.
        edit.selectAll();
        QTest::keyClick(&edit, Qt::Key_Delete);
        QTest::keyClicks(&edit, c.typed);
        EXPECT_EQ(edit.Value(), c.value) << c.typed;   // asked while the user still edits
        FocusOut(edit);
        EXPECT_EQ(edit.Value(), c.value) << c.typed;
        EXPECT_EQ(edit.text(), c.shown) << c.typed;
    }
}

TEST(CxCheckBox, SettingCheckedFromCodeFiresNoClick)
{
    TcxCheckBox box("Активный (A):");
    QSignalSpy clicked(&box, &TcxCheckBox::Clicked);
    box.SetChecked(true);
    box.SetChecked(false);
    EXPECT_EQ(clicked.count(), 0);
    box.click();
    EXPECT_TRUE(box.Checked());
    QTest::keyClick(&box, Qt::Key_Space);
    EXPECT_FALSE(box.Checked());
    // One for click(), which checked the box, and one for the space key, which cleared it again.
    EXPECT_EQ(clicked.count(), 2);
}

TEST(CxSplitter, SideKeepsItsWidthWhenTheWindowGrows)
{
    QWidget window;
    auto* side = new QWidget;
    auto* rest = new QWidget;
    auto* splitter = new TcxSplitter(Qt::Horizontal, side, rest, 192, &window);
    splitter->setGeometry(0, 0, 414, 299);
    window.resize(414, 299);
    window.show();
    // Showing and resizing post layout work to the event loop, so it has to run before the sizes
    // are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(splitter->sizes().value(0), 192);
    splitter->resize(600, 299);
    QCoreApplication::processEvents();
    // The splitter grew by 600 - 414 = 186 pixels, and all of them must go to the other pane.
    EXPECT_EQ(splitter->sizes().value(0), 192);
}

TEST(CxButtonBar, TheBodyTakesWhatTheWindowGainsAndTheButtonsKeepToTheirEdges)
{
    QWidget window;
    auto* body = new QWidget;
    auto* load = new QPushButton(QStringLiteral("Загрузить"));
    auto* save = new QPushButton(QStringLiteral("Выгрузить"));
    auto* close = new QPushButton(QStringLiteral("Закрыть"));
    LayOutAboveButtonBar(&window, body, {load, save}, {close});
    // Both sizes are applied to the same window, so the second pass tests a resize of a finished
    // layout: the body has to gain 286 pixels in width while the buttons keep their distance from
    // the edges.
    for (const QSize size : {QSize(414, 299), QSize(700, 500)}) {
        window.resize(size);
        window.show();
        QCoreApplication::processEvents();
        EXPECT_EQ(body->geometry().topLeft(), QPoint(0, 0));
        EXPECT_EQ(body->width(), size.width());
        EXPECT_EQ(load->x(), DialogMargin);
        // QRect::bottom() and right() name the last pixel inside, hence the - 1: in a window 299
        // high the last row is 298, and the margin is counted from there.
        EXPECT_EQ(load->geometry().bottom(), size.height() - 1 - DialogMargin);
        EXPECT_EQ(close->geometry().right(), size.width() - 1 - DialogMargin);
        EXPECT_TRUE(Below(*load, *body));
        EXPECT_TRUE(LeftOf(*load, *save));
        EXPECT_TRUE(LeftOf(*save, *close));
        for (QPushButton* b : {load, save, close}) {
            EXPECT_GE(b->width(), DialogButtonSize.width());
            // The constant is a least height. A style or font whose size hint is larger wins, so
            // that the caption is not cut.
            EXPECT_EQ(b->height(), std::max(DialogButtonSize.height(), b->sizeHint().height()));
        }
        // The body starts at 0, so its height must reach to one margin above the buttons, with no
        // space left unused.
        EXPECT_EQ(body->height(), load->y() - DialogMargin) << size.width();
    }
}

TEST(CxFieldColumn, LabelsStandAboveOrBesideTheirFieldsAndALargerFontClipsNothing)
{
    for (int pixels : {11, 22}) {
        QWidget window;
        QFont font = window.font();
        // Sizes in pixels, unlike points, do not depend on the resolution of the screen the test
        // runs on.
        font.setPixelSize(pixels);
        window.setFont(font);
        auto* over = new TcxLabel(QStringLiteral("Название:"));
        auto* name = new TcxTextEdit;
        auto* rate = new TcxLabel(QStringLiteral("00.00%"));
        auto* left1 = new TcxLabel(QStringLiteral("Имя:"));
        auto* field1 = new TcxTextEdit;
        auto* left2 = new TcxLabel(QStringLiteral("Максимальная цена:"));
        auto* field2 = new TcxTextEdit;
        auto* check = new TcxCheckBox(QStringLiteral("Автоинкассация:"));
        check->SetCaptionLeft(true);
        auto* apply = new TcxButton(QStringLiteral("Применить"));
        TcxFieldColumn fields(&window);
        fields.LabelOver(over, name, 150, {rate});
        fields.LabelBeside(left1, field1);
        fields.LabelBeside(left2, field2);
        fields.AddCheck(check);
        fields.Add(apply);
        // The window gets at least what its layout asks for. With the larger font that can exceed
        // 300 by 200, and a smaller window would clip widgets whatever the layout did.
        window.resize(window.minimumSizeHint().expandedTo({300, 200}));
        window.show();
        QCoreApplication::processEvents();

        EXPECT_TRUE(LabelAbove(*over, *name)) << pixels;
        EXPECT_EQ(name->width(), 150);
        EXPECT_TRUE(LeftOf(*name, *rate)) << pixels;
        EXPECT_TRUE(LabelLeftOf(*left1, *field1)) << pixels;
        EXPECT_TRUE(LabelLeftOf(*left2, *field2)) << pixels;
        // The two captions differ much in length, so equal left edges mean that the column starts
        // where the longer one allows.
        EXPECT_EQ(InWindow(*field1).left(), InWindow(*field2).left()) << "the fields beside labels share a column";
        EXPECT_TRUE(Below(*left2, *field1));
        EXPECT_TRUE(Below(*check, *field2));
        // the box of a caption-left check ends just before the fields begin
        EXPECT_LT(InWindow(*check).right(), InWindow(*field2).left()) << pixels;
        // With the line above, this bounds the gap: the box ends left of the fields, with at most
        // DialogMargin pixels between them.
        EXPECT_GE(InWindow(*check).right() + DialogMargin + 1, InWindow(*field2).left()) << pixels;
        EXPECT_TRUE(Below(*apply, *check));
        EXPECT_GE(apply->width(), DialogButtonSize.width());
        EXPECT_TRUE(NothingClipped(window)) << pixels;
    }
}

TEST(CxSpinEdit, OneChangeEventForEachChangeByProgramOrUserAndTheValueHeldToItsRange)
{
    TcxSpinEdit spin;
    spin.SetRange(1, 16);
    spin.SetValue(1);
    // Connected after the range and the first value are set, so neither of these is counted.
    QSignalSpy changed(&spin, &TcxSpinEdit::Changed);
    spin.SetValue(5);
    spin.SetValue(5);   // no change, no event
    EXPECT_EQ(changed.count(), 1);
    spin.show();
    spin.setFocus();
    QTest::keyClick(&spin, Qt::Key_Up);
    EXPECT_EQ(spin.Value(), 6);
    EXPECT_EQ(changed.count(), 2);
    struct Case { int set; int held; };
    // A value outside the range moves to the nearer end and is not refused: 17 becomes 16 and -300
    // becomes 1.
    for (const Case c : {Case{0, 1}, Case{17, 16}, Case{-300, 1}, Case{16, 16}}) {
        spin.SetValue(c.set);
        EXPECT_EQ(spin.Value(), c.held) << c.set;
    }
}

TEST(CxMemo, LinesAreTheTextSplitAtLineBreaksWithoutAFinalEmptyOne)
{
    TcxMemo memo;
    struct Case { const char* text; QStringList lines; };
    // A line break ends a line and does not begin another, so "one" with and without a break is
    // the same single line. An empty text has no line, while a lone break makes one empty line.
    const Case cases[] = {
        {"", {}}, {"one", {"one"}}, {"one\n", {"one"}}, {"one\n\nthree", {"one", "", "three"}}, {"\n", {""}},
    };
    for (const Case& c : cases) {
        memo.SetText(QString::fromUtf8(c.text));
        EXPECT_EQ(memo.Lines(), c.lines) << c.text;
        EXPECT_EQ(memo.LineCount(), c.lines.size()) << c.text;
    }
    memo.Clear();
    memo.AddLine("1004");
    memo.AddLine("1002");
    EXPECT_EQ(memo.Text(), "1004\n1002");
    // Position 5 is the start of the second line. The text has 4 + 1 + 4 = 9 characters, so 4 of
    // the 100 asked for remain.
    memo.SetSelection(5, 100);   // held to the text
    EXPECT_EQ(memo.SelStart(), 5);
    EXPECT_EQ(memo.SelLength(), 4);
}

TEST(CxCalculator, DigitsBuildTheEntryAndOperatorsApplyInTurn)
{
    // In "2+3*4=" the * first carries out the waiting +, giving 5, and = then gives 5 * 4 = 20. In
    // "0.1+0.2=" the double is slightly above 0.3, and rounding to 15 digits hides that.
    struct Case { const char* keys; const char* display; bool error; };
    // keys: digits, '.', '+-*/', '=' equals, 'c' clear, '<' backspace, 'n' negate
    const Case cases[] = {
        {"12+7=", "19", false},
        {"2+3*4=", "20", false},         // a pocket calculator: left to right
        {"1.5*2=", "3", false},
        {"1..5", "1.5", false},          // one point only
        {"9-+4=", "13", false},          // the later of two operators counts
        {"123<<", "1", false},
        {"123<<<<", "0", false},
        {"5n+2=", "-3", false},
        {"7/0=", "Ошибка", true},
        {"7/0=c3", "3", false},          // clear, or a digit, leaves the error
        {"0.1+0.2=", "0.3", false},      // shown to 15 digits
        {"1234567890123456789", "123456789012345", false},   // 15 digits are all a double keeps
    };
    for (const Case& c : cases) {
        TcxCalculator calc;
        // Each case begins with a digit, which must replace the 42 and not extend it: "12" is 12,
        // not 4212.
        calc.Start(42, "42");
        // A character without a branch of its own ends up in Operator, which suits + - * / only. A
        // new key letter needs its own branch before the last else.
        for (const char* k = c.keys; *k; ++k) {
            if (*k >= '0' && *k <= '9') calc.Digit(*k - '0');
            else if (*k == '.') calc.Point();
            else if (*k == '=') calc.Equals();
            else if (*k == 'c') calc.Clear();
            else if (*k == '<') calc.Backspace();
            else if (*k == 'n') calc.Negate();
            else calc.Operator(*k);
        }
        EXPECT_EQ(calc.Display(), c.display) << c.keys;
        EXPECT_EQ(calc.Error(), c.error) << c.keys;
    }
    TcxCalculator start;
    start.Start(18.5, "18.5");
    // An operator right after Start takes the start value as its left side, so 18.5 * 2 gives 37.
    start.Operator('*');
    start.Digit(2);
    EXPECT_TRUE(start.Equals());
    EXPECT_EQ(start.Value(), 37.0) << "the pad starts from the edit's value";
}

TEST(CxCalcEdit, TheDropDownPadGivesItsResultToTheEditByKeyboard)
{
    TcxCalcEdit edit;
    edit.SetPrecision(15);
    edit.SetValue(12.5);
    edit.show();
    edit.setFocus();
    QTest::keyClick(&edit, Qt::Key_F4);
    // Stops the test here on failure, because everything after it goes through this pointer.
    ASSERT_NE(edit.Pad(), nullptr);
    EXPECT_TRUE(edit.Pad()->isVisible());
    EXPECT_EQ(edit.Pad()->DisplayText(), "12.5");
    // The pad goes on from 12.5: times 2 is 25, less 5 is 20. The 5 is still waiting when Return
    // is pressed, so Return has to finish the sum as well as hand it over.
    for (char k : std::string("*2-5")) QTest::keyClick(edit.Pad(), k);
    QTest::keyClick(edit.Pad(), Qt::Key_Return);
    EXPECT_FALSE(edit.Pad()->isVisible());
    EXPECT_EQ(edit.Value(), 20.0);
    // Escape closes it and the value stays
    QTest::keyClick(&edit, Qt::Key_Down, Qt::AltModifier);
    EXPECT_TRUE(edit.Pad()->isVisible());
    QTest::keyClick(edit.Pad(), '9');
    // The 9 begun on the pad is thrown away with it.
    QTest::keyClick(edit.Pad(), Qt::Key_Escape);
    EXPECT_FALSE(edit.Pad()->isVisible());
    EXPECT_EQ(edit.Value(), 20.0);
    // a division by zero gives the edit nothing
    edit.DropDown();
    for (char k : std::string("/0=")) QTest::keyClick(edit.Pad(), k);
    // After an error the pad stays open with its message, so the user can clear it and go on,
    // while the edit keeps 20.
    EXPECT_EQ(edit.Pad()->DisplayText(), "Ошибка");
    EXPECT_TRUE(edit.Pad()->isVisible());
    EXPECT_EQ(edit.Value(), 20.0);
}
