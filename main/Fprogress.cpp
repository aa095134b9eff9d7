/*
 * Runs one goods transfer from behind a modal window. A start method sizes the bar, then
 * StartWorker binds the worker's three events to this object and launches the thread, which drives
 * the dialog from there. Each progress event draws or defers the bar, lets pending clicks in and
 * hands the Cancelled flag back to the worker. Asking to close merely sets that flag;
 * ThreadComplete is what ends the dialog.
 */
#include "main/Fprogress.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <algorithm>

#include "main/Uexportthread.h"
#include "main/Uimportthread.h"
#include "platform/kestrel/KestrelGoods.h"

TFmProgress::TFmProgress(QWidget* owner) : TForm(owner)
{
    const int clientWidth = 420, clientHeight = 116;
    const int bottomHeight = 41;
    const int barWidth = 360, barHeight = 17, barTop = 40;
    const int buttonWidth = 75, buttonHeight = 25;

    SetFixedClientSize(clientWidth, clientHeight);

    uiTextPanel = new QLabel(this);
    uiTextPanel->setObjectName(QStringLiteral("uiTextPanel"));
    uiTextPanel->setGeometry(0, 0, clientWidth, clientHeight - bottomHeight);
    uiTextPanel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    uiTextPanel->setContentsMargins(0, 14, 0, 0);

    uiProgressBar = new QProgressBar(uiTextPanel);
    uiProgressBar->setObjectName(QStringLiteral("uiProgressBar"));
    uiProgressBar->setGeometry((clientWidth - barWidth) / 2, barTop, barWidth, barHeight);
    uiProgressBar->setTextVisible(false);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(0, clientHeight - bottomHeight, clientWidth, bottomHeight);

    uiCloseBtn = new TButton(QStringLiteral("Прервать"), Panel1);
    uiCloseBtn->setObjectName(QStringLiteral("uiCloseBtn"));
    uiCloseBtn->setGeometry((clientWidth - buttonWidth) / 2, (bottomHeight - buttonHeight) / 2, buttonWidth,
                            buttonHeight);
    // Hidden until the connection stands, because the worker looks at a cancel request only after
    // a batch.
    uiCloseBtn->hide();
    Bind(uiCloseBtn, &QPushButton::clicked, this, &TFmProgress::uiCloseBtnClick);

    uiTextPanel->setText(QStringLiteral("Идет подключение к устройству"));

    FPaintTimer = new QTimer(this);
    FPaintTimer->setSingleShot(true);
    connect(FPaintTimer, &QTimer::timeout, this, &TFmProgress::PaintPosition);
}

TFmProgress::~TFmProgress()
{
    // The worker's events hold a pointer to this dialog, so the thread must end while the widgets
    // still exist.
    if (FThread) {
        FThread->WaitFor();
        FThread.reset();
    }
}

template <class Worker>
void TFmProgress::StartWorker(const String& address, uint16_t port, qv_buf_handle queue, int batch)
{
    FAddress = address;
    FPort = port;
    FQueue = queue;
    FBatch = batch;
    uiProgressBar->setValue(0);
    auto worker = std::make_unique<Worker>();
    worker->OnTransferProgress = [this](int total, bool& cancel) { ThreadProgress(total, cancel); };
    worker->OnTransferComplete = [this](int error) { ThreadComplete(error); };
    worker->OnConnected = [this] { ThreadConnected(); };
    // FThread holds the base type, which hides StartTransfer, so the typed pointer is kept before
    // the move.
    Worker* started = worker.get();
    FThread = std::move(worker);
    started->StartTransfer(FAddress, FPort, FQueue, FBatch);
}

void TFmProgress::StartExport(const String& address, uint16_t port, qv_buf_handle queue, int batch)
{
    // Counted before the worker starts, since the worker drains this queue; 300 packed records
    // give a range of 0 to 300.
    uiProgressBar->setRange(0, static_cast<int>(_qv_buf_getused(queue) / sizeof(_KestrelGoodsItem)));
    StartWorker<ExportThread>(address, port, queue, batch);
    setWindowTitle(QStringLiteral("Выгрузка данных в ККМ"));
}

