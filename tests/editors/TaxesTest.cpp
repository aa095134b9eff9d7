/*
 * Tests the tax table dialog: which slots it lists, how Apply checks and stores an edit, and how
 * Save merges the edits into the register. An edit travels in two stages: Apply moves the controls
 * into the entry of the selected row, and Save later writes the entries to the simulated register.
 * The tests therefore look at form.Taxes() after Apply and at sim.Tables() after Save. Rates are
 * integers in hundredths of a percent on the register's side and percent values in the control.
 */
#include "editors/Ftaxes.h"
#include "platform/ui/cxCalcEdit.h"
#include "platform/ui/cxCheckBox.h"
#include "platform/ui/cxListBox.h"
#include "platform/ui/cxTextEdit.h"
#include "tests/editors/EditorsFixture.h"

namespace {

using kestrel::wire::Tax;

// Slots 1, 2 and 4 used, 3 empty, 5 numbered beyond the table.
KestrelSimTables TaxTables()
{
    KestrelSimTables t = KestrelSimTables::Factory();
    t.taxes = {};
    // Order of the values: number, name, rate, inclusive. A rate of 2000 stands for 20.00 %. The
    // slot index is one less than the number, which the save test relies on.
    t.taxes[0] = {1, Cp("НДС 20%"), 2000, 1};
    t.taxes[1] = {2, "Reduced", 909, 0};
    t.taxes[2] = {0, "unused", 700, 1};
    t.taxes[3] = {4, "Odd", 10000, 0};
    t.taxes[4] = {9, "Beyond", 5, 1};
    return t;
}

bool SameTax(const Tax& a, const Tax& b)
{
    return a.number == b.number && a.name == b.name && a.rate == b.rate && a.inclusive == b.inclusive;
}

class TaxesTest : public LoadedDialogTest<TFmTaxes, &TFmTaxes::LoadTaxes> {
protected:
    TaxesTest() : LoadedDialogTest(TaxTables()) {}
};

}  // namespace

TEST_F(TaxesTest, ListsTheUsedSlotsWithinTheTableAndShowsRatesInPercent)
{
    // Five slots are filled, but number 0 marks an unused one and number 9 lies beyond the table,
    // so three rows remain. Row 2 is thus tax number 4, not 3.
    ASSERT_EQ(form.uiTaxList->Count(), 3);
    EXPECT_EQ(form.uiTaxList->ItemText(0), "НДС 20%");
    EXPECT_EQ(form.uiTaxList->ItemIndex(), -1);
    EXPECT_EQ(form.uiValue->Value(), 0.0);
    EXPECT_FALSE(form.uiInclusive->Checked());
    EXPECT_EQ(form.uiName->MaxLength(), 19);

    struct Case { int row; const char* name; double value; const char* shown; bool inclusive; };
    const Case cases[] = {
        {0, "НДС 20%", 20.0, "20.00%", true},
        {1, "Reduced", 9.09, "9.09%", false},
        {2, "Odd", 100.0, "100.00%", false},   // shown as read
    };
    for (const Case& c : cases) {
        ClickRow(*form.uiTaxList, c.row);
        EXPECT_EQ(form.uiName->Text(), QString::fromUtf8(c.name));
        EXPECT_EQ(form.uiValue->Value(), c.value);
        EXPECT_EQ(form.uiValue->text(), c.shown);
        EXPECT_EQ(form.uiInclusive->Checked(), c.inclusive);
    }
}

TEST_F(TaxesTest, ApplyChecksNameThenRateAndStoresTheRateRoundedHalvesToEven)
{
    struct Case { const char* name; double value; bool inclusive; const char* message; uint16_t rate; };
    // All cases edit the same entry one after another, so the rate given for a refused case is the
    // one stored before it: 9999 stays through the four refusals that follow 99.994.
    const Case cases[] = {
        {"Zero", 0, false, "", 0},
        {"Top", 99.99, true, "", 9999},
        {"Top", 99.994, true, "", 9999},
        {"Top", 99.995, true, "Значение ставки некорректное", 9999},   // rounds to 100 %
        {"Top", 100, true, "Значение ставки некорректное", 9999},
        {"Top", -0.01, true, "Значение ставки некорректное", 9999},
        {"  ", 150, true, "Имя не может быть пустым", 9999},            // the name is checked first
        {"Half", 18.5, false, "", 1850},
        {"Nines", 9.09, false, "", 909},
        {"Eights", 18.18, false, "", 1818},
        {"Small", 0.29, false, "", 29},
        {"Down", 12.344, false, "", 1234},
        {"Up", 12.346, false, "", 1235},
        {"ABCDEFGHIJKLMNOPQRSTUVW", 1, false, "", 100},   // 19 characters can be typed, no more
    };
    // One click serves all the cases, because Apply in this dialog leaves the row selected.
    ClickRow(*form.uiTaxList, 1);
    std::string lastName = "Reduced";
    for (const Case& c : cases) {
        messages.Clear();
        TypeInto(*form.uiName, QString::fromUtf8(c.name));
        // The value is set directly, so the control holds the exact double, such as 99.995, when
        // Apply converts it.
        form.uiValue->SetValue(c.value);
        form.uiInclusive->SetChecked(c.inclusive);
        form.uiApply->click();
        const TFmTaxes::TTaxEntry& t = form.Taxes()[1];
        const bool refused = *c.message != 0;
        EXPECT_EQ(messages.Texts(), refused ? std::vector<std::string>{c.message} : std::vector<std::string>{}) << c.value;
        // Expected name after an accepted edit: trimmed, then cut to the 19 characters the edit
        // takes, so the last case gives ABCDEFGHIJKLMNOPQRS. After a refusal the previous name
        // must still stand, both in the entry and in the list.
        if (!refused) lastName = TcxTextEdit::Trimmed(QString::fromUtf8(c.name)).left(19).toStdString();
        EXPECT_EQ(t.name, lastName) << c.value;
        EXPECT_EQ(t.rate, c.rate) << c.value;
        EXPECT_EQ(form.uiTaxList->ItemText(1).toStdString(), lastName) << c.value;
        EXPECT_EQ(t.number, 2);
    }
}

