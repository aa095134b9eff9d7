#pragma once
// The modal progress dialog of the goods transfer: it starts the worker, shows its progress, offers
// the abort button and stays up until the worker reports completion.
#include <QElapsedTimer>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/rtl/SysUtils.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Thread.h"
#include "platform/vudozaveri/vudozaveri.h"

class QLabel;
class QProgressBar;
class QTimer;

class TFmProgress : public TForm {
    Q_OBJECT
public:
    explicit TFmProgress(QWidget* owner);
    // Waits until the worker has ended, then frees it.
    ~TFmProgress() override;

    QLabel* uiTextPanel = nullptr;       // its caption is the status text
    QProgressBar* uiProgressBar = nullptr;
    QWidget* Panel1 = nullptr;
    TButton* uiCloseBtn = nullptr;

    // Start the upload or the download worker; the caller shows the dialog afterwards.
    void StartExport(const String& address, uint16_t port, qv_buf_handle queue, int batch);
    void StartImport(const String& address, uint16_t port, qv_buf_handle queue, int batch);

    // The worker's events, run on the UI thread.
    void ThreadProgress(int total, bool& cancel);
    void ThreadComplete(int error);
    void ThreadConnected();

    void uiCloseBtnClick();

    int TransferError = 0;   // the worker's final code, 0 until it completes
    bool Cancelled = false;

    // The bar is drawn at most this often while a transfer runs, and at its end.
    static constexpr std::chrono::milliseconds ProgressPaintInterval{40};

    // The worker, while the dialog has one.
    TThread* Worker() const { return FThread.get(); }

protected:
    // Refused until the completion report; a refused request counts as the abort button.
    bool CloseQuery() override;
    void closeEvent(QCloseEvent* event) override;
    // Escape does nothing here: a stray key must not cut a transfer short.
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    template <class Worker>
    void StartWorker(const String& address, uint16_t port, qv_buf_handle queue, int batch);

    void ShowPosition(int total);
    void PaintPosition();

    QElapsedTimer FPainted;   // since the bar was last drawn
    QTimer* FPaintTimer = nullptr;
    String FAddress;
    uint16_t FPort = 0;
    qv_buf_handle FQueue = 0;
    int FBatch = 0;
    std::unique_ptr<TThread> FThread;
    bool FCompleted = false;
};
