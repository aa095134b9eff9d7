// The progress dialog driving the two transfer workers against the register simulator.
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <cstring>
#include <functional>
#include <vector>

#include "main/Fprogress.h"
#include "main/Uimportthread.h"
#include "tests/transfer/TransferFixture.h"

using namespace transfer_test;
using Kind = KestrelSimulator::Kind;
using Fault = KestrelSimulator::Fault;

namespace {

// Download moves records from the register into the queue, Upload from the queue into the
// register. Run turns the choice into StartImport or StartExport.
enum class Direction { Download, Upload };

// Googletest builds a new fixture for each test, so every test starts with its own simulator and
// an empty queue. Cases looped inside one test share both, which is why those loops drain the
// queue and set the register up again themselves.
class ProgressDialogTest : public SimulatorTest {
protected:
    // Starts the transfer, shows the dialog modally until the worker completes; `onProgress` runs at
    // every progress report, while the worker waits.
    void Run(TFmProgress& dlg, Direction d, uint16_t port, const std::function<void(TFmProgress&, int)>& onProgress = {})
    {
        // Connected before the transfer starts, so the first report can't be missed. With the
        // dialog as context object, the connection ends together with it.
        if (onProgress)
            QObject::connect(dlg.uiProgressBar, &QProgressBar::valueChanged, &dlg, [&dlg, onProgress](int v) {
                // The bar may also signal a move to 0, which reports no finished batch; callbacks
                // see positive positions only.
                if (v > 0) onProgress(dlg, v);
            });
        // The last argument is the number of records per batch: with 10, the 2000 slots of a
        // download take 200 read calls.
        if (d == Direction::Download) dlg.StartImport("127.0.0.1", port, queue, 10);
        else dlg.StartExport("127.0.0.1", port, queue, 10);
        dlg.ShowModal();
    }

    // Queues the leading empty record and `rows` goods numbered 1 .. rows.
    void QueueUpload(int rows)
    {
        // This record takes slot 0 of the register, so goods number i lands in slot i. The queue
        // then holds rows + 1 records, which is the total the progress bar counts to.
        Queue(0, nullptr, nullptr, nullptr, 0, 0);
        for (int i = 1; i <= rows; ++i) {
            const std::string code = std::to_string(i);
            // Each field derives from i, so a record that lands in the wrong slot shows up in the
            // comparison. A quarter is exact in binary, so the price survives as a double without
            // rounding.
            Queue(static_cast<int16_t>(i), code.c_str(), ("N" + code).c_str(), nullptr, static_cast<uint8_t>(i % 16),
                  i + 0.25);
        }
    }

    // The worker's connection has ended by the time its transfer completed, or ends at once after.
    bool NoConnectionLeft() const { return sim.WaitForLiveConnections(0, std::chrono::seconds(5)); }

    // Counts the slots whose number is neither 0 nor -1. The empty record that leads an upload is
    // therefore left out: 50 records written count as 49 goods.
    int RegisterGoodsCount() const
    {
        int n = 0;
        for (const auto& g : sim.Tables().goods) n += g.number != 0 && g.number != -1;
        return n;
    }
};

}  // namespace

// Checks the dialog as constructed, before StartImport or StartExport: there is no worker yet, and
// the abort button stays hidden while the text still speaks of connecting.
TEST_F(ProgressDialogTest, StartsConnectingWithTheAbortButtonHidden)
{
    TFmProgress dlg(nullptr);
    EXPECT_EQ(dlg.uiTextPanel->text().toStdString(), "Идет подключение к устройству");
    EXPECT_EQ(dlg.uiCloseBtn->text().toStdString(), "Прервать");
    EXPECT_TRUE(dlg.uiCloseBtn->isHidden());
    EXPECT_EQ(dlg.uiProgressBar->width(), 360);
    EXPECT_EQ(dlg.Panel1->height(), 41);
    EXPECT_EQ(dlg.size(), QSize(420, 116));
    EXPECT_EQ(dlg.TransferError, 0);
    EXPECT_FALSE(dlg.Cancelled);
    EXPECT_EQ(dlg.Worker(), nullptr);
}