TEST_F(TaxesTest, ARateShownFromTheRegisterIsStoredBackUnchanged)
{
    ClickRow(*form.uiTaxList, 1);   // 909
    TypeInto(*form.uiName, "  Renamed ");
    // The rate control was not touched, so it still holds 9.09, and converting that must give 909
    // and not a neighbour.
    form.uiApply->click();
    EXPECT_EQ(form.Taxes()[1].rate, 909);
    EXPECT_EQ(form.Taxes()[1].name, "Renamed");

    ClickRow(*form.uiTaxList, 2);   // 10000 is refused until a valid rate is entered
    // The register may hold 10000, shown as 100.00 %, but Apply accepts at most 9999. Even an edit
    // of the name alone would be refused for this entry.
    form.uiApply->click();
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Значение ставки некорректное"});
    EXPECT_EQ(form.Taxes()[2].rate, 10000);
}

TEST_F(TaxesTest, ApplyWithNoTaxSelectedChangesNothing)
{
    form.uiName->SetText("X");
    form.uiApply->click();
    ClickRow(*form.uiTaxList, 0);
    // Loading again drops the selection made just before, so the second Apply has no row to store
    // into, just like the first.
    form.uiLoad->click();
    form.uiName->SetText("X");
    form.uiApply->click();
    EXPECT_TRUE(messages.Texts().empty());
    EXPECT_EQ(form.Taxes()[0].name, Cp("НДС 20%"));
}

TEST_F(TaxesTest, SavingPutsEachEntryIntoTheSlotOfItsNumberOverAFreshRead)
{
    // Row 2 holds tax number 4, so its edit has to land in slot index 3 and not in index 2.
    ClickRow(*form.uiTaxList, 2);
    TypeInto(*form.uiName, "Fourth");
    form.uiValue->SetValue(5);
    form.uiInclusive->SetChecked(true);
    form.uiApply->click();
    // The register changes after the dialog was loaded. Slot index 0 has an entry in the dialog
    // and is overwritten, so its rate returns from 1 to 2000. Indexes 2 and 4 have none, so what
    // they hold now must survive the save.
    sim.Update([](KestrelSimTables& t) {
        t.taxes[0].rate = 1;
        t.taxes[2] = {0, "changed meanwhile", 100, 0};
        t.taxes[4] = {5, "added meanwhile", 300, 1};
    });
    // Taken after the change and before the save, as the measure for the slots that must stay
    // untouched.
    const KestrelSimTables fresh = sim.Tables();
    form.uiSave->click();

    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Выгрузка завершена"});
    const KestrelSimTables t = sim.Tables();
    EXPECT_TRUE(SameTax(t.taxes[0], {1, Cp("НДС 20%"), 2000, 1}));
    EXPECT_TRUE(SameTax(t.taxes[1], {2, "Reduced", 909, 0}));
    EXPECT_TRUE(SameTax(t.taxes[3], {4, "Fourth", 500, 1}));
    EXPECT_TRUE(SameTax(t.taxes[2], fresh.taxes[2]));
    EXPECT_TRUE(SameTax(t.taxes[4], fresh.taxes[4]));
}

TEST_F(TaxesTest, FailuresShowTheirMessageWithTheCodeAndWriteNothingFurther)
{
    struct Case { const char* what; bool refuse; Kind fault; bool save; std::string message; int openAtMessage; };
    // Only the failed write is reported with the session already closed; the other failures show
    // their message while it is still open.
    const Case cases[] = {
        {"connection on save", true, Kind::Hello, true, "Ошибка подключения 1", 1},
        {"fresh read", false, Kind::ReadTaxes, true, "Ошибка синхронизации 1004", 1},
        {"write", false, Kind::WriteTaxes, true, "Ошибка выгрузки данных 1004", 0},
        {"connection on load", true, Kind::Hello, false, "Ошибка подключения 1", 1},
        {"read", false, Kind::ReadTaxes, false, "Ошибка загрузки данных 1004", 1},
    };
    // This edit is applied but not saved. It must outlive each failure, including a failed load,
    // and must not reach the register.
    ClickRow(*form.uiTaxList, 0);
    TypeInto(*form.uiName, "Edited");
    form.uiApply->click();
    const KestrelSimTables before = sim.Tables();
    for (const Case& c : cases) {
        messages.Clear();
        Failing(c.refuse, c.fault, 1, [&] { (c.save ? form.uiSave : form.uiLoad)->click(); });
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{c.message}) << c.what;
        EXPECT_EQ(messages.sink().openAtMessage, std::vector<int>{c.openAtMessage}) << c.what;
        EXPECT_EQ(KestrelSession::OpenSessions(), 0) << c.what;
        // A command that fails is still counted, so the write case expects one call; in the others
        // the sequence must end before it gets there.
        EXPECT_EQ(sim.Calls(Kind::WriteTaxes), c.fault == Kind::WriteTaxes ? 1 : 0) << c.what;
        const KestrelSimTables after = sim.Tables();
        for (size_t i = 0; i < after.taxes.size(); ++i) EXPECT_TRUE(SameTax(after.taxes[i], before.taxes[i])) << c.what;
        EXPECT_EQ(form.Taxes()[0].name, "Edited") << c.what;
    }
}
