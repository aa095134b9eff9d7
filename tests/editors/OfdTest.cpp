/*
 * Drives the OFD settings dialog against a simulated register and checks what it shows, refuses
 * and writes. The fixture starts from the record built by OfdTables and has it loaded into the
 * controls before a test body runs. A test then types, clicks Save or Load, and compares the texts
 * gathered in messages, the record held in sim and the controls themselves. All three keep their
 * state from one case of a loop to the next, so the loops clear messages before they click.
 */
#include "editors/Fofdparams.h"
#include "platform/ui/cxButton.h"
#include "platform/ui/cxCalcEdit.h"
#include "platform/ui/cxTextEdit.h"
#include "tests/editors/EditorsFixture.h"

namespace {

KestrelSimTables OfdTables()
{
    KestrelSimTables t = KestrelSimTables::Factory();
    // Filled by position: address, port, connection timer 30, poll timer 60, site, INN. The two
    // timers differ, so a dialog that swapped them would fail the first test.
    t.ofd = {"ofd.example.ru", 21101, 30, 60, "www.nalog.gov.ru", "7704211201"};
    return t;
}

class OfdTest : public LoadedDialogTest<TFmOFDParams, &TFmOFDParams::LoadOFD> {
protected:
    OfdTest() : LoadedDialogTest(OfdTables()) {}

    // Valid values in every control.
    void FillValid()
    {
        TypeInto(*form.uiAddr, "ofd.example.ru");
        TypeInto(*form.uiPort, "8080");
        TypeInto(*form.uiTimerQ, "60");
        TypeInto(*form.uiTimerC, "30");
        // Differs from the site in the loaded record, which lets the failure test tell the
        // control's text from the stored one.
        TypeInto(*form.uiSite, "check.example.ru");
        TypeInto(*form.uiOFDInn, "1234567890");
    }
};

}  // namespace

TEST_F(OfdTest, ShowsThePollTimerAboveTheConnectionTimerAndWritesTheRecordBackUnchanged)
{
    EXPECT_EQ(form.windowTitle(), "Настройки ОФД");
    EXPECT_EQ(form.uiAddr->Text(), "ofd.example.ru");
    EXPECT_EQ(form.uiPort->Value(), 21101);
    EXPECT_EQ(form.uiTimerQ->Value(), 60) << "the upper timer is the record's poll timer";
    EXPECT_EQ(form.uiTimerC->Value(), 30);
    EXPECT_EQ(form.uiSite->Text(), "www.nalog.gov.ru");
    EXPECT_EQ(form.uiOFDInn->Text(), "7704211201");
    EXPECT_EQ(form.uiAddr->MaxLength(), 63);
    EXPECT_EQ(form.uiSite->MaxLength(), 63);
    EXPECT_EQ(form.uiOFDInn->MaxLength(), 12);
    form.uiSave->click();
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Выгрузка завершена"});
    const auto w = sim.Tables().ofd;
    EXPECT_EQ(w.address, "ofd.example.ru");
    EXPECT_EQ(w.port, 21101);
    EXPECT_EQ(w.conn_timer, 30);
    EXPECT_EQ(w.poll_timer, 60);
    EXPECT_EQ(w.site, "www.nalog.gov.ru");
    EXPECT_EQ(w.inn, "7704211201");
}