TEST_F(ProgressDialogTest, DownloadReadsAllTwoThousandSlotsInBatchesOfTen)
{
    // Slots at batch edges land at their own place in the queue; empty slots come through as read.
    const std::string longName(3000, 'x');
    SetRegisterGoods({});
    sim.Update([&](KestrelSimTables& t) {
        // The name holds bytes above 0x7F, and the check after the transfer compares them byte for
        // byte, so any re-encoding on the way would fail the test.
        t.goods[0] = Item(1, "101", "\xCC\xEE\xEB\xEE\xEA\xEE", "4006381333931", 3, 12.345678);
        // Index 9 is the last slot of the first batch of ten, index 10 the first of the second,
        // and 1999 the last of all. An off-by-one in the batch arithmetic would move one of them.
        t.goods[9] = Item(10, "", longName, "", 255, 0.5);
        t.goods[10] = Item(-1, "", "", "", 0, 0);
        t.goods[1999] = Item(2000, "last", "end", "96385074", 1, 99999.9999);
    });
    // Zeroes the call counters after the setup, so the count of 200 reads below belongs to this
    // transfer alone.
    sim.ResetCalls();
    TFmProgress dlg(nullptr);
    Run(dlg, Direction::Download, sim.port());

    EXPECT_EQ(dlg.windowTitle().toStdString(), "Загрузка данных из ККМ");
    EXPECT_EQ(dlg.TransferError, 0);
    EXPECT_FALSE(dlg.Cancelled);
    EXPECT_EQ(dlg.uiProgressBar->maximum(), 2000);
    EXPECT_EQ(dlg.uiProgressBar->value(), 2000);
    EXPECT_EQ(dlg.uiTextPanel->text().toStdString(), "Идет обмен данными с устройством");
    EXPECT_FALSE(dlg.uiCloseBtn->isHidden());
    EXPECT_EQ(sim.Calls(Kind::ReadGoods), 200);
    EXPECT_TRUE(NoConnectionLeft());

    auto got = Drain();
    ASSERT_EQ(got.size(), 2000u);
    EXPECT_EQ(got[0].number, 1);
    EXPECT_EQ(got[0].intcode, "101");
    EXPECT_EQ(got[0].name, "\xCC\xEE\xEB\xEE\xEA\xEE");
    EXPECT_EQ(got[0].barcode, "4006381333931");
    EXPECT_EQ(got[0].dept, 3);
    EXPECT_DOUBLE_EQ(got[0].price, 12.345678);
    EXPECT_EQ(got[9].number, 10);
    // One byte of the buffer goes to the terminator, so a 3000-character name comes back with
    // KestrelTextBufferSize - 1 characters.
    EXPECT_EQ(got[9].name, std::string(KestrelTextBufferSize - 1, 'x'));   // cut to the buffer
    EXPECT_EQ(got[9].dept, 255);
    EXPECT_EQ(got[10].number, -1);
    // Slot 1 was never filled, yet it has its record in the queue: a record's place equals its
    // slot, with no gaps closed up.
    EXPECT_EQ(got[1].number, 0);
    EXPECT_EQ(got[1999].number, 2000);
    EXPECT_EQ(got[1999].intcode, "last");
    EXPECT_DOUBLE_EQ(got[1999].price, 99999.9999);
}

TEST_F(ProgressDialogTest, UploadErasesThenWritesTheQueueInOrderAndEmptiesIt)
{
    struct Case { int rows; int writes; };
    // Writes are (rows + 1) / 10 rounded up, as the empty record counts too. 9 rows make 10
    // records and one write, 10 rows make 11 records and two, 1999 rows make 2000 records and 200.
    const Case cases[] = { {0, 1}, {5, 1}, {9, 1}, {10, 2}, {1999, 200} };
    for (const auto& c : cases) {
        // Puts goods back into the register before each case, so that the erase has something to
        // remove; any left over would raise the count above c.rows.
        sim.Update([](KestrelSimTables& t) { t = KestrelSimTables::Factory(); });
        QueueUpload(c.rows);
        sim.ResetCalls();
        TFmProgress dlg(nullptr);
        Run(dlg, Direction::Upload, sim.port());

        EXPECT_EQ(dlg.windowTitle().toStdString(), "Выгрузка данных в ККМ") << c.rows;
        EXPECT_EQ(dlg.uiProgressBar->maximum(), c.rows + 1) << c.rows;
        EXPECT_EQ(dlg.uiProgressBar->value(), c.rows + 1) << c.rows;
        EXPECT_EQ(dlg.TransferError, 0) << c.rows;
        EXPECT_EQ(sim.Calls(Kind::EraseGoods), 1) << c.rows;
        EXPECT_EQ(sim.Calls(Kind::WriteGoods), c.writes) << c.rows;
        EXPECT_TRUE(NoConnectionLeft()) << c.rows;
        EXPECT_EQ(QueuedRecords(), 0u) << c.rows;
        // Takes one copy of the table for the whole loop below instead of asking the simulator
        // again for each row.
        const auto goods = sim.Tables().goods;
        EXPECT_EQ(RegisterGoodsCount(), c.rows) << c.rows;   // the factory goods are gone
        EXPECT_EQ(goods[0].number, 0) << c.rows;
        EXPECT_EQ(goods[0].name, "") << c.rows;
        for (int i = 1; i <= c.rows; ++i) {
            ASSERT_EQ(goods[i].number, i) << c.rows;
            ASSERT_EQ(goods[i].intcode, std::to_string(i)) << c.rows;
            ASSERT_EQ(goods[i].name, "N" + std::to_string(i)) << c.rows;
            ASSERT_DOUBLE_EQ(goods[i].price, i + 0.25) << c.rows;
        }
    }
}

