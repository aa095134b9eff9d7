#include "platform/ui/cxComboBox.h"

#include <QSignalBlocker>

TcxComboBox::TcxComboBox(QWidget* parent) : QComboBox(parent)
{
    setEditable(false);
    setCurrentIndex(-1);
    connect(this, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index == reported_) return;
        reported_ = index;
        emit Changed();
    });
}

int TcxComboBox::AddItem(const QString& text)
{
    const int kept = currentIndex();
    {
        // the first item added to an empty box would otherwise become the choice on its own
        const QSignalBlocker quiet(this);
        addItem(text);
        setCurrentIndex(kept);
    }
    return count() - 1;
}

void TcxComboBox::Clear()
{
    clear();
}

void TcxComboBox::SetItemIndex(int index)
{
    setCurrentIndex(index >= 0 && index < count() ? index : -1);
}
