/*
 * Drives the departments dialog against a simulated register and compares the dialog's entries,
 * the messages it shows, and the register's tables with the calls that reached it. An edit travels
 * in two steps: applying moves the fields into the selected entry, and saving lays the entries
 * over a freshly read table and writes that back. All tests but the last start from a dialog
 * already shown and loaded; the last builds its surroundings by hand because the fixture has its
 * table built in.
 */
#include <QPushButton>

#include "editors/Fdepts.h"
#include "platform/ui/cxComboBox.h"
#include "platform/ui/cxLabel.h"
#include "platform/ui/cxListBox.h"
#include "platform/ui/cxTextEdit.h"
#include "tests/editors/EditorsFixture.h"

namespace {

using kestrel::wire::Dept;
using kestrel::wire::Tax;

// Slots 1-4 and 6 used, 5 empty with leftovers, 7 numbered beyond the table; taxes 1, 2, 4, 5 used.
KestrelSimTables DeptTables()
{
    KestrelSimTables t = KestrelSimTables::Factory();
    // The factory rows go first, so the slots filled below are the only ones in use.
    t.depts = {};
    t.depts[0] = {1, "Bakery", 1, 11};
    t.depts[1] = {2, Cp("Молоко"), 2, 22};
    t.depts[2] = {3, "No tax", 0, 33};
    t.depts[3] = {4, "Fourth", 4, 44};
    t.depts[4] = {0, "left over", 3, 55};
    t.depts[5] = {6, "Sixth", 5, 66};
    t.depts[6] = {20, "Beyond", 1, 77};
    t.taxes = {};
    // Rates are in hundredths of a percent: 2000 shows as 20.00%, and the 10 further down as
    // 0.10%.
    t.taxes[0] = {1, Cp("НДС 20%"), 2000, 1};
    t.taxes[1] = {2, Cp("НДС 10%"), 1000, 0};
    // This gap shifts the later taxes: number 4 is listed third and number 5 fourth, so a position
    // can be told from a number.
    t.taxes[2] = {0, "unused", 700, 0};
    t.taxes[3] = {4, Cp("Без НДС"), 10, 0};
    t.taxes[4] = {5, "Special", 1850, 1};
    return t;
}

// Names are compared as the register stores them, so non-ASCII text on either side has to go
// through Cp first.
bool SameDept(const Dept& a, const Dept& b)
{
    return a.number == b.number && a.name == b.name && a.tax == b.tax && a.attr == b.attr;
}

// Rows in these tests are list positions, not slots: rows 0 to 3 are slot indexes 0 to 3, but row
// 4 is slot index 5, because the empty slot index 4 is not listed.
class DeptsTest : public LoadedDialogTest<TFmDepts, &TFmDepts::LoadDepts> {
protected:
    DeptsTest() : LoadedDialogTest(DeptTables()) {}

    QStringList ListTexts() const
    {
        QStringList texts;
        for (int i = 0; i < form.uiDeptList->Count(); ++i) texts << form.uiDeptList->ItemText(i);
        return texts;
    }
};

}  // namespace

TEST_F(DeptsTest, ListsTheUsedSlotsWithinTheTableInSlotOrderWithNothingChosen)
{
    EXPECT_EQ(ListTexts(), QStringList({"Bakery", "Молоко", "No tax", "Fourth", "Sixth"}));
    ASSERT_EQ(form.Depts().size(), 5u);
    // The entry keeps its register number although it is listed fifth; saving finds the slot by
    // that number.
    EXPECT_EQ(form.Depts()[4].number, 6);
    EXPECT_EQ(form.uiTax->Count(), 4);
    EXPECT_EQ(form.uiTax->itemText(2), "Без НДС");
    EXPECT_EQ(form.uiDeptList->ItemIndex(), -1);
    EXPECT_EQ(form.uiTax->ItemIndex(), -1);
    EXPECT_EQ(form.uiName->Text(), "");
    EXPECT_EQ(form.uiTaxValue->Caption(), "00.00%");
    EXPECT_EQ(form.uiName->MaxLength(), 12);
    EXPECT_EQ(form.windowTitle(), "Отделы");
}

