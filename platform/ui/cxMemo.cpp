/*
 * Line queries split a fresh copy of the whole text on each call, so the count, a single line and
 * the full list follow one rule, while selections are character positions in that same text.
 */
#include "platform/ui/cxMemo.h"

#include <QTextCursor>
#include <algorithm>

TcxMemo::TcxMemo(QWidget* parent) : QPlainTextEdit(parent)
{
    setTabChangesFocus(true);
}

QStringList TcxMemo::Lines() const
{
    QString text = toPlainText();
    if (text.isEmpty()) return {};
    // One final break goes, no more: "a\n" is one line, "a\n\n" is two, the second empty.
    if (text.endsWith(u'\n')) text.chop(1);
    return text.split(u'\n');
}

int TcxMemo::LineCount() const
{
    return int(Lines().size());
}

QString TcxMemo::Line(int index) const
{
    return Lines().value(index);
}

void TcxMemo::SetLines(const QStringList& lines)
{
    setPlainText(lines.join(u'\n'));
}

void TcxMemo::AddLine(const QString& line)
{
    // appendPlainText starts a new paragraph, so an empty memo gets no leading line break
    appendPlainText(line);
}

void TcxMemo::SetSelection(int start, int length)
{
    const int size = int(toPlainText().size());
    start = std::clamp(start, 0, size);
    // In a text of 10, start 8 with length 5 ends at 10.
    const int end = std::clamp(start + std::max(length, 0), start, size);
    QTextCursor cursor(document());
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

int TcxMemo::SelStart() const
{
    return textCursor().selectionStart();
}

int TcxMemo::SelLength() const
{
    return textCursor().selectionEnd() - textCursor().selectionStart();
}
