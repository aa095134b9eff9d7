/*
 * Drives the limits dialog through its controls and compares the result with the record held by
 * the simulated register. Values travel from the record to the controls on load and back on save;
 * the tests check both directions, the message shown and the number of calls made. The simulator
 * and the dialog are shared by all rows of a table-driven test, so the loops reset records,
 * messages or call counts before the next row depends on them.
 */
#include <QTest>

#include "editors/Flimits.h"
#include "platform/ui/cxCalcEdit.h"
#include "platform/ui/cxCheckBox.h"
#include "platform/ui/cxComboBox.h"
#include "platform/ui/cxSpinEdit.h"
#include "tests/editors/EditorsFixture.h"

namespace {

// Departments 1 to 8 in use, the fifth the default; amounts that a screen value must give back unchanged.
KestrelSimTables LimitTables()
{
    KestrelSimTables t = KestrelSimTables::Factory();
    t.depts = {};
    // Department n sits in slot n - 1, so here the number and the list index differ by one:
    // default department 5 is item index 4.
    for (uint8_t n = 1; n <= 8; ++n) t.depts[n - 1] = {n, "Dept " + std::to_string(n), 1, 0};
    t.limits = {};
    t.limits.max_depts = 8;
    t.limits.default_dept = 5;
    // Amounts are stored in ten-thousandths: 11500 is shown as 1.15, 12345 as 1.2345 and 10000 as
    // 1.0.
    t.limits.max_price = 11500;
    t.limits.max_deposit = 12345;
    t.limits.max_quantity = 10000;
    t.limits.flags = KestrelLimitAutoIncass | 0x80;   // a bit the dialog neither shows nor keeps
    return t;
}

class LimitsTest : public LoadedDialogTest<TFmLimits, &TFmLimits::LoadLimits> {
protected:
    LimitsTest() : LoadedDialogTest(LimitTables()) {}

    // Reads the record straight from the simulator, so a check of what was saved does not pass
    // through the dialog's own conversions.
    _KestrelLimits Written() const { return sim.Tables().limits; }
};

}  // namespace

TEST_F(LimitsTest, ShowsTheRecordWithTheDepartmentsInUseAsChoices)
{
    EXPECT_EQ(form.windowTitle(), "Ограничения");
    EXPECT_EQ(form.uiDefDept->Count(), 8);
    EXPECT_EQ(form.uiDefDept->itemText(0), "Dept 1");
    EXPECT_EQ(form.uiDefDept->ItemIndex(), 4);
    EXPECT_EQ(form.uiMaxDept->Value(), 8);
    EXPECT_EQ(form.uiMaxDept->MinValue(), 1);
    EXPECT_EQ(form.uiMaxDept->MaxValue(), 16);
    EXPECT_EQ(form.uiMaxPrice->Value(), 1.15);
    EXPECT_EQ(form.uiMaxDeposit->Value(), 1.2345);
    EXPECT_EQ(form.uiMaxQuant->Value(), 1.0);
    EXPECT_TRUE(form.uiAutoIncass->Checked());
    EXPECT_FALSE(form.uiEditPrice->Checked());
    EXPECT_TRUE(messages.Texts().empty()) << "putting the count in place moves no default";
}

TEST_F(LimitsTest, ACountBelowTheDefaultMovesItToTheCountthDepartment)
{
    // `after` is the department number expected at the end, with 0 for no choice, and `shown` is
    // how many times the message appears. Going from 5 through 4 to 3 moves the default twice and
    // shows two messages; going straight to 3 moves it once.
    struct Case { const char* what; int defaultAt; std::vector<int> counts; int after; int shown; };
    const Case cases[] = {
        {"5 to 3 in one step", 5, {3}, 3, 1},
        {"5 to 3 step by step", 5, {4, 3}, 3, 2},
        {"down to 1", 5, {1}, 5, 0},     // a count of 1 never moves it
        {"raised", 5, {8, 12}, 5, 0},
        {"at the default", 5, {5}, 5, 0},
        {"no default", 0, {3, 1}, 0, 0},
    };
    for (const Case& c : cases) {
        // Each row starts from a fresh record and a reload, because the row before has moved both
        // the count and the default. The messages are cleared after the load so that only those
        // caused by the steps are counted.
        sim.Update([&](KestrelSimTables& t) { t.limits.default_dept = uint8_t(c.defaultAt); t.limits.max_depts = 8; });
        form.LoadLimits();
        messages.Clear();
        for (int count : c.counts) form.uiMaxDept->SetValue(count);
        EXPECT_EQ(form.uiDefDept->ItemIndex() + 1, c.after) << c.what;
        EXPECT_EQ(messages.Texts(), std::vector<std::string>(size_t(c.shown), "Отдел по умолчанию изменен!")) << c.what;
    }
    // the user's own step down moves it too
    form.uiMaxDept->SetValue(8);
    // Index 7 is department 8, the highest that a count of 8 allows, so a single step down to 7 is
    // enough to push the default to index 6.
    form.uiDefDept->SetItemIndex(7);
    messages.Clear();
    form.uiMaxDept->setFocus();
    QTest::keyClick(form.uiMaxDept, Qt::Key_Down);
    EXPECT_EQ(form.uiMaxDept->Value(), 7);
    EXPECT_EQ(form.uiDefDept->ItemIndex(), 6);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Отдел по умолчанию изменен!"});
}