// A department's tax field is a 1-based position in the tax list, not a tax number. Tax 4
// therefore selects choice 3, and 0 or a position past the end selects none.
TEST_F(DeptsTest, ShowingADepartmentChoosesItsTaxByPositionAndShowsTheRate)
{
    struct Case { int row; const char* name; int choice; const char* rate; };
    // The order of the cases matters: the two without a choice expect the rate left by the case
    // before them.
    const Case cases[] = {
        {0, "Bakery", 0, "20.00%"},
        {3, "Fourth", 3, "18.50%"},   // tax 4 is the fourth listed one, the tax numbered 5
        {2, "No tax", -1, "18.50%"},  // no choice: the label keeps its text
        {1, "Молоко", 1, "10.00%"},
        {4, "Sixth", -1, "10.00%"},   // tax 5 lies beyond the four listed taxes
    };
    for (const Case& c : cases) {
        ClickRow(*form.uiDeptList, c.row);
        EXPECT_EQ(form.uiDeptList->ItemIndex(), c.row);
        EXPECT_EQ(form.uiName->Text(), QString::fromUtf8(c.name)) << c.row;
        EXPECT_EQ(form.uiTax->ItemIndex(), c.choice) << c.row;
        EXPECT_EQ(form.uiTaxValue->Caption(), c.rate) << c.row;
    }
    form.uiTax->SetItemIndex(2);   // a choice made in code shows its rate too
    EXPECT_EQ(form.uiTaxValue->Caption(), "0.10%");
    EXPECT_TRUE(messages.Texts().empty());
}

// The cases run on one dialog and build on each other, so a row starts with what an earlier case
// applied to it.
TEST_F(DeptsTest, ApplyingMovesTheTrimmedNameAndTheChosenTaxIntoTheEntry)
{
    struct Case {
        int row;
        const char* typed;
        int pick;   // the tax choice the user picks; -1 = none picked
        const char* message;
        const char* name;   // expected, UTF-8
        uint8_t tax;
    };
    // A pick is 0-based and stored as pick + 1, so pick 1 gives tax 2. The rejected blank name
    // comes with pick 2, yet the tax stays 1: a refused apply stores neither field.
    const Case cases[] = {
        {0, "   ", 2, "Имя не может быть пустым", "Bakery", 1},
        {0, "  Хлеб \t", 1, "", "Хлеб", 2},
        {2, "Tax free", -1, "", "Tax free", 0},     // tax 0 stays 0
        {4, "Sixth 2", -1, "", "Sixth 2", 5},       // a tax beyond the listed ones is kept
        {4, "Sixth", 0, "", "Sixth", 1},
        {3, "ABCDEFGHIJKLMNO", -1, "", "ABCDEFGHIJKL", 4},   // 12 characters at most
    };
    for (const Case& c : cases) {
        messages.Clear();
        // This has to be a copy, because applying changes the entry in place.
        const TFmDepts::TDeptEntry before = form.Depts()[size_t(c.row)];
        ClickRow(*form.uiDeptList, c.row);
        TypeInto(*form.uiName, QString::fromUtf8(c.typed));
        if (c.pick >= 0) form.uiTax->SetItemIndex(c.pick);
        form.uiApply->click();
        const auto& after = form.Depts()[size_t(c.row)];
        EXPECT_EQ(messages.Texts(), *c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{}) << c.typed;
        // The entry holds single-byte text while the list shows Unicode, so each is compared in
        // its own encoding.
        EXPECT_EQ(after.name, Cp(c.name)) << c.typed;
        EXPECT_EQ(form.uiDeptList->ItemText(c.row), QString::fromUtf8(c.name)) << c.typed;
        EXPECT_EQ(after.tax, c.tax) << c.typed;
        EXPECT_EQ(after.number, before.number);
        EXPECT_EQ(after.attr, before.attr);
    }
}

