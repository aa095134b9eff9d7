/*
 * Tests the cashier dialog: the list with its marks, the editing of an entry, the auto-start
 * choice, and saving with its failures. Apply stores the controls in the entry of the selected row
 * and keeps a new password pending there. Save reads the table again, writes the listed entries
 * over it, then sends the pending passwords and last the configuration. Auto-start is one number
 * for the whole dialog and not a property of an entry: checking the box takes effect on Apply,
 * while unchecking it for the cashier it belongs to takes effect at once.
 */
#include "editors/Fusers.h"
#include "platform/ui/cxCheckBox.h"
#include "platform/ui/cxListView.h"
#include "platform/ui/cxTextEdit.h"
#include "tests/editors/EditorsFixture.h"

namespace {

using kestrel::wire::User;

constexpr uint8_t Active = KestrelUserActive;
constexpr uint8_t Hidden = KestrelUserHidden;

// Listed: slots 1, 2, 3, 5 and 6 (two of them numbered 5); not listed: a hidden slot, an empty one
// and one numbered beyond the table. Cashier 2 starts automatically.
KestrelSimTables UserTables()
{
    KestrelSimTables t = KestrelSimTables::Factory();
    t.users = {};
    // Order of the values: number, attr, barcode, flags, name, extra. The dialog has no control
    // for attr and extra, so they differ in each slot to show that they are carried along with the
    // right cashier.
    t.users[0] = {1, 10, "1111", Active, Cp("Иванов"), 1001};
    // The extra bit 1 has no control in the dialog and must survive an edit of the active box.
    t.users[1] = {2, 20, "2222", Active | 1, "Petrov", 1002};
    t.users[2] = {3, 30, "", 0, "Sidorov", 1003};
    // Active as well as hidden, to show that the hidden flag alone keeps a slot off the list.
    t.users[3] = {4, 40, "4444", Hidden | Active, "Hidden", 1004};
    t.users[4] = {5, 50, "5555", 0, "Fifth", 1005};
    t.users[5] = {5, 60, "6666", Active, "Also fifth", 1006};
    t.users[6] = {17, 70, "7777", Active, "Beyond", 1007};
    t.users[7] = {0, 80, "8888", Active, "Empty", 1008};
    // Auto-start is cashier 2. The second value is the reserved field, set to something other than
    // 0 so that a save can be seen to write 0 there.
    t.usercfg = {2, 7};
    t.passwords.clear();
    return t;
}

bool SameUser(const User& a, const User& b)
{
    return a.number == b.number && a.attr == b.attr && a.barcode == b.barcode && a.flags == b.flags
        && a.name == b.name && a.extra == b.extra;
}

class UsersTest : public LoadedDialogTest<TFmUsers, &TFmUsers::LoadUsers> {
protected:
    UsersTest() : LoadedDialogTest(UserTables()) {}

    std::vector<std::string> Marks() const
    {
        // Reads the second column: "A" for an active cashier, "S" for the auto-start one, "AS" for
        // both, empty for neither.
        std::vector<std::string> marks;
        for (int i = 0; i < form.uiUserList->Count(); ++i) marks.push_back(form.uiUserList->ItemText(i, 1).toStdString());
        return marks;
    }

    void Select(int row) { ClickRow(*form.uiUserList, row); }
};

}  // namespace

