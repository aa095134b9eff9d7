#pragma once
// Small helpers for driving a grid view on the offscreen platform.
#include <QLineEdit>
#include <functional>
#include <QModelIndex>
#include <Qt>
#include <vector>

#include "platform/rtl/SysUtils.h"

class QWidget;
class TcxGridDBTableView;

// A key press and release delivered to the widget.
void PressKey(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// The cell editor the view shows, or null.
QLineEdit* OpenEditor(TcxGridDBTableView& view);
// Opens the editor on the cell, replaces its text and ends the edit with the key.
void TypeIntoCell(TcxGridDBTableView& view, int row, int column, const QString& text, int key);
// The values of the column (item index) in the rows the view's data controller visits, in its order.
std::vector<String> VisitedValues(const TcxGridDBTableView& view, int item);
// Runs posted events, deleting closed editors.
void Settle();
// Shows the view's window and makes it the active one, so keys reach the focus widget.
bool ActivateWindow(QWidget* widget);
// A left click on the cell, as the mouse gives it (press and release on the viewport).
void ClickCell(TcxGridDBTableView& view, int row, int column);
// Types the text key by key into whichever widget has the keyboard focus at each key, with no wait
// between the keys, as a fast typist or a barcode scanner does.
void TypeKeys(const QString& text);
// Runs `act` on the next popup or modal dialog that opens, from inside the event loop that shows it.
void OnNextModal(std::function<void(QWidget* shown)> act);
