/*
 * Drives the main window's shift journal command against the simulated register. Triggering the
 * action reads the shift summaries and opens a modal TFmShiftLog, which a scoped hook catches and
 * inspects; when the read fails, a message appears in place of the window.
 */
#include <QAction>
#include <QMenu>

#include "journals/Fshiftlog.h"
#include "platform/db/MemTable.h"
#include "tests/editors/MainWindowFixture.h"

namespace {

using ShiftLogCommand = MainWindowTest;

TEST_F(ShiftLogCommand, OpensTheJournalWithTheRegistersShiftsAsCards)
{
    EXPECT_EQ(main->cmShiftLog->text(), QStringLiteral("Смены"));
    EXPECT_EQ(main->miJournals->title(), QStringLiteral("Журналы"));
    ASSERT_TRUE(main->cmShiftLog->isEnabled());
    const KestrelSimTables t = sim.Tables();
    std::vector<Variant> want;
    // Zero and 0xFFFFFFFF both mark an empty slot. The cast matches the signed integer field that
    // holds the shift number.
    for (const auto& s : t.summaries)
        if (s.shift_id != 0 && s.shift_id != 0xFFFFFFFFu) want.push_back(int32_t(s.shift_id));
    ASSERT_FALSE(want.empty());
    int shown = 0;
    {
        TForm::ScopedModalHook hook([&](TForm& form) {
            auto* log = qobject_cast<TFmShiftLog*>(&form);
            ASSERT_NE(log, nullptr);
            ++shown;
            EXPECT_EQ(log->parentWidget(), main.get());
            std::vector<Variant> ids;
            for (int r = 0; r < log->memLog->RecordCount(); ++r) ids.push_back(log->memLog->GetValue(r, 0));
            EXPECT_EQ(ids, want);
        });
        main->cmShiftLog->trigger();
    }
    // An ASSERT in the hook leaves only the hook, and a hook that never ran checks nothing, so the
    // count proves the window opened once.
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(messages.Texts().empty());
    EXPECT_TRUE(main->findChildren<TFmShiftLog*>().isEmpty());
}

TEST_F(ShiftLogCommand, AFailedReadShowsItsMessageAndOpensNoWindow)
{
    struct Case { bool refuse; std::string message; };
    const Case cases[] = {{true, "Ошибка подключения 1"}, {false, "Ошибка загрузки данных 1004"}};
    for (const Case& c : cases) {
        messages.Clear();
        int shown = 0;
        TForm::ScopedModalHook hook([&](TForm&) { ++shown; });
        Failing(c.refuse, Kind::ReadSummary, 1, [&] { main->cmShiftLog->trigger(); });
        EXPECT_EQ(shown, 0) << c.message;
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{c.message});
    }
}

}  // namespace