TEST_F(UsersTest, ListsVisibleSlotsWithinTheTableWithTheirMarks)
{
    ASSERT_EQ(form.uiUserList->Count(), 5);
    const char* names[] = {"Иванов", "Petrov", "Sidorov", "Fifth", "Also fifth"};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(form.uiUserList->ItemText(i, 0), QString::fromUtf8(names[i]));
    EXPECT_EQ(Marks(), (std::vector<std::string>{"A", "AS", "", "", "A"}));
    EXPECT_EQ(form.AutoStart(), 2);
    EXPECT_EQ(form.uiUserList->ItemIndex(), -1);
    EXPECT_FALSE(form.uiPassword->Enabled());
    EXPECT_EQ(form.uiName->MaxLength(), 14);
    EXPECT_EQ(form.uiBarcode->MaxLength(), 13);

    // Cashier 3 is inactive, so its mark shows that auto-start does not depend on the active flag.
    sim.Update([](KestrelSimTables& t) { t.usercfg.autostart = 3; });
    form.uiLoad->click();
    EXPECT_EQ(Marks(), (std::vector<std::string>{"A", "A", "S", "", "A"}));   // inactive auto-start: "S" alone
    // No listed cashier has number 9, so no row gets an "S" and the load still succeeds.
    sim.Update([](KestrelSimTables& t) { t.usercfg.autostart = 9; });
    form.uiLoad->click();
    EXPECT_EQ(Marks(), (std::vector<std::string>{"A", "A", "", "", "A"}));
}

TEST_F(UsersTest, ShowingACashierFillsTheControlsAndNeverTouchesTheAutoStart)
{
    struct Case { int row; const char* name; const char* barcode; bool active; bool autostart; };
    // Moving from cashier 2 to another clears the box from code. That must not be taken for the
    // user unchecking it, which would set auto-start to 0, so the cases leave cashier 2 and come
    // back to it.
    const Case cases[] = {
        {1, "Petrov", "2222", true, true},
        {0, "Иванов", "1111", true, false},
        {2, "Sidorov", "", false, false},
        {1, "Petrov", "2222", true, true},
    };
    for (const Case& c : cases) {
        // From the second case on a cashier is selected, so this opens the password for editing.
        // Selecting the next one must close it again and restore the placeholder.
        form.uiPwdBtn->click();
        Select(c.row);
        EXPECT_EQ(form.uiName->Text(), QString::fromUtf8(c.name));
        EXPECT_EQ(form.uiBarcode->Text(), c.barcode);
        EXPECT_EQ(form.uiActive->Checked(), c.active);
        EXPECT_EQ(form.uiAutoStart->Checked(), c.autostart);
        EXPECT_EQ(form.uiPassword->Text(), "***");
        EXPECT_FALSE(form.uiPassword->Enabled());
        EXPECT_EQ(form.AutoStart(), 2);
    }
}

TEST_F(UsersTest, AutoStartFollowsTheBoxOfTheCashierItBelongsTo)
{
    // The steps build on one another. A row of -1 keeps what is shown, and autostart and marks are
    // the state after the step, not a change.
    struct Step { const char* what; int row; bool toggle; bool apply; uint8_t autostart; std::vector<std::string> marks; };
    const Step steps[] = {
        {"apply with the box clear on another cashier", 0, false, true, 2, {"A", "AS", "", "", "A"}},
        {"check on a cashier that is not auto-start, no apply", 2, true, false, 2, {"A", "AS", "", "", "A"}},
        {"uncheck it again: not the auto-start cashier", -1, true, false, 2, {"A", "AS", "", "", "A"}},
        {"check for cashier 5 and apply", 3, true, true, 5, {"A", "A", "", "S", "AS"}},   // both slots numbered 5
        {"uncheck after apply: the cashier shown is the auto-start one", -1, true, false, 0, {"A", "A", "", "S", "AS"}},
        {"showing another cashier changes nothing", 1, false, false, 0, {"A", "A", "", "S", "AS"}},
    };
    // Select, then toggle, then apply, as a user would; another order would test the box against
    // the wrong cashier.
    for (const Step& s : steps) {
        if (s.row >= 0) Select(s.row);
        if (s.toggle) form.uiAutoStart->click();
        if (s.apply) form.uiApply->click();
        // The number and the marks can disagree: unchecking sets AutoStart to 0 at once, but the
        // rows keep "S" and "AS" until the list is built again. Apply has dropped the selection by
        // then, so the uncheck goes by the cashier still shown in the controls.
        EXPECT_EQ(form.AutoStart(), s.autostart) << s.what;
        EXPECT_EQ(Marks(), s.marks) << s.what;
    }
    EXPECT_TRUE(messages.Texts().empty());
    form.uiSave->click();
    EXPECT_EQ(sim.Tables().usercfg.autostart, 0);
    // The tables started with 7 here; saving writes 0 and does not carry the old value over.
    EXPECT_EQ(sim.Tables().usercfg.reserved, 0);
}