// Unlike the case of 0 rows above, not even the empty record is queued here. The erase still
// happens, so uploading nothing leaves the register without goods.
TEST_F(ProgressDialogTest, UploadOfAnEmptyQueueErasesAndWritesNothing)
{
    sim.ResetCalls();
    TFmProgress dlg(nullptr);
    Run(dlg, Direction::Upload, sim.port());
    EXPECT_EQ(dlg.TransferError, 0);
    EXPECT_EQ(dlg.uiProgressBar->maximum(), 0);
    EXPECT_EQ(sim.Calls(Kind::EraseGoods), 1);
    EXPECT_EQ(sim.Calls(Kind::WriteGoods), 0);
    EXPECT_EQ(RegisterGoodsCount(), 0);
}

TEST_F(ProgressDialogTest, AbortStopsAfterTheCurrentBatchAndTheCloseBoxCountsAsAbort)
{
    // The progress report that sees the abort hands it back: the worker stops after that batch and
    // the dialog stays up until it completes.
    struct Case { const char* name; Direction d; bool closeBox; };
    const Case cases[] = {
        {"download, button", Direction::Download, false},
        {"download, close box", Direction::Download, true},
        {"upload, button", Direction::Upload, false},
        {"upload, close box", Direction::Upload, true},
    };
    // Position 50 is the report after the fifth batch of ten, well short of the 200 records of an
    // upload and the 2000 of a download.
    const int stopsAt = 50;
    for (const auto& c : cases) {
        SetRegisterGoods({});
        if (c.d == Direction::Upload) QueueUpload(199);
        TFmProgress dlg(nullptr);
        bool visibleAfterClose = false;
        // Runs on the UI thread inside the progress report while the worker waits, so the abort is
        // set before the next batch can begin.
        Run(dlg, c.d, sim.port(), [&](TFmProgress& d, int v) {
            if (v != stopsAt) return;
            if (c.closeBox) {
                d.close();
                // Visibility must be read here, right after close(). Once Run returns, the dialog
                // has closed anyway and the answer would say nothing.
                visibleAfterClose = d.isVisible();
            } else {
                d.uiCloseBtn->click();
            }
        });
        EXPECT_TRUE(dlg.Cancelled) << c.name;
        EXPECT_EQ(dlg.TransferError, 0) << c.name;
        EXPECT_EQ(dlg.uiProgressBar->value(), stopsAt) << c.name;
        // The flag is set only in the close box cases and keeps its initial false in the button
        // cases, so it has to equal c.closeBox.
        EXPECT_EQ(visibleAfterClose, c.closeBox) << c.name;
        if (c.d == Direction::Download) {
            EXPECT_EQ(QueuedRecords(), unsigned(stopsAt)) << c.name;
        } else {
            EXPECT_EQ(RegisterGoodsCount(), stopsAt - 1) << c.name;   // record 0 is the empty one
            // The upload queued 199 goods and the empty record, 200 in all; five batches took 50,
            // and 150 stay in the queue.
            EXPECT_EQ(QueuedRecords(), unsigned(200 - stopsAt)) << c.name;
        }
        EXPECT_TRUE(NoConnectionLeft()) << c.name;
        // The cases share one queue, so records left by an aborted transfer would be counted, or
        // uploaded, by the next case.
        Drain();
    }
}

