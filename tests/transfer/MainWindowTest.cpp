// The main window's download and upload commands end to end: goods table and grid, progress dialog,
// worker, device library and the register simulator on loopback.
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QProgressBar>
#include <QTemporaryDir>
#include <functional>
#include <limits>

#include "device/Uparams.h"
#include "main/Fmain.h"
#include "main/Fprogress.h"
#include "platform/db/MemTable.h"
#include "platform/grid/cxFilterDialog.h"
#include "platform/grid/cxGridDBTableView.h"
#include "platform/rtl/Format.h"
#include "platform/ui/Messages.h"
#include "tests/grid/GridTestSupport.h"
#include "tests/rtl/ScopedRestore.h"
#include "tests/transfer/TransferFixture.h"

using namespace transfer_test;
using Kind = KestrelSimulator::Kind;
using Fault = KestrelSimulator::Fault;

namespace {

// One table record in comparable form. The price is kept as its raw integer, 1.5 being 15000, so
// equality is exact and does not depend on floating point.
struct Row {
    std::string intcode, name, barcode;
    int dept;
    int64_t priceRaw;   // 1/10000
    bool operator==(const Row&) const = default;
};

// Lets a failed comparison print the rows readably. It has to be in the namespace of Row, where
// GoogleTest finds it by argument-dependent lookup.
std::ostream& operator<<(std::ostream& os, const Row& r)
{
    return os << "{" << r.intcode << "|" << r.name << "|" << r.barcode << "|" << r.dept << "|" << r.priceRaw << "}";
}

// Each test gets a temporary configuration folder, a simulator on a free port and a new main
// window pointed at it. Transfers then run through the real window and device library, and tests
// judge them by the table, the info panel and the simulator's tables.
class GoodsTransferTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(config.isValid());
        // The folder is set before the window is built and reset after it is destroyed, so the
        // window's whole life falls within the temporary folder.
        SetConfigFolder(config.path().toStdString());
        ASSERT_TRUE(sim.Start("127.0.0.1", 0)) << sim.error();
        main = std::make_unique<TFmMain>(nullptr);
        // Address and port are set once the window exists, so nothing its construction does to
        // them can win over the simulator's.
        DeviceAddress = "127.0.0.1";
        DevicePort = sim.port();
    }
    void TearDown() override
    {
        // The window goes first, while the simulator and the configuration folder it was built
        // with are still there.
        main.reset();
        sim.Stop();
        SetConfigFolder("");
    }

    ShortTimeouts timeouts_{std::chrono::milliseconds(2000), std::chrono::milliseconds(2000)};
    // The members are constructed before SetUp runs, so they hold the address and port as they
    // were before the test changed them.
    ScopedRestore<String> savedAddress_{DeviceAddress};
    ScopedRestore<int> savedPort_{DevicePort};

    void AddRow(const std::string& intcode, const std::string& name, const std::string& barcode, int dept, double price)
    {
        // An empty text is stored as Null, not as an empty string, so a test can leave a field
        // unfilled.
        auto text = [](const std::string& s) { return s.empty() ? Variant::Null() : Variant(s); };
        main->dsMemTable->AppendRecord({text(intcode), text(name), text(barcode), Variant(dept), Variant(Currency(price))});
    }
    void AddValidRows(int count)
    {
        // Row i has code i, name "Gi" and price i, which makes any sort order predictable.
        // Departments stay within 1 to 16: row 15 gets 16 and row 16 gets 1.
        for (int i = 1; i <= count; ++i) AddRow(std::to_string(i), "G" + std::to_string(i), "", 1 + i % 16, i);
    }

    // Walks the table with its own cursor and leaves it at the end. A test that reads fields
    // afterwards has to call First() again.
    std::vector<Row> TableRows() const
    {
        std::vector<Row> rows;
        TMemTable* t = main->dsMemTable.get();
        t->First();
        while (!t->Eof()) {
            auto text = [&](const char* f) { return t->FieldByName(f)->AsString(); };
            rows.push_back({text("INTCODE"), text("NAME"), text("BARCODE"), t->FieldByName("DEPT")->AsInteger(),
                            t->FieldByName("PRICE")->AsCurrency().Raw()});
            t->Next();
        }
        return rows;
    }

    std::string Panel() const { return main->uiInfoPanel->text().toStdString(); }
    // The queue holds packed goods records that own their texts. Anything above 0 after a transfer
    // means records were left behind, so nearly all the tests end by checking it.
    unsigned QueueBytes() const { return _qv_buf_getused(main->FGoodsQueue); }

    int RegisterGoodsCount() const
    {
        int n = 0;
        for (const auto& g : sim.Tables().goods) n += g.number != 0 && g.number != -1;
        return n;
    }

    // Erasing first leaves the slots beyond the list empty. The items go in from slot 0, whereas
    // an upload puts its first row in slot 1, and the list must not be longer than the register's
    // slots.
    void SetRegisterGoods(const std::vector<kestrel::wire::Goods>& items)
    {
        sim.Update([&](KestrelSimTables& t) {
            t.EraseGoods();
            for (size_t i = 0; i < items.size(); ++i) t.goods[i] = items[i];
        });
    }

    QTemporaryDir config;
    KestrelSimulator sim;
    std::unique_ptr<TFmMain> main;
    ScopedMessageRecorder messages;
};

