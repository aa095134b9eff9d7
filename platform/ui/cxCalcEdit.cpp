#include "platform/ui/cxCalcEdit.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/rtl/Format.h"
#include "platform/rtl/FormatSettings.h"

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
        setText(EditText());
    });
    ShowValue();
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
    precision_ = std::clamp(digits, 1, 17);
    ShowValue();
}

void TcxCalcEdit::PostEditValue()
{
    if (!isModified()) return;
    setModified(false);
    std::string typed = text().trimmed().toStdString();
    std::replace(typed.begin(), typed.end(), ',', '.');
    if (!typed.empty() && typed.front() == '+') typed.erase(0, 1);
    double parsed = 0.0;
    if (TryStrToFloat(typed, parsed, Invariant()) && std::isfinite(parsed)) value_ = parsed;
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
    ShowValue();
    QLineEdit::focusInEvent(event);
}

void TcxCalcEdit::focusOutEvent(QFocusEvent* event)
{
    PostEditValue();
    editing_ = false;
    ShowValue();
    QLineEdit::focusOutEvent(event);
}