// Covers both ways to have no selection: the first load, and a reload that drops an existing one.
TEST_F(DeptsTest, ApplyWithNoDepartmentSelectedChangesNothing)
{
    const auto before = form.Depts();
    form.uiName->SetText("Changed");
    form.uiApply->click();
    ClickRow(*form.uiDeptList, 1);
    form.uiLoad->click();   // a reload leaves nothing selected
    form.uiName->SetText("Changed");
    form.uiApply->click();
    EXPECT_TRUE(messages.Texts().empty());
    ASSERT_EQ(form.Depts().size(), before.size());
    for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(form.Depts()[i].name, before[i].name);
}

TEST_F(DeptsTest, EditsAreLostWhenAnotherDepartmentIsSelectedFirst)
{
    ClickRow(*form.uiDeptList, 0);
    TypeInto(*form.uiName, "Lost");
    ClickRow(*form.uiDeptList, 1);
    ClickRow(*form.uiDeptList, 0);
    // Coming back to the row refilled the field from the entry, so this applies "Bakery" again.
    form.uiApply->click();
    EXPECT_EQ(form.Depts()[0].name, "Bakery");
}

TEST_F(DeptsTest, SavingOverwritesTheSlotsOfTheEntriesNumbersOverAFreshRead)
{
    // Row 4 is department 6, so the edit has to end up in slot index 5.
    ClickRow(*form.uiDeptList, 4);
    TypeInto(*form.uiName, "Renamed");
    form.uiTax->SetItemIndex(1);
    form.uiApply->click();
    // the register changes after the dialog's read: the fresh read must be the base of the write
    sim.Update([](KestrelSimTables& t) {
        // Slot index 0 belongs to a listed entry, so these two changes are to be overwritten; the
        // three slots changed below belong to none and have to survive.
        t.depts[0].attr = 99;
        t.depts[0].name = "Changed meanwhile";
        t.depts[4] = {0, "new leftover", 2, 56};
        t.depts[6] = {20, "Beyond 2", 3, 78};
        t.depts[15] = {16, "Added meanwhile", 1, 16};
    });
    // Taken after the outside changes and before the save, this is the expected content of the
    // slots the save leaves alone.
    const KestrelSimTables fresh = sim.Tables();
    sim.ResetCalls();
    form.uiSave->click();

    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Выгрузка завершена"});
    EXPECT_EQ(messages.sink().openAtMessage, std::vector<int>{0});
    const KestrelSimTables t = sim.Tables();
    EXPECT_TRUE(SameDept(t.depts[0], {1, "Bakery", 1, 11}));   // the entry's values, its attr included
    EXPECT_TRUE(SameDept(t.depts[5], {6, "Renamed", 2, 66}));  // by its number, though listed fifth
    // These are the slots without a listed entry, including the empty one and the one numbered 20.
    for (int slot : {4, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15})
        EXPECT_TRUE(SameDept(t.depts[size_t(slot)], fresh.depts[size_t(slot)])) << "slot index " << slot;
    EXPECT_EQ(sim.Calls(Kind::ReadDepts), 1);
    EXPECT_EQ(sim.Calls(Kind::WriteDepts), 1);
    EXPECT_EQ(sim.Calls(Kind::WriteTaxes), 0);
    EXPECT_EQ(form.Depts()[0].name, "Bakery");   // the dialog is not reloaded
}

