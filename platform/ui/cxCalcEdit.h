#pragma once
// A numeric edit that keeps its value whole as a double: unfocused it shows the value in its
// display format, while the user edits it shows the value with up to Precision significant digits.
// Typed text is taken as the value when editing ends (focus leaves, Enter, or Value() is asked);
// text that is no number gives the previous value back. Both forms use "." as decimal separator
// ("," is taken as well when typed), whatever the locale.
// Its drop-down button, F4 or Alt+Down open the calculator pad; the pad's result becomes the value.
#include <QLineEdit>
#include <QString>

class QAction;
class TcxCalculatorPad;

class TcxCalcEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TcxCalcEdit(QWidget* parent = nullptr);

    double Value();
    void SetValue(double value);
    // A number picture of the class library's FormatFloat; "" shows the edit form.
    QString DisplayFormat() const { return displayFormat_; }
    void SetDisplayFormat(const QString& format);
    int Precision() const { return precision_; }
    void SetPrecision(int digits);

    // The text that the value shows in the display format, and in the edit form.
    QString DisplayText() const;
    QString EditText() const;

    // Opens the calculator pad under the edit, starting from the value.
    void DropDown();
    // The pad, once it has been opened; null before.
    TcxCalculatorPad* Pad() const { return pad_; }

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void PostEditValue();
    void ShowValue();
    void TakePadResult(double value);

    TcxCalculatorPad* pad_ = nullptr;
    QAction* dropDown_ = nullptr;

    double value_ = 0.0;
    int precision_ = 15;
    QString displayFormat_;
    bool editing_ = false;
};