TEST_F(UsersTest, UncheckingWhileTheAutoStartCashierIsShownClearsItAtOnce)
{
    Select(1);
    form.uiAutoStart->click();
    EXPECT_EQ(form.AutoStart(), 0);
    EXPECT_EQ(Marks()[1], "AS");   // until the list is next rebuilt
    // No Apply comes before this save, so the uncheck alone must be enough to reach the register.
    form.uiSave->click();
    EXPECT_EQ(sim.Tables().usercfg.autostart, 0);
}

TEST_F(UsersTest, ApplyChecksNameThenPassword)
{
    struct Case { bool change; const char* name; const char* password; std::vector<std::string> messages; };
    const Case cases[] = {
        {true, "Petrov", "", {"Пароль не может быть пустым"}},
        {true, "Petrov", "   ", {"Пароль не может быть пустым"}},
        {true, " ", "", {"Имя не может быть пустым"}},
        {false, "Petrov", "", {}},   // without "Сменить" the placeholder passes
        {true, "Petrov", "12 34", {}},
    };
    for (const Case& c : cases) {
        messages.Clear();
        // Selecting again is needed in each case: an accepted Apply drops the selection, and a
        // refused one leaves the password open with its old text.
        Select(1);
        if (c.change) form.uiPwdBtn->click();
        EXPECT_EQ(form.uiPassword->Enabled(), c.change);
        if (c.change) {
            // The placeholder is removed when editing starts, so "***" cannot be stored as a new
            // password by accident.
            EXPECT_EQ(form.uiPassword->Text(), "");
        }
        TypeInto(*form.uiName, QString::fromUtf8(c.name));
        if (c.change) QTest::keyClicks(form.uiPassword, c.password);
        form.uiApply->click();
        EXPECT_EQ(messages.Texts(), c.messages) << c.name << "/" << c.password;
    }
    // The last case was accepted, so Apply itself has closed the password edit and put the
    // placeholder back.
    EXPECT_EQ(form.uiPassword->Text(), "***");
    EXPECT_FALSE(form.uiPassword->Enabled());
}

TEST_F(UsersTest, ApplyStoresTrimmedTextsAndTheActiveBitOnly)
{
    Select(1);
    TypeInto(*form.uiName, "  Петров  ");
    // A barcode of blanks is trimmed to an empty one and accepted, unlike a name or a new
    // password.
    TypeInto(*form.uiBarcode, "   ");
    form.uiActive->click();
    form.uiApply->click();
    const TFmUsers::TUserEntry& u = form.Users()[1];
    EXPECT_EQ(u.name, Cp("Петров"));
    EXPECT_EQ(u.barcode, "");
    EXPECT_EQ(u.flags, 1);   // bit 2 cleared, bit 0 kept
    EXPECT_EQ(u.attr, 20);
    EXPECT_EQ(u.extra, 1002u);
    // Applying rebuilds the list and leaves no row selected, so another edit needs a new click on
    // a row.
    EXPECT_EQ(form.uiUserList->ItemIndex(), -1);
    EXPECT_EQ(form.uiUserList->ItemText(1, 0), "Петров");
    EXPECT_EQ(form.uiUserList->ItemText(1, 1), "S");
    EXPECT_EQ(form.uiName->Text(), "  Петров  ");   // the edits keep what they show

    form.uiApply->click();   // nothing selected now
    Select(0);
    // Seventeen letters are typed, but the edit takes fourteen, so the stored name ends with N.
    TypeInto(*form.uiName, "ABCDEFGHIJKLMNOPQ");
    form.uiApply->click();
    EXPECT_EQ(form.Users()[0].name, "ABCDEFGHIJKLMN");
}

