#pragma once
// A one-line text edit whose length limit binds the user's typing only: a longer text set by the
// program (through SetText) is shown and kept whole, and the user may still shorten it.
#include <QLineEdit>
#include <functional>

class TcxTextEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TcxTextEdit(QWidget* parent = nullptr);

    QString Text() const { return text(); }
    // The text without leading and trailing blanks and control characters.
    QString TrimmedText() const { return Trimmed(text()); }
    static QString Trimmed(const QString& text);
    void SetText(const QString& value);
    // In UTF-16 code units; 0 = no limit.
    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int value);
    // Characters that the user may type or paste; others are left out. Unset: every character.
    void SetCharFilter(std::function<bool(QChar)> accept) { accept_ = std::move(accept); }
    bool Enabled() const { return isEnabled(); }
    void SetEnabled(bool value) { setEnabled(value); }

private:
    friend class TcxTextLimit;
    int maxLength_ = 0;
    std::function<bool(QChar)> accept_;
    QString lastText_;   // the text before the edit that the limit now judges
    bool settingText_ = false;
};
