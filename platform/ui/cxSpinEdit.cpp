/*
 * Passes the base class's valueChanged on as Changed, without the value.
 */
#include "platform/ui/cxSpinEdit.h"

TcxSpinEdit::TcxSpinEdit(QWidget* parent) : QSpinBox(parent)
{
    connect(this, &QSpinBox::valueChanged, this, &TcxSpinEdit::Changed);
}
