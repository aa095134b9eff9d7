#pragma once
// A spin edit of whole numbers between MinValue and MaxValue. Changed() is its one change event:
// it comes once for every change of the value, whether the user (arrows, keys, typing) or the
// program made it; a value outside the range is held at its nearer end.
#include <QSpinBox>

class TcxSpinEdit : public QSpinBox {
    Q_OBJECT
public:
    explicit TcxSpinEdit(QWidget* parent = nullptr);

    int Value() const { return value(); }
    void SetValue(int v) { setValue(v); }
    int MinValue() const { return minimum(); }
    int MaxValue() const { return maximum(); }
    void SetRange(int min, int max) { setRange(min, max); }

signals:
    void Changed();
};
