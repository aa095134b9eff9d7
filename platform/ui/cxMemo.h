#pragma once
// A multi-line plain text edit seen as a list of lines, as the class library's memo is.
// A line break is one character here ("\n"); a final line break opens no further line.
#include <QPlainTextEdit>
#include <QStringList>

class TcxMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TcxMemo(QWidget* parent = nullptr);

    int LineCount() const;
    QString Line(int index) const;
    QStringList Lines() const;
    void SetLines(const QStringList& lines);
    // Appends `line` as the memo's last line.
    void AddLine(const QString& line);
    void Clear() { clear(); }
    QString Text() const { return toPlainText(); }
    void SetText(const QString& text) { setPlainText(text); }
    // Selects `length` characters from character `start` of the whole text, both held to the text.
    void SetSelection(int start, int length);
    int SelStart() const;
    int SelLength() const;
    static constexpr int LineBreakLength = 1;
};
