/*
 * Hands the caption and parent to TButton, adding no behaviour.
 */
#include "platform/ui/cxButton.h"

TcxButton::TcxButton(const QString& caption, QWidget* parent) : TButton(caption, parent) {}
