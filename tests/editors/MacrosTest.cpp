/*
 * Runs macros typed into the macro dialog and compares the keys the simulated register received,
 * interleaved with the waits between them, with an expected trace. The dialog's wait function is
 * replaced by one that only records, so pauses take no real time and their place in the order can
 * be checked. Each run goes through the send button; failures are then looked for in the log memo,
 * in the message boxes or in both.
 */
#include "editors/Fmacros.h"
#include "platform/ui/cxButton.h"
#include "platform/ui/cxMemo.h"
#include "tests/editors/EditorsFixture.h"

namespace {

class MacrosTest : public EditorsTest {
protected:
    MacrosTest() : EditorsTest(KestrelSimTables::Factory()) {}

    void SetUp() override
    {
        EditorsTest::SetUp();
        form.show();
        // every key the register took and every wait of the run, in the order they came
        form.SetWait([this](int ms) {
            // Keys are collected before the wait is noted, so that a key sent ahead of a wait also
            // stands ahead of it in the trace.
            TakeKeys();
            trace.push_back("wait " + std::to_string(ms));
        });
    }

    // Appends the keys that arrived since the last call. The simulator's list only grows during a
    // run, and `seen` marks how much of it is already in the trace, so no key is added twice.
    void TakeKeys()
    {
        const auto keys = sim.Tables().keys;
        for (; seen < keys.size(); ++seen) trace.push_back(Hex(keys[seen]));
    }

    static std::string Hex(uint16_t code)
    {
        char buf[16];
        // The '#' flag adds the 0x prefix and the digits come out in lower case, so code 0x10B is
        // expected as "0x10b".
        std::snprintf(buf, sizeof buf, "%#x", code);
        return buf;
    }

    // Runs `macro` and gives what the register took and how long the run waited, in order.
    std::vector<std::string> Run(const QString& macro)
    {
        trace.clear();
        sim.Update([](KestrelSimTables& t) { t.keys.clear(); });
        // Must go back to zero together with the emptied key list; a leftover value of 5 would
        // hide the first five keys of the new run.
        seen = 0;
        form.uiCmdMemo->SetText(macro);
        form.uiBtnSend->click();
        // Picks up a key that was sent with no wait after it, which the wait handler would never
        // have collected.
        TakeKeys();
        return trace;
    }

    TFmMacros form{nullptr};
    std::vector<std::string> trace;
    size_t seen = 0;
};

using Trace = std::vector<std::string>;

}  // namespace