TEST_F(DeptsTest, FailuresShowTheirMessageWithTheCodeAndWriteNothingFurther)
{
    struct Case {
        const char* what;
        bool refuse;
        // Ignored when `refuse` is set, since Failing then injects no fault; Kind::Hello only
        // fills the field.
        Kind fault;
        int nth;
        bool save;
        std::string message;
        int openAtMessage;   // 1: shown before the connection closed, 0: after
    };
    const Case cases[] = {
        {"connection on save", true, Kind::Hello, 0, true, "Ошибка подключения 1", 1},
        {"fresh read", false, Kind::ReadDepts, 1, true, "Ошибка синхронизации 1004", 1},
        {"write", false, Kind::WriteDepts, 1, true, "Ошибка выгрузки данных 1004", 0},
        {"connection on load", true, Kind::Hello, 0, false, "Ошибка подключения 1", 1},
        {"department read", false, Kind::ReadDepts, 1, false, "Ошибка загрузки данных 1004", 1},
        {"tax read", false, Kind::ReadTaxes, 1, false, "Ошибка загрузки данных 1004", 1},
    };
    // The applied but unsaved name makes both directions visible: a load that went through would
    // bring "Bakery" back, and a write that went through would change the register.
    ClickRow(*form.uiDeptList, 0);
    TypeInto(*form.uiName, "Edited");
    form.uiApply->click();
    const KestrelSimTables before = sim.Tables();
    for (const Case& c : cases) {
        messages.Clear();
        Failing(c.refuse, c.fault, c.nth, [&] { (c.save ? form.uiSave : form.uiLoad)->click(); });
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{c.message}) << c.what;
        EXPECT_EQ(messages.sink().openAtMessage, std::vector<int>{c.openAtMessage}) << c.what;
        EXPECT_EQ(KestrelSession::OpenSessions(), 0) << c.what;
        // The simulator counts a write it answers with an error, so the write case expects 1 and
        // the others 0.
        EXPECT_EQ(sim.Calls(Kind::WriteDepts), c.fault == Kind::WriteDepts ? 1 : 0) << c.what;
        if (!c.save) {
            // Departments are read before taxes, so a failed department read must end the load
            // without asking for taxes.
            EXPECT_EQ(sim.Calls(Kind::ReadTaxes), c.fault == Kind::ReadTaxes ? 1 : 0) << c.what;
        }
        const KestrelSimTables after = sim.Tables();
        for (size_t i = 0; i < after.depts.size(); ++i) EXPECT_TRUE(SameDept(after.depts[i], before.depts[i])) << c.what;
        // a failed reload keeps the dialog as it was
        EXPECT_EQ(form.Depts()[0].name, "Edited") << c.what;
        EXPECT_EQ(form.uiDeptList->Count(), 5) << c.what;
    }
}

TEST(DeptsEmpty, AnEmptyRegisterOpensAnEmptyListAndSavingWritesTheFreshTableBack)
{
    KestrelSimTables tables = KestrelSimTables::Factory();
    tables.depts = {};
    tables.depts[3] = {0, "old", 2, 9};
    QTemporaryDir config;
    SetConfigFolder(config.path().toStdString());
    // Runs on every way out, including the early return of a failed ASSERT_TRUE, and before
    // `config` removes its directory, because locals are destroyed in reverse order.
    struct ConfigFolderBack { ~ConfigFolderBack() { SetConfigFolder(""); } } configFolderBack;
    ScopedRestore<String> savedAddress{DeviceAddress};
    ScopedRestore<int> savedPort{DevicePort};
    KestrelSimulator sim(tables);
    ASSERT_TRUE(sim.Start());
    DeviceAddress = "127.0.0.1";
    DevicePort = sim.port();
    ScopedMessageRecorder messages;
    TFmDepts form(nullptr);
    form.LoadDepts();
    EXPECT_EQ(form.uiDeptList->Count(), 0);
    form.SaveDepts();
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Выгрузка завершена"});
    EXPECT_EQ(sim.Calls(KestrelSimulator::Kind::WriteDepts), 1);
    const auto after = sim.Tables();
    // With no entries to lay over it, the table read is the table written, leftovers in slot index
    // 3 included.
    for (size_t i = 0; i < after.depts.size(); ++i) EXPECT_TRUE(SameDept(after.depts[i], tables.depts[i])) << i;
    SetConfigFolder("");
}