TEST_F(LimitsTest, EachAmountMustRoundAboveZeroAndFitItsFieldBeforeAnythingIsSent)
{
    // Each row expects exactly one message, even where several fields are bad. The amounts are
    // judged after scaling by 10000: 0.00004 becomes 0.4 and rounds to 0, while 1844674407370956
    // becomes 18446744073709560000, just over the largest 64-bit value, 18446744073709551615.
    struct Case { const char* price; const char* deposit; const char* quantity; const char* message; };
    const Case cases[] = {
        {"0", "1", "1", "Некорректное значением Макс.цены"},
        {"-1", "0", "0", "Некорректное значением Макс.цены"},   // the price is checked first
        {"0.00004", "1", "1", "Некорректное значением Макс.цены"},   // rounds to 0
        {"1", "0", "1", "Некорректное значением Макс.депозита"},
        {"1", "-5", "0", "Некорректное значением Макс.депозита"},
        {"1", "1", "0", "Некорректное значением Макс.количества"},
        // beyond the unsigned 64-bit field (2^64 / 10000 is about 1.8e15)
        {"1e16", "1", "1", "Некорректное значением Макс.цены"},
        {"1", "1844674407370956", "1", "Некорректное значением Макс.депозита"},
        {"1", "1", "1e300", "Некорректное значением Макс.количества"},
    };
    for (const Case& c : cases) {
        messages.Clear();
        sim.ResetCalls();
        TypeInto(*form.uiMaxPrice, c.price);
        TypeInto(*form.uiMaxDeposit, c.deposit);
        TypeInto(*form.uiMaxQuant, c.quantity);
        form.uiSave->click();
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{c.message}) << c.price << " " << c.deposit << " " << c.quantity;
        EXPECT_EQ(sim.Calls(Kind::Hello), 0) << "no connection is opened";
        EXPECT_EQ(sim.Calls(Kind::WriteLimits), 0);
    }
}

