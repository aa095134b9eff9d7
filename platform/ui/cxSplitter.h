#pragma once
// A splitter between a control on one side and the rest of the window: the user drags it to
// resize that control, which keeps its size when the window is resized.
#include <QSplitter>

class TcxSplitter : public QSplitter {
    Q_OBJECT
public:
    // `side` goes first (left or top), `rest` second; `sideSize` is the side control's width or height.
    TcxSplitter(Qt::Orientation orientation, QWidget* side, QWidget* rest, int sideSize, QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int sideSize_;
    bool placed_ = false;
};
