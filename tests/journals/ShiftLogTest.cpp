/*
 * Checks the shift journal window, first as a table of cards built from a summary block, then as
 * the way into the operations of a shift. SetSummaries turns used slots into cards; a double click
 * on a card reads the log range of that card's slot from the simulated register and opens a
 * TFmOperLog on it, or shows a message when this fails. The card tests need no register, while the
 * window tests show the form and let Qt lay it out before clicking, because the click position
 * comes from the card's rectangle.
 */
#include <QTest>

#include "journals/Foperlog.h"
#include "journals/Fshiftlog.h"
#include "platform/grid/cxGridCardView.h"
#include "platform/grid/cxGridDBTableView.h"
#include "platform/grid/cxGridFooter.h"
#include "tests/editors/EditorsFixture.h"
#include "tests/journals/JournalsFixture.h"

namespace {

// Summary amounts already use the raw scale of 1/10000, so they are wrapped as they are, without
// the factor of 100 the log needs.
Currency Money(int64_t raw) { return Currency::FromRaw(raw); }

// Slots 1, 3 and 40 give cards 0, 1 and 2. Slot 2 is empty by its number 0xFFFFFFFF, the remaining
// slots by 0.
TEST(ShiftLogCards, UsedSlotsBecomeCardsInBlockOrderWithTheirValues)
{
    _KestrelSummary first = Summary(5);
    const uint8_t opened[5] = {26, 12, 18, 9, 5};
    std::memcpy(first.start_date, opened, 5);     // closing date all zero: the shift is open
    first.paid_cash = 12345678;
    first.total_cash = (uint64_t{1} << 53) - 1;   // the largest amount a double division still carries exactly
    first.n_doc = 65535;
    _KestrelSummary odd = Summary(0x80000000u);   // a number beyond the signed range
    // Month 13 and minute 60 each spoil a single part of a date, and either one must make the
    // whole date null.
    const uint8_t badMonth[5] = {26, 13, 1, 0, 0}, badMinute[5] = {26, 2, 28, 23, 60};
    std::memcpy(odd.start_date, badMonth, 5);
    std::memcpy(odd.close_date, badMinute, 5);
    odd.paid_credit = UINT64_MAX;                 // beyond the money range
    odd.s_sales = UINT32_MAX;
    const _KestrelSummary again = Summary(5, 64, 96);

    TFmShiftLog form(nullptr);
    form.SetSummaries(SummaryBlock({{1, first}, {2, Summary(0xFFFFFFFFu)}, {3, odd}, {40, again}}));
    TMemTable& log = *form.memLog;
    ASSERT_EQ(log.RecordCount(), 3);
    EXPECT_EQ(form.uiLogView->CardCount(), 3);
    EXPECT_EQ(form.uiLogView->FocusedRecordIndex(), 0) << "the window opens on the first card";
    // The number is held as a signed 32-bit integer, so 0x80000000 reads back as -2147483648 and
    // still gets its card.
    EXPECT_EQ(Column(log, "SHIFT_ID"), (std::vector<Variant>{5, int32_t(0x80000000u), 5}));
    EXPECT_EQ(log.GetValue(0, log.FieldByName("START_DATE")->Index()).AsDateTime(), EncodeDateTime(2026, 12, 18, 9, 5, 0, 0));
    for (const char* date : {"CLOSE_DATE"}) EXPECT_TRUE(log.GetValue(0, log.FieldByName(date)->Index()).IsNull());
    for (const char* date : {"START_DATE", "CLOSE_DATE"}) EXPECT_TRUE(log.GetValue(1, log.FieldByName(date)->Index()).IsNull()) << date;
    EXPECT_TRUE(log.GetValue(0, log.FieldByName("PAID_CASH")->Index()) == Variant(Money(12345678)));   // 1234.5678
    EXPECT_TRUE(log.GetValue(0, log.FieldByName("TOTAL_CASH")->Index()) == Variant(Money((int64_t{1} << 53) - 1)));
    EXPECT_TRUE(log.GetValue(0, log.FieldByName("N_DOC")->Index()) == Variant(65535));
    EXPECT_TRUE(log.GetValue(1, log.FieldByName("PAID_CREDIT")->Index()).IsNull()) << "beyond the money range reads as null";
    // The largest 32-bit sum stays positive in 64-bit money: raw 4294967295 is 429496.7295.
    EXPECT_TRUE(log.GetValue(1, log.FieldByName("S_SALES")->Index()) == Variant(Money(UINT32_MAX)));

    // One entry per number, the later slot's.
    ASSERT_EQ(form.FSummaries.size(), 2u);
    // Slot 40 repeats number 5 and replaces slot 1 in the map, though both keep their cards. The
    // map alone therefore cannot tell which log range a card stands for.
    EXPECT_EQ(form.FSummaries.at(5).log_start, 64u);
}

TEST(ShiftLogCards, CardsShowTheFieldsWithTheirCaptionsInOrder)
{
    // Card rows and table fields are compared with the same list by position, so a new field has
    // to take the same place in both.
    const char* const fields[][2] = {
        {"SHIFT_ID", "Номер смены"}, {"START_DATE", "Начало смены"}, {"CLOSE_DATE", "Конец смены"},
        {"PAID_CASH", "Оплата наличными"}, {"PAID_CREDIT", "Оплата безналичными"}, {"RET_CASH", "Возврат нал."},
        {"RET_CREDIT", "Возврат б/нал."}, {"N_RET", "Чеков возвратов"}, {"N_SALES", "Чеков продаж"},
        {"S_SALES", "Сумма продаж"}, {"N_DISC", "Кол-во скидок"}, {"S_DISC", "Сумма скидок"},
        {"N_EXTRA", "Кол-во наценок"}, {"S_EXTRA", "Сумма наценок"}, {"N_STORNO", "Кол-во сторно"},
        {"S_STORNO", "Сумма сторно"}, {"N_WITHDRAW", "Чеков выплат"}, {"S_WITHDRAW", "Сумма выплат"},
        {"N_DEPOSIT", "Чеков внесений"}, {"S_DEPOSIT", "Сумма внесений"}, {"N_CORR_SALES", "Чеков корр.продаж"},
        {"S_CORR_SALES", "Сумма корр.продаж"}, {"N_CORR_RETN", "Чеков корр.возвр."}, {"S_CORR_RETN", "Сумма корр.возвр."},
        {"N_CANCEL", "Аннулировано чеков"}, {"N_DOC", "Всего документов"}, {"TOTAL_CASH", "Наличность в кассе"},
    };
    TFmShiftLog form(nullptr);
    TcxGridDBCardView& view = *form.uiLogView;
    ASSERT_EQ(view.RowCount(), int(std::size(fields)));
    ASSERT_EQ(form.memLog->FieldCount(), int(std::size(fields)));
    for (int i = 0; i < view.RowCount(); ++i) {
        EXPECT_EQ(view.Row(i)->FieldName(), fields[i][0]);
        EXPECT_EQ(view.Row(i)->Caption(), fields[i][1]);
        EXPECT_TRUE(view.Row(i)->Visible());
        TField* f = form.memLog->Fields()[i];
        EXPECT_EQ(f->FieldName(), fields[i][0]);
        const String name = fields[i][0];
        // The expected type follows from the name: N_DOC is an integer, START_DATE a date and
        // time, S_SALES money.
        const TFieldType want = name == "SHIFT_ID" || name.starts_with("N_") ? ftInteger
                                : name.ends_with("_DATE")                     ? ftDateTime
                                                                              : ftCurrency;
        EXPECT_EQ(f->DataType(), want) << name;
    }
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Журнал смен"));
    EXPECT_EQ(form.size(), QSize(430, 299));
    EXPECT_TRUE(view.CardAutoWidth());
    EXPECT_EQ(view.CardIndent(), 7);
    EXPECT_EQ(form.uiBottomPanel->height(), 41);
}

// The shift window over the simulator: what a double click on a card opens.
class ShiftLogWindow : public EditorsTest {
protected:
    ShiftLogWindow() : EditorsTest(KestrelSimTables::Factory()) {}

