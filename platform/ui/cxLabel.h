/*
 * Passes a caption through to QLabel's text, keeping no copy of its own.
 */
#pragma once
// A static text.
#include <QLabel>

class TcxLabel : public QLabel {
    Q_OBJECT
public:
    explicit TcxLabel(const QString& caption, QWidget* parent = nullptr);

    QString Caption() const { return text(); }
    void SetCaption(const QString& value) { setText(value); }
};