TEST_F(OfdTest, ChecksInTheirOrderAndTheFirstFailureAloneIsShown)
{
    // message is the text expected for the row; nullptr marks input that is accepted and written.
    // timerQ is typed into the poll timer and timerC into the connection timer.
    struct Input { const char *addr, *site, *port, *inn, *timerQ, *timerC; const char* message; };
    const Input cases[] = {
        {"", "", "8080", "1234567890", "1", "1", "Адрес ОФД не может быть пустым"},   // address before site
        {"   ", "x", "8080", "1234567890", "1", "1", "Адрес ОФД не может быть пустым"},
        {"a", " \t", "8080", "1234567890", "1", "1", "Адрес сайта проверки чеков не может быть пустым"},
        {"a", "s", "1023", "1234567890", "1", "1", "Номер порта ОФД некорректный"},
        {"a", "s", "65536", "1234567890", "1", "1", "Номер порта ОФД некорректный"},
        {"a", "s", "1024", "   ", "1", "1", "ИНН ОФД не может быть пустым"},
        {"a", "s", "65535", "12345678901", "1", "1", "Некорректная длина ИНН ОФД"},
        {"a", "s", "65535", "123456789", "1", "1", "Некорректная длина ИНН ОФД"},
        // a timer beyond the 16-bit field is refused instead of wrapping round
        {"a", "s", "8080", "1234567890", "70000", "1", "Некорректное значение таймера"},
        {"a", "s", "8080", "1234567890", "1", "-1", "Некорректное значение таймера"},
        {"a", "s", "8080", "1234567890", "65536", "1", "Некорректное значение таймера"},
        {"a", "s", "8080", "ABCDEFGHIJ", "65535", "0", nullptr},   // letters pass; the timers' whole range passes
        {"a", "s", "8080", "ABCDEFGHIJKL", "2.9", "0", nullptr},
    };
    for (const Input& c : cases) {
        messages.Clear();
        // Counting starts afresh for the row, so the WriteOfd and Hello counts below belong to
        // this one click.
        sim.ResetCalls();
        TypeInto(*form.uiAddr, c.addr);
        TypeInto(*form.uiSite, c.site);
        TypeInto(*form.uiPort, c.port);
        TypeInto(*form.uiOFDInn, c.inn);
        TypeInto(*form.uiTimerQ, c.timerQ);
        TypeInto(*form.uiTimerC, c.timerC);
        form.uiSave->click();
        const std::vector<std::string> expected = c.message ? std::vector<std::string>{c.message}
                                                            : std::vector<std::string>{"Выгрузка завершена"};
        EXPECT_EQ(messages.Texts(), expected) << c.addr << "|" << c.site << "|" << c.port << "|" << c.inn;
        EXPECT_EQ(sim.Calls(Kind::WriteOfd), c.message ? 0 : 1);
        if (c.message) {
            // Refused input is caught before the dialog connects, so the register does not even
            // see a Hello.
            EXPECT_EQ(sim.Calls(Kind::Hello), 0);
        }
    }
}

TEST_F(OfdTest, WritesTrimmedTextsAndNumbersTruncatedTowardZero)
{
    FillValid();
    TypeInto(*form.uiAddr, "  10.0.0.1  ");
    // Fractions are cut, not rounded: 8080.9 is written as port 8080, and 2.9 below becomes a poll
    // timer of 2.
    TypeInto(*form.uiPort, "8080.9");
    TypeInto(*form.uiTimerQ, "2.9");
    TypeInto(*form.uiTimerC, "65535");
    TypeInto(*form.uiOFDInn, " 1234567890 ");
    form.uiSave->click();
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Выгрузка завершена"});
    const auto w = sim.Tables().ofd;
    EXPECT_EQ(w.address, "10.0.0.1");
    EXPECT_EQ(w.port, 8080);
    EXPECT_EQ(w.poll_timer, 2);
    EXPECT_EQ(w.conn_timer, 65535);
    EXPECT_EQ(w.inn, "1234567890");
    EXPECT_EQ(form.uiAddr->Text(), "  10.0.0.1  ") << "the dialog keeps what was typed";
}

TEST_F(OfdTest, FailuresShowTheirMessageCloseOnceAndLeaveTheControls)
{
    // With refuse set the connection itself fails, otherwise the command named by fault does; save
    // picks the button to click. openAtMessage is the number of sessions still open when the
    // message appears: 1 for a failed connection, 0 for a failed read or write, which is reported
    // after closing.
    struct Case { const char* what; bool refuse; Kind fault; bool save; std::string message; int openAtMessage; };
    const Case cases[] = {
        {"connection on load", true, Kind::Hello, false, "Ошибка подключения 1", 1},
        {"read", false, Kind::ReadOfd, false, "Ошибка загрузки данных 1004", 0},
        {"connection on save", true, Kind::Hello, true, "Ошибка подключения 1", 1},
        {"write", false, Kind::WriteOfd, true, "Ошибка выгрузки данных 1004", 0},
    };
    // The save cases need input that passes the checks, or a validation message would appear in
    // place of the device error.
    FillValid();
    for (const Case& c : cases) {
        messages.Clear();
        Failing(c.refuse, c.fault, 1, [&] { (c.save ? form.uiSave : form.uiLoad)->click(); });
        ExpectOneFailure(c.message, c.openAtMessage, c.what);
        EXPECT_EQ(form.uiSite->Text(), "check.example.ru") << c.what;
        EXPECT_EQ(sim.Tables().ofd.site, "www.nalog.gov.ru") << c.what;
    }
}
