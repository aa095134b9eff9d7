/*
 * Keeps a number in value_ and treats the line's text as a view of it: the plain form while
 * focused, the display format otherwise. Typed text becomes the value only in PostEditValue, which
 * runs on Enter, on focus changes, before the calculator opens and when Value() is read. The
 * calculator's result comes back through TakePadResult and SetValue.
 */
#include "platform/ui/cxCalcEdit.h"

#include <QAction>
#include <QKeyEvent>
#include <QStyle>

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/rtl/Format.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/ui/cxCalculatorPad.h"

namespace {

const TFormatSettings& Invariant()
{
    static const TFormatSettings settings = InvariantFormatSettings();
    return settings;
}

}  // namespace

TcxCalcEdit::TcxCalcEdit(QWidget* parent) : QLineEdit(parent)
{
    connect(this, &QLineEdit::returnPressed, this, [this] {
        PostEditValue();
        // PostEditValue leaves the text alone during editing, so Enter rewrites it here; "+2,50"
        // can become "2.5".
        setText(EditText());
    });
    dropDown_ = addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
    dropDown_->setToolTip(QStringLiteral("Калькулятор"));
    connect(dropDown_, &QAction::triggered, this, &TcxCalcEdit::DropDown);
    ShowValue();
}

void TcxCalcEdit::DropDown()
{
    PostEditValue();
    // The pad is created on first use and kept, so its signal is connected just once.
    if (!pad_) {
        pad_ = new TcxCalculatorPad(this);
        connect(pad_, &TcxCalculatorPad::Accepted, this, &TcxCalcEdit::TakePadResult);
    }
    pad_->Popup(this, value_, EditText());
}

void TcxCalcEdit::TakePadResult(double value)
{
    // the pad's result is held to the edit's precision, as a typed value would be
    double held = value;
    // Rounds by formatting and parsing back: at precision 3, 1.23456 becomes 1.23. If parsing
    // fails, the unrounded value is restored.
    if (!TryStrToFloat(FloatToStrF(value, TFloatFormat::ffGeneral, precision_, 0, Invariant()), held, Invariant()))
        held = value;
    SetValue(held);
    setFocus();
}

void TcxCalcEdit::keyPressEvent(QKeyEvent* event)
{
    const bool altDown = event->key() == Qt::Key_Down && (event->modifiers() & Qt::AltModifier);
    if (event->key() == Qt::Key_F4 || altDown) {
        DropDown();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

QString TcxCalcEdit::DisplayText() const
{
    if (displayFormat_.isEmpty()) return EditText();
    return QString::fromStdString(FormatFloat(displayFormat_.toStdString(), value_, Invariant()));
}

QString TcxCalcEdit::EditText() const
{
    return QString::fromStdString(FloatToStrF(value_, TFloatFormat::ffGeneral, precision_, 0, Invariant()));
}

double TcxCalcEdit::Value()
{
    PostEditValue();
    return value_;
}

void TcxCalcEdit::SetValue(double value)
{
    // Infinity and NaN are stored as 0.
    value_ = std::isfinite(value) ? value : 0.0;
    ShowValue();
}

void TcxCalcEdit::SetDisplayFormat(const QString& format)
{
    displayFormat_ = format;
    ShowValue();
}

void TcxCalcEdit::SetPrecision(int digits)
{
    // Seventeen significant digits are enough to reproduce a double exactly. Changing the
    // precision alters the text, not value_.
    precision_ = std::clamp(digits, 1, 17);
    ShowValue();
}

void TcxCalcEdit::PostEditValue()
{
    // Only user edits set this flag, and setText clears it. Parsing unmodified text would cut
    // value_ down to the digits on display.
    if (!isModified()) return;
    setModified(false);
    std::string typed = text().trimmed().toStdString();
    std::replace(typed.begin(), typed.end(), ',', '.');
    if (!typed.empty() && typed.front() == '+') typed.erase(0, 1);
    double parsed = 0.0;
    // Text that is not a finite number leaves the previous value in place.
    if (TryStrToFloat(typed, parsed, Invariant()) && std::isfinite(parsed)) value_ = parsed;
    // During editing the text stays as typed, so reading Value() midway does not disturb the user.
    if (!editing_) ShowValue();
}

void TcxCalcEdit::ShowValue()
{
    setText(editing_ ? EditText() : DisplayText());
}

void TcxCalcEdit::focusInEvent(QFocusEvent* event)
{
    PostEditValue();
    editing_ = true;
    // The text is swapped before the base handler runs, because setText would undo the selection
    // that Qt makes on tabbing in.
    ShowValue();
    QLineEdit::focusInEvent(event);
}

void TcxCalcEdit::focusOutEvent(QFocusEvent* event)
{
    PostEditValue();
    editing_ = false;
    // Needed even when nothing was typed, to change from the edit form to the display format.
    ShowValue();
    QLineEdit::focusOutEvent(event);
}
