#include "platform/ui/cxCheckBox.h"

TcxCheckBox::TcxCheckBox(const QString& caption, QWidget* parent) : QCheckBox(caption, parent)
{
    // QAbstractButton::clicked comes from the user's toggling (mouse, space, click()), never from setChecked()
    connect(this, &QAbstractButton::clicked, this, &TcxCheckBox::Clicked);
}