    void SetUp() override
    {
        EditorsTest::SetUp();
        form.show();
    }

    void Show(std::initializer_list<std::pair<int, _KestrelSummary>> filled, uint32_t empty = 0)
    {
        form.SetSummaries(SummaryBlock(filled, empty));
        // Handling the pending events lets the cards take their places before DoubleClick asks for
        // a card's rectangle.
        QCoreApplication::processEvents();
    }

    // Double-clicks the card; returns the document numbers of the operations window that opened, or
    // nothing when none opened.
    std::optional<std::vector<Variant>> DoubleClick(int card, QPoint at = {})
    {
        // Left unset when no window opens; a window without documents gives an empty list instead,
        // and the tests tell the two apart.
        std::optional<std::vector<Variant>> opened;
        // The hook runs while the modal window is up. Numbers and footer are copied out here
        // because the window is destroyed once closed.
        TForm::ScopedModalHook hook([&](TForm& shown) {
            auto* oper = qobject_cast<TFmOperLog*>(&shown);
            ASSERT_NE(oper, nullptr);
            EXPECT_EQ(oper->parentWidget(), &form);
            opened = Column(*oper->memOper, "D_NUMBER");
            salesFooter = oper->uiOperView->Footer()->Value(oper->uiOperViewSALES);
        });
        // A negative card number selects the given point, for clicks where there is no card.
        const QPoint where = card >= 0 ? form.uiLogView->CardRect(card).center() : at;
        QTest::mouseDClick(form.uiLogView->viewport(), Qt::LeftButton, {}, where);
        return opened;
    }

