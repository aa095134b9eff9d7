#pragma once
// The frame of the dialogs that edit a register table: their body above a bar of buttons.
#include <QSize>
#include <QWidget>
#include <initializer_list>

class QPushButton;

// Lays `body` out as the whole of `form`, growing with it, above a bar that holds `buttons` at the
// left, each `buttonSize`, with `margin` around the bar.
void LayOutAboveButtonBar(QWidget* form, QWidget* body, std::initializer_list<QPushButton*> buttons, int margin,
                          QSize buttonSize);
