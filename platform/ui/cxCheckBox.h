#pragma once
// A check box whose Clicked() comes from the user alone: setting Checked from code fires nothing.
#include <QCheckBox>

class TcxCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit TcxCheckBox(const QString& caption, QWidget* parent = nullptr);

    bool Checked() const { return isChecked(); }
    void SetChecked(bool value) { setChecked(value); }
    // The caption on the left of the box instead of its right.
    void SetCaptionLeft(bool left) { setLayoutDirection(left ? Qt::RightToLeft : Qt::LeftToRight); }

signals:
    void Clicked();
};
