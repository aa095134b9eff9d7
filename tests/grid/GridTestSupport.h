#pragma once
// Small helpers for driving a grid view on the offscreen platform.
#include <QLineEdit>
#include <QModelIndex>
#include <Qt>

class QWidget;
class TcxGridDBTableView;

// A key press and release delivered to the widget.
void PressKey(QWidget* widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// The cell editor the view shows, or null.
QLineEdit* OpenEditor(TcxGridDBTableView& view);
// Opens the editor on the cell, replaces its text and ends the edit with the key.
void TypeIntoCell(TcxGridDBTableView& view, int row, int column, const QString& text, int key);
// Runs posted events, deleting closed editors.
void Settle();

#include <functional>
// Runs `act` on the next popup or modal dialog that opens, from inside the event loop that shows it.
void OnNextModal(std::function<void(QWidget* shown)> act);