TEST_F(UsersTest, SavingWritesTheListedSlotsOverAFreshReadThenPasswordsThenTheConfiguration)
{
    Select(0);
    TypeInto(*form.uiName, "First");
    form.uiPwdBtn->click();
    TypeInto(*form.uiPassword, QString::fromUtf8("s3cretПароль€\xF0\x9F\x98\x80中"));   // the last two have no cp1251 byte
    form.uiApply->click();
    // The second of the two rows numbered 5. Both entries go to slot index 4 on saving, so the
    // table can keep one of them.
    Select(4);
    TypeInto(*form.uiName, "Later fifth");
    form.uiApply->click();
    // Changes made after the load. Those to slot index 0 are overwritten, since the whole entry is
    // written; those to slots the dialog does not list must be kept.
    sim.Update([](KestrelSimTables& t) {
        t.users[0].attr = 99;
        t.users[0].extra = 99;
        t.users[3].name = "Hidden changed";
        t.users[6].name = "Beyond changed";
        t.users[10] = {11, 1, "b", Active, "Added meanwhile", 11};
    });
    const KestrelSimTables fresh = sim.Tables();
    sim.ResetCalls();
    form.uiSave->click();

    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Выгрузка завершена"});
    // Success is announced after the connection has closed.
    EXPECT_EQ(messages.sink().openAtMessage, std::vector<int>{0});
    const KestrelSimTables t = sim.Tables();
    // attr and extra are back at 10 and 1001, the values loaded at the start, and not the 99 set
    // in the meantime.
    EXPECT_TRUE(SameUser(t.users[0], {1, 10, "1111", Active, "First", 1001}));
    EXPECT_TRUE(SameUser(t.users[1], {2, 20, "2222", Active | 1, "Petrov", 1002}));
    EXPECT_TRUE(SameUser(t.users[4], {5, 60, "6666", Active, "Later fifth", 1006}));   // the later of two fives wins
    // Index 5 belongs here although its cashier is listed: that entry carries number 5 and is
    // written to index 4, so its own old slot keeps the fresh contents.
    for (int slot : {3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15})
        EXPECT_TRUE(SameUser(t.users[size_t(slot)], fresh.users[size_t(slot)])) << "slot index " << slot;
    // One cashier had a password pending, so one is sent; the other entries must not send the
    // placeholder.
    EXPECT_EQ(t.passwords.size(), 1u);
    EXPECT_EQ(t.passwords.count(1), 1u);
    EXPECT_EQ(t.passwords.at(1), Cp("s3cretПароль€"));
    EXPECT_EQ(t.usercfg.autostart, 2);
    EXPECT_EQ(sim.Calls(Kind::WritePassword), 1);
    EXPECT_EQ(sim.Calls(Kind::WriteUserCfg), 1);
    EXPECT_FALSE(form.Users()[0].newPassword.has_value());   // sent: a second save does not resend it

    // The counts were not reset, so a total that stays at 1 means the second save sent no
    // password.
    form.uiSave->click();
    EXPECT_EQ(sim.Calls(Kind::WritePassword), 1);
}

