/*
 * Triggers the main window's commands that read from the register and checks the dialogs they
 * open, or that none opens when a read fails. A modal hook receives each dialog while it is on
 * screen, which lets the first test compare its controls with a snapshot of the simulator's tables
 * and the second prove that nothing was shown. Failures are judged by the message, the sessions
 * open at that moment and the reads that no longer took place.
 */
#include "editors/Fdepts.h"
#include "editors/Flimits.h"
#include "editors/Fmacros.h"
#include "editors/Fnetconfig.h"
#include "editors/Fofdparams.h"
#include "editors/Ftext.h"
#include "editors/Ftaxes.h"
#include "editors/Fusers.h"
#include "main/Fmain.h"
#include "platform/ui/cxComboBox.h"
#include "platform/ui/cxDeviceText.h"
#include "platform/ui/cxListBox.h"
#include "platform/ui/cxListView.h"
#include "platform/ui/cxSpinEdit.h"
#include "platform/ui/cxTextEdit.h"
#include "tests/editors/MainWindowFixture.h"

namespace {

// Counts the slots a dialog is expected to list: a number of 0 marks a slot not in use, a number
// above `limit` is left out, and `listed` may refuse further slots. With a limit of 16, the
// numbers 0, 3, 16 and 17 give 2 if `listed` accepts them.
template <class Table, class Listed>
int Used(const Table& table, size_t limit, Listed listed)
{
    int n = 0;
    for (const auto& slot : table) n += (slot.number != 0 && slot.number <= limit && listed(slot)) ? 1 : 0;
    return n;
}

using MainReadersTest = MainWindowTest;

}  // namespace

TEST_F(MainReadersTest, EachCommandOpensItsDialogWithWhatItReadAndDestroysItAfterwards)
{
    // One snapshot serves all the dialogs, since the hook only reads their controls and saves
    // nothing.
    const KestrelSimTables t = sim.Tables();
    const auto all = [](const auto&) { return true; };
    int shown = 0;
    {
        // The comparisons run inside the hook because a dialog is gone once its command returns.
        // The enclosing braces end the hook's life before the final checks.
        TForm::ScopedModalHook hook([&](TForm& form) {
            ++shown;
            if (auto* d = qobject_cast<TFmDepts*>(&form)) {
                EXPECT_EQ(d->parentWidget(), main.get());
                EXPECT_EQ(d->uiDeptList->Count(), Used(t.depts, KestrelDeptSlots, all));
                // The tax choice takes numbers up to 255, a wider range than the tax dialog's own
                // list, which is counted up to KestrelTaxSlots.
                EXPECT_EQ(d->uiTax->Count(), Used(t.taxes, 255, all));
            } else if (auto* x = qobject_cast<TFmTaxes*>(&form)) {
                EXPECT_EQ(x->uiTaxList->Count(), Used(t.taxes, KestrelTaxSlots, all));
            } else if (auto* u = qobject_cast<TFmUsers*>(&form)) {
                // Hidden cashiers stay in the register's table but not in the list, so they are
                // taken out of the expected count.
                EXPECT_EQ(u->uiUserList->Count(),
                          Used(t.users, KestrelUserSlots, [](const auto& s) { return (s.flags & KestrelUserHidden) == 0; }));
                EXPECT_EQ(u->AutoStart(), t.usercfg.autostart);
            } else if (auto* l = qobject_cast<TFmLimits*>(&form)) {
                EXPECT_EQ(l->uiMaxDept->Value(), t.limits.max_depts);
                EXPECT_EQ(l->uiDefDept->Count(), Used(t.depts, 255, all));
            } else if (auto* x = qobject_cast<TFmText*>(&form)) {
                EXPECT_EQ(x->uiOrgInn->Text(), ScreenText(t.org.inn));
                // The first header field holds the text up to the first line break. Without a
                // break, find gives npos and substr then takes the whole header.
                EXPECT_EQ(DeviceText(x->uiHeader1->Text()), t.header.substr(0, t.header.find('\n')));
            } else if (auto* o = qobject_cast<TFmOFDParams*>(&form)) {
                EXPECT_EQ(DeviceText(o->uiAddr->Text()), t.ofd.address);
            } else if (auto* n = qobject_cast<TFmNetConfig*>(&form)) {
                EXPECT_EQ(n->uiAddr->Text(), "192.168.0.115");
            } else if (qobject_cast<TFmMacros*>(&form)) {
                EXPECT_EQ(form.parentWidget(), main.get());
            } else {
                // Catches a command wired to a dialog of another type, which the count of shown
                // dialogs alone would let through.
                ADD_FAILURE() << "unexpected dialog";
            }
        });
        for (QAction* a : {main->cmDepts, main->cmTaxes, main->cmUsers, main->cmLimits, main->cmTexts, main->cmOFD}) {
            EXPECT_TRUE(a->isEnabled());
            a->trigger();
        }
        // neither is offered to the user: the network item is never shown, and no item opens the macros
        main->cmNetworkClick();
        main->N6Click();
    }
    // Six triggered actions and two handlers called directly make eight, so a command that opened
    // nothing would be noticed here.
    EXPECT_EQ(shown, 8);
    EXPECT_FALSE(main->cmNetwork->isVisible());
    EXPECT_TRUE(messages.Texts().empty());
    // The dialogs have the main window as parent, so one that was merely closed would still be
    // found among its children.
    EXPECT_TRUE(main->findChildren<TForm*>().isEmpty());
}