TEST_F(ProgressDialogTest, EscapeNeitherAbortsNorClosesTheTransfer)
{
    // Escape pressed while the batches go, in both directions; the transfer runs to its end.
    SetRegisterGoods({});
    for (Direction d : {Direction::Download, Direction::Upload}) {
        if (d == Direction::Upload) QueueUpload(199);
        TFmProgress dlg(nullptr);
        bool visibleAfterEscape = false;
        Run(dlg, d, sim.port(), [&](TFmProgress& shown, int v) {
            if (v != 50) return;
            // Escape goes once to the dialog itself and once to the abort button, because a key
            // the button doesn't handle passes on to its parent. Both routes must leave the
            // transfer alone.
            QTest::keyClick(&shown, Qt::Key_Escape);
            QTest::keyClick(shown.uiCloseBtn, Qt::Key_Escape);
            visibleAfterEscape = shown.isVisible();
        });
        const int total = d == Direction::Download ? KestrelGoodsSlots : 200;
        EXPECT_TRUE(visibleAfterEscape);
        EXPECT_FALSE(dlg.Cancelled);
        EXPECT_EQ(dlg.TransferError, 0);
        EXPECT_EQ(dlg.uiProgressBar->value(), total);
        EXPECT_EQ(QueuedRecords(), d == Direction::Download ? unsigned(total) : 0u);
        EXPECT_TRUE(NoConnectionLeft());
        Drain();
    }
}

TEST_F(ProgressDialogTest, TheAbortButtonHasTheFocusSoSpaceAbortsFromTheKeyboard)
{
    SetRegisterGoods({});
    TFmProgress dlg(nullptr);
    bool focused = false;
    Run(dlg, Direction::Download, sim.port(), [&](TFmProgress& shown, int v) {
        if (v != 50) return;
        focused = shown.focusWidget() == shown.uiCloseBtn;
        // The key goes to whichever widget holds the focus, not straight to the button, so the
        // abort proves the focus too. With no focused widget the expectations fail, without a null
        // pointer being used.
        if (QWidget* target = shown.focusWidget()) QTest::keyClick(target, Qt::Key_Space);
    });
    EXPECT_TRUE(focused);
    EXPECT_TRUE(dlg.Cancelled);
    EXPECT_TRUE(NoConnectionLeft());
    Drain();
}

TEST_F(ProgressDialogTest, FailuresEndTheTransferWithTheLibraryCode)
{
    // Register goods are slot numbers 1 .. 100; an upload queues 100 records over them.
    struct Case {
        const char* name;
        Direction d;
        Kind kind;
        // Counts requests of that kind from 1: a fault on the fifth read lets four batches
        // through, so 40 records are in the queue.
        int nth;
        Fault fault;
        int error;
        unsigned queuedAfter;   // download: records received; upload: records never taken
        int registerAfter;      // goods the register holds afterwards
    };
    // A batch leaves the queue before its write is known to succeed. With the third write dropped,
    // 30 of 100 records are taken and 70 remain, while the register holds two batches, 20 records
    // less the empty one, so 19. With the first write refused, the erase is already done: 90
    // remain and the register holds 0.
    const Case cases[] = {
        {"greeting refused", Direction::Download, Kind::Hello, 1, Fault::Status, KESTREL_E_DEVICE + KESTREL_DEV_BUSY, 0, 100},
        {"greeting dropped", Direction::Upload, Kind::Hello, 1, Fault::Drop, KESTREL_E_CONNECTION_LOST, 100, 100},
        {"read dropped mid-reply", Direction::Download, Kind::ReadGoods, 5, Fault::Drop, KESTREL_E_CONNECTION_LOST, 40, 100},
        {"read refused", Direction::Download, Kind::ReadGoods, 3, Fault::Status, KESTREL_E_DEVICE + KESTREL_DEV_BUSY, 20, 100},
        {"read malformed", Direction::Download, Kind::ReadGoods, 1, Fault::Malformed, KESTREL_E_MALFORMED, 0, 100},
        {"erase refused", Direction::Upload, Kind::EraseGoods, 1, Fault::Status, KESTREL_E_DEVICE + KESTREL_DEV_BUSY, 100, 100},
        {"write dropped", Direction::Upload, Kind::WriteGoods, 3, Fault::Drop, KESTREL_E_CONNECTION_LOST, 70, 19},
        {"write refused", Direction::Upload, Kind::WriteGoods, 1, Fault::Status, KESTREL_E_DEVICE + KESTREL_DEV_BUSY, 90, 0},
    };
    for (const auto& c : cases) {
        std::vector<kestrel::wire::Goods> goods;
        for (int i = 1; i <= 100; ++i) goods.push_back(Item(int16_t(i), std::to_string(i), "g", "", 1, i));
        SetRegisterGoods(goods);
        if (c.d == Direction::Upload) QueueUpload(99);
        // Clears what an earlier case injected, so that exactly one fault is set for this
        // transfer.
        sim.ClearFaults();
        sim.InjectFault(c.kind, c.nth, c.fault);
        TFmProgress dlg(nullptr);
        Run(dlg, c.d, sim.port());
        EXPECT_EQ(dlg.TransferError, c.error) << c.name;
        EXPECT_FALSE(dlg.Cancelled) << c.name;
        EXPECT_EQ(QueuedRecords(), c.queuedAfter) << c.name;
        EXPECT_EQ(RegisterGoodsCount(), c.registerAfter) << c.name;
        EXPECT_TRUE(NoConnectionLeft()) << c.name;
        Drain();
    }
    sim.ClearFaults();
}

