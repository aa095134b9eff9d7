#pragma once
// The dialogs are laid out in code with Qt's layouts, never by pixel arithmetic, so that a larger
// font or a HiDPI screen moves the controls apart instead of clipping them:
//
//   TcxFieldColumn fields(editPanel);            // labelled fields, top to bottom
//   fields.LabelOver(uiNameLabel, uiName, 150);  // the label above its field, which is its buddy
//   fields.LabelBeside(uiPortLabel, uiPort);     // the label left of its field; such labels share a width
//   fields.Add(uiApply);                         // a control on a row of its own
//   auto* body = new TcxSplitter(Qt::Horizontal, uiList, editPanel, 192);   // list + panel
//   LayOutAboveButtonBar(this, body, {uiLoad, uiSave}, {uiClose});          // the buttons at the bottom
//
// Rows keep their natural height and the column ends in a stretch, so a window that grows gives the
// new room to the list or the body, not to the gaps between fields.
#include <QSize>
#include <QWidget>
#include <initializer_list>
#include <vector>
class QBoxLayout;
class QGridLayout;
class QLayout;
class QLayoutItem;
class QSpacerItem;
class QLabel;
class QPushButton;
class TcxCheckBox;

// Spacing of the dialogs, in device-independent pixels.
inline constexpr int DialogMargin = 8;     // around a panel and between rows
inline constexpr int LabelGap = 2;         // between a label and the field under it
inline constexpr QSize DialogButtonSize{75, 25};   // the least size of a button; a longer caption widens it

class TcxFieldColumn {
public:
    // Gives `panel` a column layout with `margin` around it and between its rows.
    explicit TcxFieldColumn(QWidget* panel, int margin = DialogMargin);

    // `label` above `field`; the widgets in `beside` follow the field on its right. A `width` above 0
    // fixes the field's width, else it takes the column's width.
    void LabelOver(QLabel* label, QWidget* field, int width = 0, std::initializer_list<QWidget*> beside = {});
    // `label` above a stack of `lines`, one under the other LabelGap apart, each `width` wide when
    // above 0; the first line is the label's buddy.
    void LabelOverStack(QLabel* label, const std::vector<QWidget*>& lines, int width = 0);
    // `label` on the left of `field`, in the column of such labels (as wide as its widest label).
    void LabelBeside(QLabel* label, QWidget* field, int width = 0, std::initializer_list<QWidget*> beside = {});
    // A control alone on its row, at its natural size (a button at least DialogButtonSize).
    void Add(QWidget* control);
    // Several controls on one row, left to right.
    void AddRow(std::initializer_list<QWidget*> controls);
    // A check box whose caption stands left of its box, in the column of the labels that stand
    // beside fields: the boxes line up at its right edge, just before the fields.
    void AddCheck(TcxCheckBox* check);
    // Extra room before the next row.
    void AddGap(int height);

    QGridLayout* layout() const { return grid_; }

private:
    QBoxLayout* FieldRow(QWidget* field, int width, std::initializer_list<QWidget*> beside);
    // Puts `item` on the next row, across both columns or into `column` alone.
    void Append(QLayoutItem* item, int column = -1);
    void Append(QLayout* row, int column = -1);
    void Append(QWidget* control, int column);

    // Column 0 holds the labels that stand beside fields, column 1 their fields; everything else
    // spans both. The last row is a stretch that keeps the rows at their natural height.
    QGridLayout* grid_;
    QSpacerItem* end_;
    int rows_ = 0;
};

// Gives a button at least DialogButtonSize, more when its caption needs it.
void SizeDialogButton(QPushButton* button);

// Lays `body` out as the whole of `form`, growing with it, above a bar that holds `left` at its
// left edge and `right` at its right edge, with `margin` around the bar.
void LayOutAboveButtonBar(QWidget* form, QWidget* body, std::initializer_list<QPushButton*> left,
                          std::initializer_list<QPushButton*> right = {}, int margin = DialogMargin);
// Lays `body` out as the whole of `form`, growing with it, above `panel` kept `panelHeight` pixels high.
void LayOutAbovePanel(QWidget* form, QWidget* body, QWidget* panel, int panelHeight);