TEST_F(MainReadersTest, AFailedReadShowsItsMessageAndOpensNoDialog)
{
    // `command` points to a member of the main window, which lets a row name its action without
    // holding a window. `openAtMessage` is the number of sessions open when the message appears;
    // it is 1 unless a row says 0.
    struct Case {
        const char* what; QAction* TFmMain::*command; bool refuse; Kind fault; std::string message; int openAtMessage = 1;
    };
    const Case cases[] = {
        {"departments: connection", &TFmMain::cmDepts, true, Kind::Hello, "Ошибка подключения 1"},
        {"departments: department read", &TFmMain::cmDepts, false, Kind::ReadDepts, "Ошибка загрузки данных 1004"},
        {"departments: tax read", &TFmMain::cmDepts, false, Kind::ReadTaxes, "Ошибка загрузки данных 1004"},
        {"taxes: connection", &TFmMain::cmTaxes, true, Kind::Hello, "Ошибка подключения 1"},
        {"taxes: read", &TFmMain::cmTaxes, false, Kind::ReadTaxes, "Ошибка загрузки данных 1004"},
        {"cashiers: connection", &TFmMain::cmUsers, true, Kind::Hello, "Ошибка подключения 1"},
        {"cashiers: cashier read", &TFmMain::cmUsers, false, Kind::ReadUsers, "Ошибка загрузки данных 1004"},
        {"cashiers: configuration read", &TFmMain::cmUsers, false, Kind::ReadUserCfg, "Ошибка загрузки данных 1004"},
        {"limits: connection", &TFmMain::cmLimits, true, Kind::Hello, "Ошибка подключения 1"},
        {"limits: limits read", &TFmMain::cmLimits, false, Kind::ReadLimits, "Ошибка загрузки данных 1004"},
        {"limits: department read", &TFmMain::cmLimits, false, Kind::ReadDepts, "Ошибка загрузки данных 1004"},
        // the texts, the operator and the network report a failed read once the connection is closed
        {"texts: connection", &TFmMain::cmTexts, true, Kind::Hello, "Ошибка подключения 1"},
        {"texts: organisation read", &TFmMain::cmTexts, false, Kind::ReadOrgInfo, "Ошибка загрузки данных 1004", 0},
        {"texts: header read", &TFmMain::cmTexts, false, Kind::ReadHeader, "Ошибка загрузки данных 1004", 0},
        {"texts: footer read", &TFmMain::cmTexts, false, Kind::ReadFooter, "Ошибка загрузки данных 1004", 0},
        {"operator: connection", &TFmMain::cmOFD, true, Kind::Hello, "Ошибка подключения 1"},
        {"operator: read", &TFmMain::cmOFD, false, Kind::ReadOfd, "Ошибка загрузки данных 1004", 0},
    };
    // The count runs over all rows and the network command, and is compared with 0 once at the
    // end.
    int shown = 0;
    TForm::ScopedModalHook hook([&](TForm&) { ++shown; });
    for (const Case& c : cases) {
        messages.Clear();
        Failing(c.refuse, c.fault, 1, [&] { (main.get()->*c.command)->trigger(); });
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{c.message}) << c.what;
        EXPECT_EQ(messages.sink().openAtMessage, std::vector<int>{c.openAtMessage}) << c.what;
        EXPECT_EQ(KestrelSession::OpenSessions(), 0) << c.what;
        // The departments command reads departments before taxes, so a failed first read must
        // prevent the second. The limits row with the same fault passes through this check too.
        if (c.fault == Kind::ReadDepts) {
            EXPECT_EQ(sim.Calls(Kind::ReadTaxes), 0) << c.what;
        }
        // The cashiers come before their configuration, and a failure must stop the command
        // between the two.
        if (c.fault == Kind::ReadUsers) {
            EXPECT_EQ(sim.Calls(Kind::ReadUserCfg), 0) << c.what;
        }
        if (c.fault == Kind::ReadLimits) {
            EXPECT_EQ(sim.Calls(Kind::ReadDepts), 0) << c.what;
        }
        // The texts are read in the order organisation, header, footer. A failure in either of the
        // first two must leave the footer unread, and a failed organisation read must leave the
        // header unread as well.
        if (c.fault == Kind::ReadOrgInfo || c.fault == Kind::ReadHeader) {
            EXPECT_EQ(sim.Calls(Kind::ReadFooter), 0) << c.what;
        }
        if (c.fault == Kind::ReadOrgInfo) {
            EXPECT_EQ(sim.Calls(Kind::ReadHeader), 0) << c.what;
        }
    }
    // the hidden network command, run by its handler
    for (bool refuse : {true, false}) {
        // With `refuse` set the connection fails before the network read is reached, so the same
        // fault kind serves both passes. The refused connection is reported with its session still
        // open, the failed read after the close.
        messages.Clear();
        Failing(refuse, Kind::ReadNetwork, 1, [&] { main->cmNetworkClick(); });
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{refuse ? "Ошибка подключения 1" : "Ошибка загрузки данных 1004"});
        EXPECT_EQ(messages.sink().openAtMessage, std::vector<int>{refuse ? 1 : 0});
    }
    EXPECT_EQ(shown, 0);
}