// Stands in for the progress dialog's modal loop so a test can watch the dialog and act on it.
class WatchTransfer {
public:
    // onProgress gets the dialog and each new value above 0, so a test can press a button at an
    // exact point of the transfer. Without it, the dialog is just run to its end.
    explicit WatchTransfer(std::function<void(TFmProgress&, int)> onProgress = {})
        : hook_([this, onProgress](TForm& form) {
              // The reference cast throws if another form is shown, so an unexpected dialog is not
              // mistaken for the progress dialog.
              auto& dlg = dynamic_cast<TFmProgress&>(form);
              // Read before any event is processed, so this is the maximum the dialog was opened
              // with.
              maximum = dlg.uiProgressBar->maximum();
              if (onProgress)
                  QObject::connect(dlg.uiProgressBar, &QProgressBar::valueChanged, &dlg,
                                   [&dlg, onProgress](int v) { if (v > 0) onProgress(dlg, v); });
              while (dlg.ModalResult() == mrNone) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
              ++shown;
          })
    {
    }
    // Stays at -1 when no dialog appears, which no expected maximum matches.
    int maximum = -1;
    int shown = 0;

private:
    // Declared last so that maximum and shown are initialised before the hook can write to them,
    // and the hook is gone before they are.
    TForm::ScopedModalHook hook_;
};

}  // namespace

// Goes through the menu actions instead of calling the handlers, which also covers the link
// between the two.
TEST_F(GoodsTransferTest, TheTransferCommandsAreOnTheMenu)
{
    EXPECT_TRUE(main->cmDownload->isEnabled());
    EXPECT_TRUE(main->cmUpload->isEnabled());
    SetRegisterGoods({Item(1, "5", "menu", "", 2, 1.5)});
    main->cmDownload->trigger();
    EXPECT_EQ(Panel(), "Загрузка данных завершена");
    EXPECT_EQ(TableRows(), (std::vector<Row>{{"5", "menu", "", 2, 15000}}));
    main->cmUpload->trigger();
    EXPECT_EQ(Panel(), "Выгрузка данных завершена");
    // The item came from slot 0 and returns to slot 1, because an upload writes an empty record
    // into slot 0 first.
    EXPECT_EQ(sim.Tables().goods[1].name, "menu");
}

TEST_F(GoodsTransferTest, DownloadReplacesTheTableByTheNonEmptyRecords)
{
    // Slot numbers 0 and -1 mark empty slots; every other number gives a row, in slot order.
    AddValidRows(3);
    // Three of these five records become rows. The first name is in the register's single-byte
    // Cyrillic encoding and has to arrive in the table as UTF-8.
    SetRegisterGoods({
        Item(1, "101", "\xCC\xEE\xEB\xEE\xEA\xEE", "4006381333931", 3, 12.345678),
        Item(0, "999", "empty slot", "", 1, 1),
        Item(-1, "998", "empty too", "", 1, 1),
        Item(7, "", "", "", 16, 0.00006),
        Item(2, "123456789", std::string(100, 'n'), "12345678901234", 255, 999999.99),
    });
    // The very last slot is filled to show that the download reads to the end, past the long run
    // of empty slots.
    sim.Update([](KestrelSimTables& t) { t.goods[1999] = Item(2000, "2000", "last slot", "", 1, 0.99996); });
    WatchTransfer watch;
    main->cmDownloadClick();
    // The progress counts the register's slots, not the rows that come out of them.
    EXPECT_EQ(watch.maximum, 2000);
    EXPECT_EQ(Panel(), "Загрузка данных завершена");
    // Prices are multiplied by 10000 and rounded: 0.00006 gives 0.6 and becomes 1, 0.99996 gives
    // 9999.6 and becomes 10000. The texts are cut to 5, 84 and 13 characters.
    const std::vector<Row> expected = {
        {"101", "Молоко", "4006381333931", 3, 123457},                        // 12.345678 is stored as 12.3457
        {"", "", "", 16, 1},                                                  // to the nearest 1/10000
        {"12345", std::string(84, 'n'), "1234567890123", 255, 9999999900},   // texts cut to the field sizes
        {"2000", "last slot", "", 1, 10000},
    };
    EXPECT_EQ(TableRows(), expected);
    EXPECT_EQ(QueueBytes(), 0u);
    EXPECT_TRUE(messages.Texts().empty());
    // TableRows left the cursor at the end, so it has to be moved back before a field is read.
    main->dsMemTable->First();
    EXPECT_EQ(main->dsMemTable->FieldByName("VALID")->AsInteger(), 0);
}

