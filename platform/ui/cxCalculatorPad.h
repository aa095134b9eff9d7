#pragma once
// The drop-down calculator pad of the calculator edit: a pocket calculator whose result becomes
// the edit's value.
//
// TcxCalculator is its arithmetic, without Qt: an entry that digits build, one pending operator,
// "=" applying it. TcxCalculatorPad is the pop-up with its buttons and keys: digits, ".", "+", "-",
// "*", "/", "=" or Enter (takes the result), Backspace, Delete or "C" (clears), Escape (closes
// without taking anything).
#include <QFrame>
#include <string>

class QLabel;

class TcxCalculator {
public:
    // Starts from `value` shown as `text`; the next digit begins a new entry.
    void Start(double value, std::string text);
    void Digit(int digit);   // 0..9
    void Point();
    void Backspace();
    void Negate();
    void Clear();
    // '+', '-', '*' or '/': applies the pending operator, then waits for the next operand.
    void Operator(char op);
    // Applies the pending operator; true when the result is a number.
    bool Equals();

    std::string Display() const { return error_ ? "Ошибка" : entry_; }
    double Value() const;
    bool Error() const { return error_; }

private:
    void Apply();

    std::string entry_ = std::string(1, '0');
    double accumulator_ = 0.0;
    char pending_ = 0;
    bool fresh_ = true;    // the next digit replaces the entry
    bool error_ = false;   // a division by zero or an overflow; cleared by Clear or a digit
};

class TcxCalculatorPad : public QFrame {
    Q_OBJECT
public:
    explicit TcxCalculatorPad(QWidget* parent = nullptr);

    // Shows the pad under `anchor`, starting from `value` shown as `text`.
    void Popup(QWidget* anchor, double value, const QString& text);
    QString DisplayText() const;
    TcxCalculator& Calculator() { return calc_; }

signals:
    void Accepted(double value);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Press(const QString& key);
    void Refresh();

    TcxCalculator calc_;
    QLabel* display_;
};