TEST(MacroKeys, EveryNamedKeyHasItsCodeAndNamesAreComparedExactly)
{
    EXPECT_EQ(MacroKeys().size(), 12u);
    // An empty code means that the name is not a key. Case and a leading space both matter, and
    // the pause word is absent because it sends nothing.
    struct Case { const char* name; std::optional<uint16_t> code; };
    const Case cases[] = {
        {"ESC", 0x101}, {"ТОВАР", 0x102}, {"ПРОЦЕНТ", 0x103}, {"РЕЖИМ", 0x104}, {"СТОРНО", 0x105},
        {"СБРОС", 0x106}, {"КОЛИЧ", 0x107}, {"ВВОД", 0x108}, {"ВВЕРХ", 0x109}, {"ВНИЗ", 0x10A},
        {"<--", 0x10B}, {"ОПЛАТА", 0x10C}, {"ввод", std::nullopt}, {" ВВОД", std::nullopt}, {"", std::nullopt},
        {"ПАУЗА", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(MacroKeyCode(QString::fromUtf8(c.name)), c.code) << c.name;
}

TEST_F(MacrosTest, LinesSendTheirKeysAndPausesInOrder)
{
    struct Case { const char* macro; Trace trace; };
    // Plain lines send their digits and points as character codes, so "1" is 0x31 and "." is 0x2e,
    // each followed by a wait of 10. Other characters are passed over, the comma too, which is why
    // "1,5" sends just 1 and 5. A pause line adds its own wait and no key.
    const Case cases[] = {
        {"[ВВОД]", {"0x108", "wait 10"}},
        {"[ввод]", {}},
        {"x[ESC]y[ТОВАР]z", {"0x101", "wait 10"}},   // one key a line, the first
        {"12.50", {"0x31", "wait 10", "0x32", "wait 10", "0x2e", "wait 10", "0x35", "wait 10", "0x30", "wait 10"}},
        {"1,5", {"0x31", "wait 10", "0x35", "wait 10"}},
        {"letters only", {}},
        {"[ПАУЗА]500", {"wait 500"}},
        {"[ПАУЗА] 20", {"wait 20"}},
        {"[ПАУЗА]-20", {"wait 0"}},   // a negative pause waits nothing
        {"]x[ESC", {}},                // "]" before "[": an empty name
        {"[]7", {}},
        {"", {}},
        {"[ESC]\n12\n[ПАУЗА]250\n\n[<--]\n[ОПЛАТА]",
         {"0x101", "wait 10", "0x31", "wait 10", "0x32", "wait 10", "wait 250", "0x10b", "wait 10", "0x10c", "wait 10"}},
    };
    for (const Case& c : cases) {
        sim.ResetCalls();
        messages.Clear();
        EXPECT_EQ(Run(QString::fromUtf8(c.macro)), c.trace) << c.macro;
        EXPECT_EQ(sim.Calls(Kind::Hello), 1) << "one connection for the run: " << c.macro;
        EXPECT_TRUE(messages.Texts().empty()) << c.macro;
        EXPECT_EQ(form.uiLogMemo->LineCount(), 0) << c.macro;
    }
}

TEST_F(MacrosTest, EveryFailedKeyIsLoggedWithItsCodeAndAKeyLineFailureEndsTheRun)
{
    // `failingSend` counts the sends of the run from 1. A failed send leaves neither a key nor a
    // wait in the trace: with "123" and the second send failing, 1 is sent, 2 is logged, 3 is
    // dropped and the next line still runs.
    struct Case { const char* macro; int failingSend; Trace trace; QStringList log; };
    const Case cases[] = {
        // a failed key line ends the run
        {"[ESC]\n[ВВОД]\n1", 2, {"0x101", "wait 10"}, {"1004"}},
        // a failed digit ends only its line; the later success does not hide it
        {"123\n[ВВОД]", 2, {"0x31", "wait 10", "0x108", "wait 10"}, {"1004"}},
        {"1\n2", 1, {"0x32", "wait 10"}, {"1004"}},
    };
    for (const Case& c : cases) {
        // Run resets just the trace and the key list, so the log is emptied here to compare each
        // row with its own lines.
        form.uiLogMemo->Clear();
        sim.ClearFaults();
        sim.InjectFault(Kind::SendKey, c.failingSend, KestrelSimulator::Fault::Status);
        EXPECT_EQ(Run(QString::fromUtf8(c.macro)), c.trace) << c.macro;
        EXPECT_EQ(form.uiLogMemo->Lines(), c.log) << c.macro;
        EXPECT_TRUE(messages.Texts().empty()) << "no message box: " << c.macro;
    }
    // two failures, two lines
    form.uiLogMemo->Clear();
    sim.InjectFault(Kind::SendKey, 1, KestrelSimulator::Fault::Status);
    // The second fault carries a different status, so the two log lines, 1004 and then 1002, show
    // that each failure is logged with its own code and in order.
    sim.InjectFault(Kind::SendKey, 2, KestrelSimulator::Fault::Status, KESTREL_DEV_BAD_REQUEST);
    Run("1\n2\n3");
    EXPECT_EQ(form.uiLogMemo->Lines(), QStringList({"1004", "1002"}));
}

TEST_F(MacrosTest, AFailedConnectionShowsItsMessageAndSendsNothing)
{
    // A line already in the log shows that a refused connection neither clears the log nor adds to
    // it.
    form.uiLogMemo->SetLines({"kept"});
    Failing(true, Kind::Hello, 1, [&] { Run("[ESC]"); });
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Ошибка подключения 1"});
    EXPECT_TRUE(trace.empty());
    EXPECT_EQ(form.uiLogMemo->Lines(), QStringList({"kept"}));
}

TEST_F(MacrosTest, APauseThatIsNoNumberStopsTheRunWithTheConversionErrorAndCloses)
{
    EXPECT_EQ(Run("[ESC]\n[ПАУЗА]soon\n[ВВОД]"), Trace({"0x101", "wait 10"}));
    ASSERT_EQ(messages.sink().messages.size(), 1u);
    EXPECT_EQ(messages.sink().messages[0].kind, RecordedMessage::Exception);
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"'soon' is not a valid integer value"});
    // The conversion error cuts the run short after the session was opened, and the session must
    // still be closed.
    EXPECT_EQ(KestrelSession::OpenSessions(), 0);
}

TEST_F(MacrosTest, EachLineIsSelectedWhileItRuns)
{
    std::vector<std::pair<int, int>> selections;
    // Replaces the fixture's recording handler for this test. The wait after each key is a moment
    // when the line is still running, so the selection can be read there.
    form.SetWait([&](int) { selections.emplace_back(form.uiCmdMemo->SelStart(), form.uiCmdMemo->SelLength()); });
    form.uiCmdMemo->SetText("[ESC]\n7");
    form.uiBtnSend->click();
    // The first line's selection includes its line break: five characters of "[ESC]" plus one make
    // length 6, so the second line starts at 6 with length 1.
    EXPECT_EQ(selections, (std::vector<std::pair<int, int>>{{0, 6}, {6, 1}}));
}