TEST_F(GoodsTransferTest, DownloadFromAnEmptyRegisterEmptiesTheTable)
{
    AddValidRows(2);
    SetRegisterGoods({});
    sim.ResetCalls();
    main->cmDownloadClick();
    // All 2000 slots are read, ten at a time, even when none of them is used: the register gives
    // no earlier sign that it is empty.
    EXPECT_EQ(sim.Calls(Kind::ReadGoods), 200);
    EXPECT_EQ(Panel(), "Загрузка данных завершена");
    EXPECT_TRUE(TableRows().empty());
    EXPECT_EQ(QueueBytes(), 0u);
}

TEST_F(GoodsTransferTest, DownloadThatReceivedNothingLeavesTheTableAndShowsTheCode)
{
    // Nothing listens on the port, or the first read already fails: no batch arrives.
    struct Case { const char* name; bool dead; Fault fault; int error; };
    const Case cases[] = {
        {"unreachable", true, Fault::Status, KESTREL_E_REFUSED},
        {"first read dropped", false, Fault::Drop, KESTREL_E_CONNECTION_LOST},
    };
    AddValidRows(2);
    const auto before = TableRows();
    SetRegisterGoods({Item(1, "1", "x", "", 1, 1)});
    for (const auto& c : cases) {
        if (c.dead) sim.SetRefuseConnections(true);
        else sim.InjectFault(Kind::ReadGoods, 1, c.fault);
        main->cmDownloadClick();
        EXPECT_EQ(Panel(), Format("Ошибка %d при загрузке данных", {c.error})) << c.name;
        // The old rows stay when no batch arrived. This is the difference from a register that
        // answers and is empty, whose download clears the table.
        EXPECT_EQ(TableRows(), before) << c.name;
        EXPECT_EQ(QueueBytes(), 0u) << c.name;
        // Makes the simulator listen again for the next case; after a case that did not refuse
        // connections it changes nothing.
        sim.SetRefuseConnections(false);
    }
    EXPECT_TRUE(messages.Texts().empty());
}

TEST_F(GoodsTransferTest, DownloadCutShortKeepsTheRowsReceivedSoFar)
{
    // The register's goods 1..100 in slots 0..99: a drop at the 5th read keeps 40, an abort after
    // the 3rd batch keeps 30, the close box after the 2nd keeps 20.
    struct Case { const char* name; int dropAt; int abortAt; bool closeBox; int rows; std::string panel; };
    const Case cases[] = {
        {"dropped", 5, 0, false, 40, Format("Ошибка %d при загрузке данных", {KESTREL_E_CONNECTION_LOST})},
        {"abort button", 0, 30, false, 30, "Загрузка данных прервана пользователем"},
        {"close box", 0, 20, true, 20, "Загрузка данных прервана пользователем"},
    };
    std::vector<kestrel::wire::Goods> goods;
    for (int i = 1; i <= 100; ++i) goods.push_back(Item(int16_t(i), std::to_string(i), "g" + std::to_string(i), "", 1, i));
    SetRegisterGoods(goods);
    // The table is not cleared between cases: the second starts with the 40 rows of the first and
    // must end with 30, which shows that even a partial download replaces the old rows.
    for (const auto& c : cases) {
        sim.ClearFaults();
        if (c.dropAt) sim.InjectFault(Kind::ReadGoods, c.dropAt, Fault::Drop);
        WatchTransfer watch([&](TFmProgress& dlg, int v) {
            // The watcher reports values above 0, so an abortAt of 0 matches none of them and the
            // dropped case runs without an abort.
            if (v != c.abortAt) return;
            if (c.closeBox) dlg.close();
            else dlg.uiCloseBtn->click();
        });
        main->cmDownloadClick();
        EXPECT_EQ(Panel(), c.panel) << c.name;
        const auto rows = TableRows();
        ASSERT_EQ(rows.size(), size_t(c.rows)) << c.name;
        // The last name shows that the rows kept are the first ones in slot order, with no gap
        // before the break.
        EXPECT_EQ(rows.back().name, "g" + std::to_string(c.rows)) << c.name;
        EXPECT_EQ(QueueBytes(), 0u) << c.name;
    }
}

