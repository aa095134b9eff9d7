/*
 * Runs a four-function calculator and the pop-up that drives it. Buttons and keyboard both end in
 * Press, which turns a key into one call on the calculator and then redraws the display. The
 * calculator's number is the entry text itself, parsed when arithmetic needs it; an operator moves
 * it to accumulator_ and waits for a second operand. fresh_ decides whether a digit extends the
 * entry or replaces it, and error_ blocks Backspace, the sign, operators and "=" until a digit,
 * the point or Clear resets the state.
 */
#include "platform/ui/cxCalculatorPad.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>
#include <QScreen>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// 15 significant digits: what a double holds exactly in decimal
std::string NumberText(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15g", v);
    return buf;
}

}  // namespace

void TcxCalculator::Start(double value, std::string text)
{
    accumulator_ = 0.0;
    pending_ = 0;
    error_ = !std::isfinite(value);
    // Value() reads this text back, so a given text, not value, decides the number; it must be one
    // that strtod can parse.
    entry_ = text.empty() ? NumberText(value) : std::move(text);
    fresh_ = true;
}

double TcxCalculator::Value() const
{
    return error_ ? 0.0 : std::strtod(entry_.c_str(), nullptr);
}

void TcxCalculator::Digit(int digit)
{
    if (digit < 0 || digit > 9) return;
    if (error_) Clear();
    if (fresh_) {
        entry_.assign(1, '0');
        fresh_ = false;
    }
    // 15 digits are all that a double keeps
    int digits = 0;
    // The zero before a point counts too, so after "0." fourteen more digits fit.
    for (char c : entry_) digits += (c >= '0' && c <= '9') ? 1 : 0;
    if (digits >= 15) return;
    // A lone zero gives way so that 0 then 7 reads 7, not 07; "-0" is what two backspaces leave of
    // "-0.5".
    if (entry_ == "0") entry_.clear();
    else if (entry_ == "-0") entry_.assign(1, '-');
    entry_ += char('0' + digit);
}

void TcxCalculator::Point()
{
    if (error_) Clear();
    if (fresh_) {
        entry_.assign(1, '0');
        fresh_ = false;
    }
    if (entry_.find('.') == std::string::npos) entry_ += '.';
}

void TcxCalculator::Backspace()
{
    // A result or a starting value is replaced whole, not edited digit by digit.
    if (error_ || fresh_) return;
    entry_.pop_back();
    if (entry_.empty() || entry_ == "-") entry_.assign(1, '0');
}

void TcxCalculator::Negate()
{
    if (error_) return;
    if (entry_.front() == '-') entry_.erase(0, 1);
    else if (entry_ != "0") entry_.insert(0, 1, '-');
}

void TcxCalculator::Clear()
{
    entry_.assign(1, '0');
    accumulator_ = 0.0;
    pending_ = 0;
    fresh_ = true;
    error_ = false;
}

void TcxCalculator::Apply()
{
    const double operand = Value();
    double r = operand;
    switch (pending_) {
    case '+': r = accumulator_ + operand; break;
    case '-': r = accumulator_ - operand; break;
    case '*': r = accumulator_ * operand; break;
    // NAN sends a division by zero through the same check below as an overflow.
    case '/': r = operand == 0.0 ? NAN : accumulator_ / operand; break;
    default: break;
    }
    pending_ = 0;
    if (!std::isfinite(r)) {
        error_ = true;
        return;
    }
    accumulator_ = r;
    entry_ = NumberText(r);
}

// Works strictly left to right, with no precedence: 2 + 3 * 4 = gives 5 at the "*" and 20 at the
// end.
void TcxCalculator::Operator(char op)
{
    if (error_) return;
    // a second operator in a row replaces the first
    if (!(fresh_ && pending_)) Apply();
    if (error_) return;
    // Taken from the rounded entry, so the calculation goes on with the digits shown: 1 / 3 * 3
    // gives 0.999999999999999.
    accumulator_ = Value();
    pending_ = op;
    fresh_ = true;
}