TEST_F(ProgressDialogTest, UnreachableRegisterCompletesWithTheConnectionCodeBeforeConnecting)
{
    sim.SetRefuseConnections(true);
    for (Direction d : {Direction::Download, Direction::Upload}) {
        if (d == Direction::Upload) QueueUpload(3);
        TFmProgress dlg(nullptr);
        Run(dlg, d, sim.port());
        EXPECT_EQ(dlg.TransferError, KESTREL_E_REFUSED);
        EXPECT_FALSE(dlg.Cancelled);
        // Text and hidden button are still those of the new dialog, since the switch to the
        // exchange state comes only once a connection exists.
        EXPECT_EQ(dlg.uiTextPanel->text().toStdString(), "Идет подключение к устройству");
        EXPECT_TRUE(dlg.uiCloseBtn->isHidden());
        // Three goods and the leading empty record: nothing is taken from the queue when the
        // connection fails.
        EXPECT_EQ(QueuedRecords(), d == Direction::Upload ? 4u : 0u);
        EXPECT_TRUE(NoConnectionLeft());
        Drain();
    }
}

TEST_F(ProgressDialogTest, AWorkerThatCompletedBeforeTheDialogWasShownStillClosesIt)
{
    TFmProgress dlg(nullptr);
    sim.SetRefuseConnections(true);
    dlg.StartImport("127.0.0.1", sim.port(), queue, 10);
    while (!dlg.Worker()->Finished()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents();   // the completion report runs here, before ShowModal
    // Must close by itself instead of waiting for a report that came already; the watchdog only
    // turns the fault into a failure rather than a hang.
    QTimer::singleShot(20000, &dlg, [&dlg] { dlg.SetModalResult(mrAbort); });
    // Only the watchdog sets mrAbort, so any other result means the dialog closed on its own.
    EXPECT_NE(dlg.ShowModal(), mrAbort);
    EXPECT_EQ(dlg.TransferError, KESTREL_E_REFUSED);
}

TEST_F(ProgressDialogTest, DestroyingTheDialogWaitsForItsWorker)
{
    // Never shown: the destructor itself serves the worker's reports until it has ended.
    SetRegisterGoods({Item(7, "7", "seven", "", 1, 7)});
    {
        // The inner scope runs the destructor before the queue is read. The worker writes to that
        // queue, so it must have ended by then.
        TFmProgress dlg(nullptr);
        dlg.StartImport("127.0.0.1", sim.port(), queue, 10);
    }
    const auto got = Drain();
    // All 2000 records are present, so destroying the dialog lets the transfer finish and does not
    // cut it short.
    ASSERT_EQ(got.size(), 2000u);
    EXPECT_EQ(got[0].name, "seven");
}

TEST_F(ProgressDialogTest, WorkersWithoutEventsRunToTheEnd)
{
    // Unassigned events are skipped; the cancel flag then stays false and the transfer runs whole.
    SetRegisterGoods({Item(1, "1", "one", "", 1, 1)});
    {
        ImportThread worker;
        worker.StartTransfer("127.0.0.1", sim.port(), queue, 10);
        worker.WaitFor();
        EXPECT_FALSE(worker.FatalException());
    }
    // These records stay in the queue on purpose: they are the input of the upload below, which
    // makes the two halves a round trip.
    EXPECT_EQ(QueuedRecords(), 2000u);
    sim.ResetCalls();
    {
        ExportThread worker;
        worker.StartTransfer("127.0.0.1", sim.port(), queue, 10);
        worker.WaitFor();
        // An exception in the worker's body is kept in the thread object and does not reach
        // WaitFor's caller, so it has to be asked for.
        EXPECT_FALSE(worker.FatalException());
    }
    EXPECT_EQ(QueuedRecords(), 0u);
    EXPECT_EQ(sim.Calls(Kind::WriteGoods), 200);
    // The downloaded records go back in slot order with no empty record in front, so the item
    // returns to slot 0.
    EXPECT_EQ(sim.Tables().goods[0].name, "one");
}

namespace {

// Counts the bar's paint events and keeps the position each one drew.
class PaintRecorder : public QObject {
public:
    std::vector<int> drawn;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A filter sees the event before the bar does, so value() is the position about to be
        // drawn. The cast holds because the filter is installed on a progress bar only.
        if (event->type() == QEvent::Paint) drawn.push_back(static_cast<QProgressBar*>(watched)->value());
        // Returning false passes the event on; true would swallow it and the bar would never
        // paint.
        return false;
    }
};

}  // namespace