TEST_F(GoodsTransferTest, UploadOfAnEmptyTableWritesOneEmptyRecord)
{
    SetRegisterGoods({Item(1, "1", "old", "", 1, 1)});
    sim.ResetCalls();
    WatchTransfer watch;
    main->cmUploadClick();
    // The single record is the empty one that goes ahead of the rows in every upload. It has
    // number 0, so after the erase the register holds no goods at all.
    EXPECT_EQ(watch.maximum, 1);
    EXPECT_EQ(Panel(), "Выгрузка данных завершена");
    EXPECT_EQ(sim.Calls(Kind::EraseGoods), 1);
    EXPECT_EQ(sim.Calls(Kind::WriteGoods), 1);
    EXPECT_EQ(RegisterGoodsCount(), 0);
    EXPECT_EQ(QueueBytes(), 0u);
}

// The order is taken from the grid, not from the table: sorted by code in descending order, the
// row added first, with code 3, ends up third. Numbers follow the position and have nothing to do
// with the code.
TEST_F(GoodsTransferTest, UploadSendsTheRowsInTheGridsOrderNumberedFromOne)
{
    AddRow("3", "Хлеб", "4006381333931", 2, 45.5);
    AddRow("1", "Молоко", "", 1, 12.3457);
    AddRow("2", "Сыр; \"твёрдый\"", "96385074", 16, 999999.99);
    AddRow("4", "Соль", "", 5, 0);
    AddRow("5", "Чай", "", 7, 0.01);
    auto& controller = main->uiView->DataController();
    controller.SetSort(main->FColIntCode, soDescending);
    WatchTransfer watch;
    main->cmUploadClick();
    // Five rows and the empty record in front of them.
    EXPECT_EQ(watch.maximum, 6);
    EXPECT_EQ(Panel(), "Выгрузка данных завершена");
    const auto goods = sim.Tables().goods;
    EXPECT_EQ(goods[0].number, 0);
    EXPECT_EQ(goods[0].name, "");
    struct Expected { int16_t number; const char* intcode; const char* name; const char* barcode; uint8_t dept; double price; };
    const Expected expected[] = {
        {1, "5", "\xD7\xE0\xE9", "", 7, 0.01},
        {2, "4", "\xD1\xEE\xEB\xFC", "", 5, 0},
        {3, "3", "\xD5\xEB\xE5\xE1", "4006381333931", 2, 45.5},
        {4, "2", "\xD1\xFB\xF0; \"\xF2\xE2\xB8\xF0\xE4\xFB\xE9\"", "96385074", 16, 999999.99},
        {5, "1", "\xCC\xEE\xEB\xEE\xEA\xEE", "", 1, 12.3457},
    };
    for (const auto& e : expected) {
        // The empty record takes slot 0, so a row's number is also its slot.
        const auto& g = goods[size_t(e.number)];
        EXPECT_EQ(g.number, e.number);
        EXPECT_EQ(g.intcode, e.intcode) << e.number;
        EXPECT_EQ(g.name, e.name) << e.number;
        EXPECT_EQ(g.barcode, e.barcode) << e.number;
        EXPECT_EQ(g.dept, e.dept) << e.number;
        EXPECT_DOUBLE_EQ(g.price, e.price) << e.number;
    }
    EXPECT_EQ(RegisterGoodsCount(), 5);
    EXPECT_EQ(QueueBytes(), 0u);
}