void TFmProgress::StartImport(const String& address, uint16_t port, qv_buf_handle queue, int batch)
{
    // A download walks the register's slots, so the bar's maximum is the same total at which the
    // worker's loop stops.
    uiProgressBar->setRange(0, KestrelGoodsSlots);
    StartWorker<ImportThread>(address, port, queue, batch);
    setWindowTitle(QStringLiteral("Загрузка данных из ККМ"));
}

void TFmProgress::ThreadConnected()
{
    uiCloseBtn->show();
    uiCloseBtn->setFocus();   // Space or Enter aborts at once, without a Tab to reach the button
    uiTextPanel->setText(QStringLiteral("Идет обмен данными с устройством"));
    QCoreApplication::processEvents();
}

void TFmProgress::ThreadProgress(int total, bool& cancel)
{
    ShowPosition(total);
    // Events run before the flag is copied, so a click made during this batch stops the transfer
    // now and not one batch later.
    QCoreApplication::processEvents();
    cancel = Cancelled;
}

void TFmProgress::ShowPosition(int total)
{
    // Drawing the bar costs more than a batch on a fast link: the position is set every batch, the
    // bar drawn at most every ProgressPaintInterval and at its end.
    const bool due = !FPainted.isValid() || FPainted.elapsed() >= ProgressPaintInterval.count() ||
                     total >= uiProgressBar->maximum();
    if (due) {
        // This draw covers the deferred one.
        FPaintTimer->stop();
        FPainted.restart();
        uiProgressBar->setValue(total);
        return;
    }
    // Set without the repaint that setValue does at once; the timer draws it, even if the worker stalls.
    uiProgressBar->setAttribute(Qt::WA_UpdatesDisabled, true);
    uiProgressBar->setValue(total);
    // The raw attribute is used because setUpdatesEnabled(true) would schedule a repaint itself.
    uiProgressBar->setAttribute(Qt::WA_UpdatesDisabled, false);
    // A running timer keeps its deadline: after a draw at 0 ms, updates at 15 and 30 ms start it
    // once, for 25 ms, and the later value is drawn at about 40 ms. The minimum of 1 covers an
    // interval that ran out since the check above.
    if (!FPaintTimer->isActive())
        FPaintTimer->start(std::max<qint64>(1, ProgressPaintInterval.count() - FPainted.elapsed()));
}

void TFmProgress::PaintPosition()
{
    FPainted.restart();
    uiProgressBar->repaint();
}

void TFmProgress::ThreadComplete(int error)
{
    TransferError = error;
    // Set before the modal result, so that a close it brings about is not refused. The result is
    // mrCancel for every outcome; TransferError and Cancelled tell them apart.
    FCompleted = true;
    SetModalResult(mrCancel);
}

void TFmProgress::uiCloseBtnClick()
{
    // The batch in progress still finishes; ThreadProgress passes the flag on after it.
    Cancelled = true;
}

bool TFmProgress::CloseQuery()
{
    if (FCompleted) return true;
    uiCloseBtnClick();
    return false;
}

void TFmProgress::closeEvent(QCloseEvent* event)
{
    if (FCompleted) {
        TForm::closeEvent(event);
        return;
    }
    uiCloseBtnClick();
    event->ignore();
}

void TFmProgress::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    TForm::keyPressEvent(event);
}

void TFmProgress::showEvent(QShowEvent* event)
{
    TForm::showEvent(event);
    // Showing resets the modal result; a worker that completed before the dialog came up still closes it.
    if (FCompleted) QMetaObject::invokeMethod(this, [this] { SetModalResult(mrCancel); }, Qt::QueuedConnection);
}