    // The documents of the log range, as the simulator's log holds them.
    std::vector<Variant> DocumentsIn(uint32_t start, uint32_t end)
    {
        std::vector<Variant> numbers;
        const auto t = sim.Tables();
        // Only whole records inside the range count, and the end is exclusive: from 96 to 160 the
        // records at 96 and 128 are read. Document types are picked out here by number,
        // independently of the window's own decoding.
        for (uint32_t off = start; off + KestrelOperRecordSize <= end; off += KestrelOperRecordSize) {
            _KestrelOperHeader h;
            _qv_kestrel_unpack_oper_header(&h, t.operlog.data() + off);
            if ((h.type >= 1 && h.type <= 6) || h.type == 13 || h.type == 14) numbers.push_back(int(h.d_number));
        }
        return numbers;
    }

    TFmShiftLog form{nullptr};
    // Keeps its former value when a click opens no window.
    Variant salesFooter;   // of the operations window last opened
};

TEST_F(ShiftLogWindow, EachCardOpensTheDocumentsOfItsOwnSlotEvenWhenNumbersRepeat)
{
    const auto t = sim.Tables();
    const _KestrelSummary& one = t.summaries[0];
    const _KestrelSummary& two = t.summaries[1];
    _KestrelSummary twin = two;
    twin.shift_id = one.shift_id;   // a second slot that carries the first one's number
    Show({{0, one}, {1, twin}});
    const auto first = DoubleClick(0);
    // The sales of the documents add up to the summary's sales total (log in 1/100, summary in 1/10000).
    EXPECT_TRUE(salesFooter == Variant(Currency::FromRaw(one.s_sales))) << VarToStr(salesFooter);
    const auto second = DoubleClick(1);
    // The twin differs from the second summary only in its number, so that summary's sales total
    // still applies.
    EXPECT_TRUE(salesFooter == Variant(Currency::FromRaw(two.s_sales))) << VarToStr(salesFooter);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, DocumentsIn(one.log_start, one.log_end));
    EXPECT_EQ(*second, DocumentsIn(two.log_start, two.log_end));
    EXPECT_FALSE(first->empty());
    // A lookup by shift number would give both cards the later slot's range, and with it the same
    // list.
    EXPECT_NE(*first, *second);
    EXPECT_TRUE(messages.Texts().empty());
    EXPECT_TRUE(form.findChildren<TFmOperLog*>().isEmpty()) << "the operations window is destroyed once closed";
}