TEST_F(GoodsTransferTest, UploadLeavesOutTheRowsTheGridsFilterHides)
{
    AddRow("1", "Молоко", "", 1, 12.5);
    AddRow("2", "Хлеб", "", 2, 45.5);
    AddRow("3", "Кефир молочный", "", 1, 30);
    // The user asks for the names that contain "мол", in the custom filter dialog.
    {
        // The dialog is filled in and confirmed without being shown. The block destroys it before
        // the upload starts.
        TcxFilterDialog dialog(main->uiView, main->uiViewNAME);
        dialog.SetOperator(0, foContains);
        dialog.uiValue1->setText("МОЛ");
        dialog.uiOk->click();
    }
    // The capital "МОЛ" has to match both "Молоко" and "молочный", so the filter ignores case for
    // Cyrillic letters too.
    ASSERT_EQ(main->uiView->DataController().RowCount(), 2);
    WatchTransfer watch;
    main->cmUploadClick();
    EXPECT_EQ(Panel(), "Выгрузка данных завершена");
    const auto goods = sim.Tables().goods;
    EXPECT_EQ(goods[1].intcode, "1");
    // The hidden row leaves no gap: the third row moves up into slot 2.
    EXPECT_EQ(goods[2].intcode, "3");
    EXPECT_EQ(RegisterGoodsCount(), 2) << "the bread the filter hides is not sent";
    EXPECT_EQ(QueueBytes(), 0u);
}

// The register has 2000 slots and the empty record takes one, so 1999 rows fit. The rest are left
// out without an error, and the upload still reports success.
TEST_F(GoodsTransferTest, UploadOfMoreThan1999RowsSendsTheFirst1999InTheGridsOrder)
{
    AddValidRows(2100);
    main->uiView->DataController().SetSort(main->FColPrice, soDescending);
    sim.ResetCalls();
    main->cmUploadClick();
    EXPECT_EQ(Panel(), "Выгрузка данных завершена");
    // 2000 records, the empty one included, go out in batches of ten.
    EXPECT_EQ(sim.Calls(Kind::WriteGoods), 200);
    const auto goods = sim.Tables().goods;
    ASSERT_EQ(RegisterGoodsCount(), 1999);
    for (int slot = 1; slot <= 1999; ++slot) {
        ASSERT_EQ(goods[size_t(slot)].number, slot);
        // Prices equal row numbers, so the descending sort puts G2100 in slot 1 and G102 in slot
        // 1999; G101 down to G1 are not sent.
        ASSERT_EQ(goods[size_t(slot)].name, "G" + std::to_string(2101 - slot)) << slot;
    }
    EXPECT_EQ(QueueBytes(), 0u);
}

TEST_F(GoodsTransferTest, UploadOfAnInvalidTableShowsTheErrorAndSendsNothing)
{
    AddValidRows(2);
    AddRow("", "no code", "", 1, 1);
    sim.ResetCalls();
    main->cmUploadClick();
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Есть ошибки!"});
    // Validation comes before the connection, so not even the greeting is sent and the register's
    // goods are not erased.
    EXPECT_EQ(sim.Calls(Kind::Hello) + sim.Calls(Kind::EraseGoods), 0);
    EXPECT_EQ(Panel(), "");
    EXPECT_EQ(QueueBytes(), 0u);
}

TEST_F(GoodsTransferTest, UploadWhoseValidationRaisesShowsTheConversionErrorAndSendsNothing)
{
    AddValidRows(2);
    AddRow("1a", "not a number", "", 1, 1);
    sim.ResetCalls();
    // Triggered as the menu action, so the exception takes the same way to the message as it does
    // for a user.
    main->cmUpload->trigger();
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"'1a' is not a valid integer value"});
    EXPECT_EQ(sim.Calls(Kind::Hello) + sim.Calls(Kind::EraseGoods) + sim.Calls(Kind::WriteGoods), 0);
    EXPECT_EQ(Panel(), "");
    EXPECT_EQ(QueueBytes(), 0u);
}