bool TcxCalculator::Equals()
{
    if (error_) return false;
    // With no second operand typed, the entry still holds the first: 5 + = gives 10.
    if (pending_) Apply();
    fresh_ = true;
    return !error_;
}

TcxCalculatorPad::TcxCalculatorPad(QWidget* parent) : QFrame(parent, Qt::Popup), display_(new QLabel)
{
    setFrameStyle(QFrame::Panel | QFrame::Raised);
    display_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    display_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(4, 4, 4, 4);
    grid->setSpacing(2);
    grid->addWidget(display_, 0, 0, 1, 4);
    const char* keys[5][4] = {
        {"C", "←", "±", "/"}, {"7", "8", "9", "*"}, {"4", "5", "6", "-"}, {"1", "2", "3", "+"}, {"0", ".", "=", nullptr},
    };
    for (int r = 0; r < 5; ++r) {
        for (int c = 0; c < 4; ++c) {
            if (!keys[r][c]) continue;
            const QString key = QString::fromUtf8(keys[r][c]);
            // tool buttons keep the pad small: their size follows the caption, not a dialog button's least width
            auto* b = new QToolButton;
            b->setText(key);
            // Clicks leave the focus on the pad, so typed keys keep reaching keyPressEvent.
            b->setFocusPolicy(Qt::NoFocus);
            b->setMinimumSize(28, 22);
            b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            b->setObjectName(QStringLiteral("key ") + key);
            connect(b, &QToolButton::clicked, this, [this, key] { Press(key); });
            // "=" takes the last row's two free cells
            grid->addWidget(b, r + 1, c, 1, key == u"=" ? 2 : 1);
        }
    }
}

void TcxCalculatorPad::Popup(QWidget* anchor, double value, const QString& text)
{
    calc_.Start(value, text.toStdString());
    Refresh();
    // The final size has to be known before height() and width() place the pad.
    adjustSize();
    QPoint at = anchor->mapToGlobal(QPoint(0, anchor->height()));
    if (QScreen* screen = anchor->screen()) {
        const QRect room = screen->availableGeometry();
        // No room below: the pad's bottom goes to the anchor's top edge instead.
        if (at.y() + height() > room.bottom()) at.setY(anchor->mapToGlobal(QPoint(0, 0)).y() - height());
        at.setX(std::min(at.x(), room.right() - width()));
    }
    move(at);
    show();
    setFocus();
}

QString TcxCalculatorPad::DisplayText() const
{
    return display_->text();
}

void TcxCalculatorPad::Refresh()
{
    display_->setText(QString::fromStdString(calc_.Display()));
}

void TcxCalculatorPad::Press(const QString& key)
{
    if (key.size() == 1 && key[0].isDigit()) calc_.Digit(key[0].digitValue());
    else if (key == u"." || key == u",") calc_.Point();
    else if (key == u"C") calc_.Clear();
    else if (key == u"←") calc_.Backspace();
    else if (key == u"±") calc_.Negate();
    else if (key == u"+" || key == u"-" || key == u"*" || key == u"/") calc_.Operator(char(key[0].unicode()));
    else if (key == u"=") {
        const bool ok = calc_.Equals();
        Refresh();
        // After a failure the pad stays open showing the error, and nothing is emitted.
        if (!ok) return;
        const double v = calc_.Value();
        // Hidden first, so slots of Accepted run with the pad already closed.
        hide();
        emit Accepted(v);
        return;
    }
    Refresh();
}

void TcxCalculatorPad::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape: hide(); return;
    case Qt::Key_Return:
    case Qt::Key_Enter: Press(QStringLiteral("=")); return;
    case Qt::Key_Backspace: Press(QStringLiteral("←")); return;
    case Qt::Key_Delete: Press(QStringLiteral("C")); return;
    default: break;
    }
    const QString text = event->text();
    if (text.size() == 1 && QStringLiteral("0123456789.,+-*/=").contains(text[0])) {
        Press(text);
        return;
    }
    QFrame::keyPressEvent(event);
}