TEST_F(LimitsTest, WritesTheRecordBuiltWholeFromTheControls)
{
    struct Case {
        const char* price; const char* deposit; const char* quantity; int count; int choice; bool incass; bool edit;
        uint64_t rawPrice, rawDeposit, rawQuantity; uint32_t flags;
    };
    // The typed amounts show the scaling at its edges: 0.00007 becomes 0.7 and rounds up to 1, and
    // 1000000000000000 becomes 10^19, which fits an unsigned 64-bit field but not a signed one. A
    // null text leaves the loaded value in place.
    const Case cases[] = {
        // values shown from the register go back unchanged; bits the dialog does not show go back as 0
        {nullptr, nullptr, nullptr, 8, 4, true, false, 11500, 12345, 10000, KestrelLimitAutoIncass},
        {"19.99", "0.3", "0.00007", 16, 7, false, true, 199900, 3000, 1, KestrelLimitEditPrice},
        // the count is written as it stands, whatever the default department; no choice writes 0
        {"1000000000000000", "1", "1", 1, -1, true, true, 10000000000000000000ull, 10000, 10000, 3},
    };
    for (const Case& c : cases) {
        form.LoadLimits();
        messages.Clear();
        sim.ResetCalls();
        if (c.price) TypeInto(*form.uiMaxPrice, c.price);
        if (c.deposit) TypeInto(*form.uiMaxDeposit, c.deposit);
        if (c.quantity) TypeInto(*form.uiMaxQuant, c.quantity);
        form.uiDefDept->SetItemIndex(c.choice);
        form.uiMaxDept->SetValue(c.count);
        form.uiAutoIncass->SetChecked(c.incass);
        form.uiEditPrice->SetChecked(c.edit);
        // Drops whatever setting the controls may have reported, so that the comparison below sees
        // the save's message alone.
        messages.Clear();
        form.uiSave->click();
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Выгрузка завершена"}) << c.rawPrice;
        const _KestrelLimits w = Written();
        EXPECT_EQ(w.max_depts, c.count);
        // The index is written plus one, so index 4 gives 5 and the empty choice, -1, gives 0.
        EXPECT_EQ(w.default_dept, c.choice + 1);
        EXPECT_EQ(w.max_price, c.rawPrice);
        EXPECT_EQ(w.max_deposit, c.rawDeposit);
        EXPECT_EQ(w.max_quantity, c.rawQuantity);
        EXPECT_EQ(w.flags, c.flags);
        EXPECT_EQ(sim.Calls(Kind::WriteLimits), 1);
        EXPECT_EQ(sim.Calls(Kind::ReadLimits), 0) << "no fresh read before the write";
        EXPECT_EQ(sim.Calls(Kind::WriteDepts), 0) << "the departments are never written";
        // The next row begins with LoadLimits, which would otherwise read the record this row has
        // just written; a row with null texts relies on the original amounts.
        sim.Update([](KestrelSimTables& t) { t.limits = LimitTables().limits; });
    }
}

TEST_F(LimitsTest, TheDefaultDepartmentIsAPositionAmongTheListedDepartments)
{
    // Numbers 1, 2 and 4 leave a gap, so from the third item on the position in the list and the
    // department number no longer agree.
    sim.Update([](KestrelSimTables& t) {
        t.depts = {};
        t.depts[0] = {1, "One", 0, 0};
        t.depts[1] = {2, "Two", 0, 0};
        t.depts[3] = {4, "Four", 0, 0};
        t.limits.default_dept = 9;   // beyond the listed ones: no choice
    });
    form.LoadLimits();
    EXPECT_EQ(form.uiDefDept->Count(), 3);
    EXPECT_EQ(form.uiDefDept->ItemIndex(), -1);
    form.uiDefDept->SetItemIndex(2);
    form.uiSave->click();
    // The third item is department 4, yet the record receives its position: index 2 plus one is 3.
    EXPECT_EQ(Written().default_dept, 3);
}

TEST_F(LimitsTest, FailuresShowTheirMessageCloseOnceAndLeaveTheDialogAsItWas)
{
    // `openAtMessage` is the number of sessions still open when the message appears. The write
    // failure expects 0, being reported after the close, and the other rows expect 1, a refused
    // connection included.
    struct Case { const char* what; bool refuse; Kind fault; bool save; std::string message; int openAtMessage; };
    const Case cases[] = {
        {"connection on load", true, Kind::Hello, false, "Ошибка подключения 1", 1},
        {"limits read", false, Kind::ReadLimits, false, "Ошибка загрузки данных 1004", 1},
        {"department read", false, Kind::ReadDepts, false, "Ошибка загрузки данных 1004", 1},
        {"connection on save", true, Kind::Hello, true, "Ошибка подключения 1", 1},
        {"write", false, Kind::WriteLimits, true, "Ошибка выгрузки данных 1004", 0},
    };
    // The typed 7 differs from the stored 1.15, so it shows both that a failed load did not
    // overwrite the control and that a failed save did not reach the record.
    TypeInto(*form.uiMaxPrice, "7");
    for (const Case& c : cases) {
        messages.Clear();
        Failing(c.refuse, c.fault, 1, [&] { (c.save ? form.uiSave : form.uiLoad)->click(); });
        ExpectOneFailure(c.message, c.openAtMessage, c.what);
        // The limits are read before the departments, and a failure there must end the load
        // without the second read.
        if (c.fault == Kind::ReadLimits) {
            EXPECT_EQ(sim.Calls(Kind::ReadDepts), 0) << c.what;
        }
        EXPECT_EQ(form.uiMaxPrice->Value(), 7.0) << c.what;
        EXPECT_EQ(form.uiDefDept->Count(), 8) << c.what;
        EXPECT_EQ(sim.Tables().limits.max_price, 11500u) << c.what;
    }
}