TEST_F(GoodsTransferTest, UploadAbortedWhileTheConnectionHangsReadsAsAbortedByTheUser)
{
    // The register takes the connection but never answers the greeting; the close box is pressed
    // meanwhile, and the attempt then fails by its time-out.
    ShortTimeouts quick(std::chrono::milliseconds(500), std::chrono::milliseconds(500));
    AddValidRows(3);
    SetRegisterGoods({Item(1, "1", "old", "", 1, 1)});
    sim.InjectFault(Kind::Hello, 1, Fault::Stall);
    // Resets the counters, not the injected fault. The hook below relies on the Hello count
    // starting from 0.
    sim.ResetCalls();
    bool closedWhileConnecting = false;
    // WatchTransfer would not do here: it reacts to progress values, and none comes while the
    // connection is still being made.
    TForm::ScopedModalHook hook([&](TForm& form) {
        auto& dlg = dynamic_cast<TFmProgress&>(form);
        QElapsedTimer waited;
        waited.start();
        while (sim.Calls(Kind::Hello) == 0 && waited.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // During the connection the button is hidden and the close box is the way out. The state
        // is stored here and checked after the upload has returned.
        closedWhileConnecting = dlg.uiCloseBtn->isHidden();
        // Closing asks for the abort but does not end the dialog at once. The loop after it keeps
        // events running until the hanging attempt has failed and the dialog gets its result.
        dlg.close();
        while (dlg.ModalResult() == mrNone) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    });
    main->cmUploadClick();
    EXPECT_TRUE(closedWhileConnecting);
    // The attempt ends with a time-out error, but the user's abort takes precedence over the error
    // code in the panel.
    EXPECT_EQ(Panel(), "Выгрузка данных прервана пользователем");
    EXPECT_EQ(sim.Calls(Kind::EraseGoods), 0);
    EXPECT_EQ(RegisterGoodsCount(), 1);
    EXPECT_EQ(QueueBytes(), 0u);
    EXPECT_TRUE(sim.WaitForLiveConnections(0, std::chrono::seconds(5)));
    EXPECT_TRUE(messages.Texts().empty());
}

TEST_F(GoodsTransferTest, UploadCutShortKeepsWhatWasWrittenAndEmptiesTheQueue)
{
    // 99 rows, 100 records: the register keeps the batches written before the end.
    struct Case { const char* name; bool dead; int dropAt; int abortAt; bool closeBox; int kept; std::string panel; };
    // The empty record goes in the first batch, so two batches written before the drop leave 20 -
    // 1 = 19 goods, and an abort at 30 leaves 29. An unreachable register is not erased and keeps
    // its 100 old goods. An abort in the last batch still reads as aborted although all 99 rows
    // were written.
    const Case cases[] = {
        {"unreachable", true, 0, 0, false, 100, Format("Ошибка %d при выгрузке данных", {KESTREL_E_REFUSED})},
        {"dropped", false, 3, 0, false, 19, Format("Ошибка %d при выгрузке данных", {KESTREL_E_CONNECTION_LOST})},
        {"abort button", false, 0, 30, false, 29, "Выгрузка данных прервана пользователем"},
        {"close box", false, 0, 40, true, 39, "Выгрузка данных прервана пользователем"},
        {"abort in the last batch", false, 0, 100, false, 99, "Выгрузка данных прервана пользователем"},
    };
    AddValidRows(99);
    std::vector<kestrel::wire::Goods> old;
    for (int i = 1; i <= 100; ++i) old.push_back(Item(int16_t(i), "1", "old", "", 1, 1));
    for (const auto& c : cases) {
        // Refilled for every case, since the previous upload may have erased or replaced the
        // goods.
        SetRegisterGoods(old);
        sim.ClearFaults();
        if (c.dropAt) sim.InjectFault(Kind::WriteGoods, c.dropAt, Fault::Drop);
        sim.SetRefuseConnections(c.dead);
        WatchTransfer watch([&](TFmProgress& dlg, int v) {
            if (v != c.abortAt) return;
            if (c.closeBox) dlg.close();
            else dlg.uiCloseBtn->click();
        });
        main->cmUploadClick();
        EXPECT_EQ(Panel(), c.panel) << c.name;
        EXPECT_EQ(RegisterGoodsCount(), c.kept) << c.name;
        EXPECT_EQ(QueueBytes(), 0u) << c.name;
    }
    EXPECT_TRUE(messages.Texts().empty());
}

TEST_F(GoodsTransferTest, PackingReleasesTheTextsOfRecordsTheQueueCannotTake)
{
    // Under the leak checker: the rows beyond the queue's room must not leave their texts behind.
    AddValidRows(2050);
    EXPECT_EQ(main->PackGoods(), unsigned(KestrelGoodsQueueBytes));
    // The count covers every record offered, 2050 rows and the empty one, and not just those that
    // found room in the queue.
    EXPECT_EQ(main->FPackedCount, 2051);
    // Packing again first releases what the queue holds.
    EXPECT_EQ(main->PackGoods(), unsigned(KestrelGoodsQueueBytes));
    _KestrelGoodsItem r{};
    // The first record out is the empty one, which has no text to release.
    ASSERT_EQ(_qv_buf_get(main->FGoodsQueue, &r, RecordBytes, 1), RecordBytes);
    EXPECT_EQ(r.number, 0);
    EXPECT_EQ(r.name, nullptr);
    ASSERT_EQ(_qv_buf_get(main->FGoodsQueue, &r, RecordBytes, 1), RecordBytes);
    EXPECT_EQ(r.number, 1);
    EXPECT_STREQ(r.name, "G1");
    // A record taken from the queue hands its texts over to the reader. They are released before
    // the next read overwrites the pointers in r.
    ReleaseGoodsTexts(r);
    while (_qv_buf_get(main->FGoodsQueue, &r, RecordBytes, 1) == RecordBytes) ReleaseGoodsTexts(r);
}

TEST_F(GoodsTransferTest, DownloadedPriceThatNoAmountCanHoldIsLeftEmpty)
{
    // A register's double may be anything; only prices an amount of four decimals can hold are stored.
    struct Case { double price; bool stored; int64_t raw; };
    // -12.34567 rounds away from zero to -123457, and -0.00004 rounds to a stored zero, not to an
    // empty field. 900000000000000 times 10000 is 9 * 10^18, just below the limit of a signed
    // 64-bit integer.
    const Case cases[] = {
        {std::numeric_limits<double>::quiet_NaN(), false, 0},
        {std::numeric_limits<double>::infinity(), false, 0},
        {-1e300, false, 0},
        {-0.00004, true, 0},
        {-12.34567, true, -123457},
        {900000000000000.0, true, 9000000000000000000},
    };
    std::vector<kestrel::wire::Goods> goods;
    for (size_t i = 0; i < std::size(cases); ++i) goods.push_back(Item(int16_t(i + 1), "1", "p", "", 1, cases[i].price));
    SetRegisterGoods(goods);
    main->cmDownloadClick();
    ASSERT_EQ(Panel(), "Загрузка данных завершена");
    auto* t = main->dsMemTable.get();
    t->First();
    for (const auto& c : cases) {
        ASSERT_FALSE(t->Eof());
        EXPECT_EQ(!t->FieldByName("PRICE")->IsNull(), c.stored) << c.price;
        if (c.stored) {
            EXPECT_EQ(t->FieldByName("PRICE")->AsCurrency().Raw(), c.raw) << c.price;
        }
        t->Next();
    }
    // As many rows as records: a price that cannot be held empties its field, and the row itself
    // is kept.
    EXPECT_TRUE(t->Eof());
}

TEST_F(GoodsTransferTest, UploadSendsTheOpenEditorsTextAndARefusedTextStopsIt)
{
    struct Case { const char* typed; const char* message; int erases; int dept; };
    // The order of the cases matters. The first upload leaves department 9 in the register, and
    // the second, stopped before the erase, must find it unchanged.
    const Case cases[] = {{"9", nullptr, 1, 9}, {"99", "Некорректное значение поля <Отдел>", 0, 9}};
    for (const Case& c : cases) {
        main->dsMemTable->EmptyTable();
        AddRow("1", "Чай", "", 3, 1);
        AddRow("2", "Сок", "", 4, 2);
        sim.ResetCalls();
        // The recorder keeps its texts across the loop, so a message from one case would otherwise
        // count in the next.
        messages.sink().messages.clear();
        // Key presses reach the cell's editor only if the window is active, so the test stops here
        // if it cannot be activated.
        ASSERT_TRUE(ActivateWindow(main.get()));
        ClickCell(*main->uiView, 0, main->FColDept);
        PressKey(main->uiView, Qt::Key_F2);
        // The text is typed without Enter, so the editor is still open and the table still has the
        // old department when the upload is triggered.
        TypeKeys(c.typed);
        WatchTransfer watch;
        main->cmUpload->trigger();
        EXPECT_EQ(messages.Texts(), c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{}) << c.typed;
        EXPECT_EQ(sim.Calls(Kind::EraseGoods), c.erases) << c.typed;
        EXPECT_EQ(sim.Tables().goods[1].dept, c.dept) << c.typed << ": the register keeps the last upload";
    }
}
