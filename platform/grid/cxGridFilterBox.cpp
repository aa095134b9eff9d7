/*
 * Shows a view's filter as a line of text, beside buttons that clear it or open the filter
 * builder. The buttons act on the view and do not refresh the bar themselves. ShowFilter does that
 * and must be called after a filter change, as nothing here connects to one; an empty text hides
 * the bar.
 */
#include "platform/grid/cxGridFilterBox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include "platform/grid/cxGridDBTableView.h"
#include "platform/grid/cxGridStrs.h"
#include "platform/ui/Forms.h"

TcxGridFilterBox::TcxGridFilterBox(TcxGridDBTableView* view) : QWidget(view), view_(view)
{
    setObjectName("FilterBox");
    setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    uiClear = new QToolButton(this);
    uiClear->setText(QString(QChar(0x00D7)));   // the multiplication sign as a close mark
    uiClear->setAutoRaise(true);
    uiText = new QLabel(this);
    uiText->setTextFormat(Qt::PlainText);
    // Ignoring the text's width keeps a long filter from forcing the bar wider; the tooltip holds
    // the full text.
    uiText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    uiCustomize = new QPushButton(this);
    // A click leaves the keyboard focus where it was.
    uiCustomize->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(uiClear);
    layout->addWidget(uiText, 1);
    layout->addWidget(uiCustomize);
    connect(uiClear, &QToolButton::clicked, this, [this] { ShowingExceptions([&] { view_->DataController().Filter().Clear(); }); });
    connect(uiCustomize, &QPushButton::clicked, this, [this] { ShowingExceptions([&] { view_->ShowFilterBuilder(); }); });
    hide();
}

QString TcxGridFilterBox::FilterText() const
{
    // The callbacks turn item indexes and raw values into the captions and display texts the view
    // uses.
    return QString::fromStdString(view_->DataController().Filter().FilterText(
        [this](int item) { return view_->ColumnCaption(view_->Column(item)); },
        [this](int item, const Variant& v) { return view_->ValueDisplayText(item, v); }));
}

void TcxGridFilterBox::ShowFilter()
{
    uiCustomize->setText(cxGetResourceString(scxGridFilterCustomizeButtonCaption));
    const QString text = FilterText();
    uiText->setText(text);
    uiText->setToolTip(text);
    setVisible(!text.isEmpty());
}