TEST_F(UsersTest, FailuresShowTheirMessageWithTheCodeAndWriteNothingFurther)
{
    struct Case {
        const char* what;
        bool refuse;
        Kind fault;
        bool save;
        std::string message;
        int userWrites, passwordWrites, cfgWrites;
        int openAtMessage;   // 1: shown before the connection closed, 0: after
    };
    // The three counts show how far the save got: cashiers, then passwords, then configuration. A
    // failing command is counted too, so a failed password write gives 1, 1, 0.
    const Case cases[] = {
        {"connection on save", true, Kind::Hello, true, "Ошибка подключения 1", 0, 0, 0, 1},
        {"fresh read", false, Kind::ReadUsers, true, "Ошибка синхронизации 1004", 0, 0, 0, 1},
        {"cashier write", false, Kind::WriteUsers, true, "Ошибка выгрузки данных 1004", 1, 0, 0, 0},
        {"password write", false, Kind::WritePassword, true, "Ошибка выгрузки данных 1004", 1, 1, 0, 0},
        {"configuration write", false, Kind::WriteUserCfg, true, "Ошибка выгрузки данных 1004", 1, 1, 1, 0},
        {"connection on load", true, Kind::Hello, false, "Ошибка подключения 1", 0, 0, 0, 1},
        {"cashier read", false, Kind::ReadUsers, false, "Ошибка загрузки данных 1004", 0, 0, 0, 0},
        {"configuration read", false, Kind::ReadUserCfg, false, "Ошибка загрузки данных 1004", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // a fresh pending password and auto-start change for every case
        Select(0);
        form.uiPwdBtn->click();
        QTest::keyClicks(form.uiPassword, "pw");
        // The dialog keeps auto-start 1 from the case before, so the box may be checked already,
        // and a plain click would then clear it.
        if (!form.uiAutoStart->Checked()) form.uiAutoStart->click();
        form.uiApply->click();
        // Without this pending change the later check for 2 in the register would prove nothing,
        // so the test stops here if it is missing.
        ASSERT_EQ(form.AutoStart(), 1);
        messages.Clear();
        // Sets the register back to auto-start 2 with no passwords, so that whatever is found
        // there afterwards comes from this case.
        sim.Update([](KestrelSimTables& t) { t.usercfg = {2, 0}; t.passwords.clear(); });
        const KestrelSimTables before = sim.Tables();
        Failing(c.refuse, c.fault, 1, [&] { (c.save ? form.uiSave : form.uiLoad)->click(); });

        EXPECT_EQ(messages.Texts(), std::vector<std::string>{c.message});
        EXPECT_EQ(messages.sink().openAtMessage, std::vector<int>{c.openAtMessage});
        EXPECT_EQ(KestrelSession::OpenSessions(), 0);
        EXPECT_EQ(sim.Calls(Kind::WriteUsers), c.userWrites);
        EXPECT_EQ(sim.Calls(Kind::WritePassword), c.passwordWrites);
        EXPECT_EQ(sim.Calls(Kind::WriteUserCfg), c.cfgWrites);
        // The cashiers were read without error here, yet the dialog must not take them over,
        // because the load as a whole failed.
        if (c.fault == Kind::ReadUserCfg) {
            EXPECT_EQ(sim.Calls(Kind::ReadUsers), 1);
        }
        const KestrelSimTables after = sim.Tables();
        EXPECT_EQ(after.usercfg.autostart, 2);
        // Passwords go out before the configuration, so when the latter fails the password has
        // already been stored. It is then no longer pending, although the save reported an error.
        const bool passwordSent = c.fault == Kind::WriteUserCfg;
        EXPECT_EQ(after.passwords.empty(), !passwordSent);
        // Once the cashier write succeeds, slot index 4 holds the later of the two cashiers
        // numbered 5, so the table may rightly differ from before. The comparison is limited to
        // the cases where nothing was stored.
        if (c.userWrites == 0 || c.fault == Kind::WriteUsers) {
            for (size_t i = 0; i < after.users.size(); ++i) EXPECT_TRUE(SameUser(after.users[i], before.users[i]));
        }
        // a failed exchange leaves the dialog as it was: the entries, the auto-start and what is pending
        EXPECT_EQ(form.AutoStart(), 1);
        EXPECT_EQ(form.Users().size(), 5u);
        EXPECT_EQ(form.Users()[0].newPassword.has_value(), !passwordSent);
    }
}