TEST_F(ProgressDialogTest, DownloadSetsThePositionEveryBatchButDrawsTheBarSeldomAndAtTheEnd)
{
    SetRegisterGoods({Item(1, "1", "one", "", 1, 1)});
    TFmProgress dlg(nullptr);
    PaintRecorder paints;
    dlg.uiProgressBar->installEventFilter(&paints);
    std::vector<int> positions;
    QElapsedTimer clock;
    clock.start();
    // Positions come from the bar's valueChanged signal and drawings from its paint events, so the
    // two are counted independently: 200 positions, far fewer paints allowed.
    Run(dlg, Direction::Download, sim.port(), [&](TFmProgress&, int v) { positions.push_back(v); });
    const qint64 elapsed = clock.elapsed();

    ASSERT_EQ(positions.size(), 200u);
    EXPECT_EQ(positions.front(), 10);
    EXPECT_EQ(positions.back(), 2000);
    // At most one drawing per interval, plus the showing and the end.
    const auto interval = TFmProgress::ProgressPaintInterval.count();
    // The division rounds down and the 4 leaves room for the extra drawings. Were the interval 100
    // ms, a run of 1000 ms could draw at most 14 times.
    EXPECT_LE(static_cast<qint64>(paints.drawn.size()), elapsed / interval + 4) << elapsed << " ms";
    ASSERT_FALSE(paints.drawn.empty());
    EXPECT_EQ(paints.drawn.back(), 2000);
    Drain();
}

TEST(GoodsTexts, DownloadBuffersAreRecycledUpToOneDownloadAndOtherSizesAreFreed)
{
    // Holding more buffers than the limit at once empties the list, whatever earlier tests left in
    // it. Releasing them all then fills it to the limit with five to spare.
    std::vector<char*> many(GoodsTextFreeListLimit + 5);
    for (auto& p : many) p = NewGoodsText(KestrelTextBufferSize);
    for (char* p : many) ReleaseGoodsText(p);
    ASSERT_EQ(GoodsTextFreeListSize(), GoodsTextFreeListLimit) << "the list stops at its limit";

    char* first = NewGoodsText(KestrelTextBufferSize);
    EXPECT_EQ(GoodsTextFreeListSize(), GoodsTextFreeListLimit - 1);
    // Overwrites the whole buffer, its last byte included, so the zeros checked below can't be
    // left from an earlier use.
    std::memset(first, 'x', KestrelTextBufferSize);
    ReleaseGoodsText(first);
    // A recycled buffer comes back as a fresh one does: empty and terminated at its end.
    char* again = NewGoodsText(KestrelTextBufferSize);
    // The buffer released last is handed out first, so the same pointer returns.
    EXPECT_EQ(again, first);
    EXPECT_EQ(again[0], '\0');
    EXPECT_EQ(again[KestrelTextBufferSize - 1], '\0');

    // The list is one short of its limit here, so a short text wrongly kept would show as a larger
    // size. With a full list the mistake would go unseen.
    ReleaseGoodsText(NewGoodsText(7));
    EXPECT_EQ(GoodsTextFreeListSize(), GoodsTextFreeListLimit - 1) << "an upload's short text is freed";
    ReleaseGoodsText(again);
    EXPECT_EQ(GoodsTextFreeListSize(), GoodsTextFreeListLimit);
}