TEST_F(ShiftLogWindow, EmptyOrReversedRangesOpenAnEmptyWindow)
{
    // Unsigned subtraction would turn 32 - 96 into 4294967232, so a reversed range has to count as
    // empty and not as a huge one.
    Show({{0, Summary(1, 96, 96)}, {1, Summary(2, 96, 32)}});
    for (int card : {0, 1}) {
        const auto opened = DoubleClick(card);
        ASSERT_TRUE(opened) << card;
        EXPECT_TRUE(opened->empty()) << card;
    }
    EXPECT_TRUE(messages.Texts().empty());
}

TEST_F(ShiftLogWindow, NoCardsWhenEverySlotIsEmptyAndADoubleClickDoesNothing)
{
    // Both markers of an empty slot are tried over a whole block.
    for (uint32_t empty : {0u, 0xFFFFFFFFu}) {
        TFmShiftLog blank(nullptr);
        blank.SetSummaries(SummaryBlock({}, empty));
        EXPECT_EQ(blank.memLog->RecordCount(), 0);
    }
    Show({}, 0xFFFFFFFFu);
    sim.ResetCalls();
    // With no card there is no rectangle to aim at, so a fixed point inside the view is clicked.
    EXPECT_FALSE(DoubleClick(-1, QPoint(30, 30)));
    EXPECT_EQ(sim.Calls(Kind::ReadOperLog), 0);
    EXPECT_TRUE(messages.Texts().empty());
}

TEST_F(ShiftLogWindow, FailuresShowTheirMessageAndOpenNoWindow)
{
    const auto t = sim.Tables();
    _KestrelSummary huge = t.summaries[0];
    huge.log_start = 0;
    huge.log_end = TFmShiftLog::MaxOperLogLength + 32;   // more than the journal reads at all
    // A length of exactly the limit passes the window's own check, so the read goes out and the
    // register refuses it. One record more is stopped before any read.
    _KestrelSummary limit = Summary(9, 0, TFmShiftLog::MaxOperLogLength);
    Show({{0, t.summaries[0]}, {1, huge}, {2, limit}});

    struct Case { const char* what; int card; bool refuse; bool fault; std::string message; int reads; };
    // The read count shows where each failure arises: 0 when it stops before the log is read, 1
    // when the read itself fails.
    const Case cases[] = {
        {"no connection", 0, true, false, "Ошибка подключения 1", 0},
        {"refused read", 0, false, true, "Ошибка загрузки данных 1004", 1},
        {"range beyond the journal's limit", 1, false, false, "Ошибка загрузки данных 6", 0},
        {"range at the limit but past the register's log", 2, false, false, "Ошибка загрузки данных 1003", 1},
    };
    for (const Case& c : cases) {
        messages.Clear();
        std::optional<std::vector<Variant>> opened;
        if (c.refuse || c.fault) {
            Failing(c.refuse, Kind::ReadOperLog, 1, [&] { opened = DoubleClick(c.card); });
        } else {
            // These cases need a register without planted faults and a counter that starts at
            // zero, or an earlier case would decide their result.
            sim.ClearFaults();
            sim.ResetCalls();
            opened = DoubleClick(c.card);
        }
        EXPECT_FALSE(opened) << c.what;
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{c.message}) << c.what;
        EXPECT_EQ(sim.Calls(Kind::ReadOperLog), c.reads) << c.what;
    }
}

}  // namespace
