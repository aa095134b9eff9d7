/*
 * The constructor hands caption and parent straight to QLabel, adding nothing.
 */
#include "platform/ui/cxLabel.h"

TcxLabel::TcxLabel(const QString& caption, QWidget* parent) : QLabel(caption, parent) {}
