/*
 * Builds dialog layouts from nested Qt layouts. A field column is a two-column grid in which rows_
 * is the next free row and end_, an expanding spacer, sits on that row; each addition takes end_
 * out, fills the row, advances rows_ and puts end_ back below. Most public methods assemble a row
 * or a vertical stack first and hand it to an Append overload. The two free functions at the end
 * split a form into a growing body and a strip under it, and need a form that has no layout yet.
 */
#include "platform/ui/cxLayout.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ui/Forms.h"
#include "platform/ui/cxCheckBox.h"

TcxFieldColumn::TcxFieldColumn(QWidget* panel, int margin)
    : grid_(new QGridLayout(panel)), end_(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding))
{
    grid_->setContentsMargins(margin, margin, margin, margin);
    grid_->setSpacing(margin);
    // Spare width goes to the fields; the labels' column keeps to its widest label.
    grid_->setColumnStretch(1, 1);
    grid_->addItem(end_, 0, 0, 1, 2);
}

QBoxLayout* TcxFieldColumn::FieldRow(QWidget* field, int width, std::initializer_list<QWidget*> beside)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(grid_->spacing());
    if (width > 0) field->setFixedWidth(width);
    // Without a fixed width the field stretches; with one, the stretch at the row's end takes the
    // spare room and keeps everything left.
    row->addWidget(field, width > 0 ? 0 : 1);
    for (QWidget* w : beside) {
        if (auto* b = qobject_cast<QPushButton*>(w)) SizeDialogButton(b);
        row->addWidget(w);
    }
    if (width > 0) row->addStretch(1);
    return row;
}

void TcxFieldColumn::Append(QLayoutItem* item, int column)
{
    // removeItem does not delete the spacer, so the same one can go back in. On the first call the
    // item lands on row 0 and end_ moves to row 1.
    grid_->removeItem(end_);
    if (column < 0) grid_->addItem(item, rows_, 0, 1, 2);
    else grid_->addItem(item, rows_, column);
    ++rows_;
    grid_->addItem(end_, rows_, 0, 1, 2);
}

void TcxFieldColumn::Append(QLayout* row, int column)
{
    // addLayout, unlike addItem, makes the row's widgets children of the panel
    grid_->removeItem(end_);
    if (column < 0) grid_->addLayout(row, rows_, 0, 1, 2);
    else grid_->addLayout(row, rows_, column);
    ++rows_;
    grid_->addItem(end_, rows_, 0, 1, 2);
}

void TcxFieldColumn::Append(QWidget* control, int column)
{
    grid_->removeItem(end_);
    grid_->addWidget(control, rows_, column);
    ++rows_;
    grid_->addItem(end_, rows_, 0, 1, 2);
}

void TcxFieldColumn::LabelOver(QLabel* label, QWidget* field, int width, std::initializer_list<QWidget*> beside)
{
    label->setBuddy(field);
    auto* pair = new QVBoxLayout;
    pair->setSpacing(LabelGap);
    pair->addWidget(label);
    pair->addLayout(FieldRow(field, width, beside));
    Append(pair);
}

void TcxFieldColumn::LabelOverStack(QLabel* label, const std::vector<QWidget*>& lines, int width)
{
    // An empty list leaves the label without a buddy.
    if (!lines.empty()) label->setBuddy(lines.front());
    auto* stack = new QVBoxLayout;
    stack->setSpacing(LabelGap);
    stack->addWidget(label);
    for (QWidget* line : lines) stack->addLayout(FieldRow(line, width, {}));
    Append(stack);
}

void TcxFieldColumn::LabelBeside(QLabel* label, QWidget* field, int width, std::initializer_list<QWidget*> beside)
{
    label->setBuddy(field);
    grid_->removeItem(end_);
    // Separate grid cells, unlike LabelOver's single nested layout, make such labels share one
    // column width.
    grid_->addWidget(label, rows_, 0);
    grid_->addLayout(FieldRow(field, width, beside), rows_, 1);
    ++rows_;
    grid_->addItem(end_, rows_, 0, 1, 2);
}

void TcxFieldColumn::Add(QWidget* control)
{
    // The stretch that AddRow puts last keeps a lone control from filling the row.
    AddRow({control});
}

void TcxFieldColumn::AddRow(std::initializer_list<QWidget*> controls)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(grid_->spacing());
    for (QWidget* w : controls) {
        if (auto* b = qobject_cast<QPushButton*>(w)) SizeDialogButton(b);
        row->addWidget(w);
    }
    row->addStretch(1);
    Append(row);
}

void TcxFieldColumn::AddCheck(TcxCheckBox* check)
{
    // the cell's whole width: the box, drawn at the caption's right, ends where the column ends
    Append(check, 0);
}

void TcxFieldColumn::AddGap(int height)
{
    Append(new QSpacerItem(0, height, QSizePolicy::Minimum, QSizePolicy::Fixed));
}

// For a plain button expandedTo works per side: a hint of 60 by 28 becomes 75 by 28.
void SizeDialogButton(QPushButton* button)
{
    // the size asked of the layout follows the font that the button has once it is shown
    if (auto* b = qobject_cast<TButton*>(button)) b->SetLeastSize(DialogButtonSize);
    else button->setMinimumSize(button->sizeHint().expandedTo(DialogButtonSize));
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void LayOutAboveButtonBar(QWidget* form, QWidget* body, std::initializer_list<QPushButton*> left,
                          std::initializer_list<QPushButton*> right, int margin)
{
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(margin, margin, margin, margin);
    // a nested layout would take the outer one's spacing, which is none
    bar->setSpacing(margin);
    for (QPushButton* b : left) {
        SizeDialogButton(b);
        bar->addWidget(b);
    }
    // This stretch holds the two groups apart; with right empty it keeps the left buttons at the
    // edge.
    bar->addStretch();
    for (QPushButton* b : right) {
        SizeDialogButton(b);
        bar->addWidget(b);
    }
    auto* whole = new QVBoxLayout(form);
    whole->setContentsMargins(0, 0, 0, 0);
    whole->setSpacing(0);
    whole->addWidget(body, 1);
    whole->addLayout(bar);
}

void LayOutAbovePanel(QWidget* form, QWidget* body, QWidget* panel, int panelHeight)
{
    // The fixed height leaves any growth of the form to the body.
    panel->setFixedHeight(panelHeight);
    auto* whole = new QVBoxLayout(form);
    whole->setContentsMargins(0, 0, 0, 0);
    whole->setSpacing(0);
    whole->addWidget(body, 1);
    whole->addWidget(panel);
}
