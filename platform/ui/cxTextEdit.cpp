#include "platform/ui/cxTextEdit.h"

#include <QValidator>
#include <algorithm>

// Judges each edit of the user against the text it changes: characters that the filter refuses are
// left out, and a text may grow only up to the limit, while a text that the program made longer may
// shrink or keep its length. Whatever an insertion brings beyond that is cut at its end, so a paste
// is shortened instead of refused.
class TcxTextLimit : public QValidator {
public:
    explicit TcxTextLimit(TcxTextEdit* edit) : QValidator(edit), edit_(edit) {}

    State validate(QString& input, int& pos) const override
    {
        if (edit_->settingText_) return Acceptable;
        if (edit_->accept_) Filter(input, pos);
        const int limit = edit_->maxLength_;
        if (limit <= 0) return Acceptable;
        const qsizetype allowed = std::max<qsizetype>(limit, edit_->lastText_.size());
        const qsizetype excess = input.size() - allowed;
        if (excess <= 0) return Acceptable;
        qsizetype end = std::clamp<qsizetype>(pos, 0, input.size());
        qsizetype start = std::max<qsizetype>(end - excess, 0);
        // never leave half of a surrogate pair behind
        if (start > 0 && input.at(start - 1).isHighSurrogate()) --start;
        input.remove(start, end - start);
        pos = int(start);
        if (input.size() > allowed) input.truncate(allowed);
        return Acceptable;
    }

private:
    // Filters only what the edit brought: the part between what it kept of the text before.
    void Filter(QString& input, int& pos) const
    {
        const QString& before = edit_->lastText_;
        const qsizetype common = std::min(input.size(), before.size());
        qsizetype prefix = 0;
        while (prefix < common && input.at(prefix) == before.at(prefix)) ++prefix;
        qsizetype suffix = 0;
        while (suffix < common - prefix && input.at(input.size() - 1 - suffix) == before.at(before.size() - 1 - suffix)) ++suffix;
        QString kept = input.left(prefix);
        int keptPos = pos;
        for (qsizetype i = prefix; i < input.size() - suffix; ++i) {
            if (edit_->accept_(input.at(i))) kept += input.at(i);
            else if (i < pos) --keptPos;
        }
        kept += input.right(suffix);
        input = kept;
        pos = std::max(keptPos, 0);
    }

    TcxTextEdit* edit_;
};

TcxTextEdit::TcxTextEdit(QWidget* parent) : QLineEdit(parent)
{
    setValidator(new TcxTextLimit(this));
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) { lastText_ = text; });
}

QString TcxTextEdit::Trimmed(const QString& text)
{
    qsizetype first = 0, last = text.size();
    while (first < last && text.at(first).unicode() <= u' ') ++first;
    while (last > first && text.at(last - 1).unicode() <= u' ') --last;
    return text.mid(first, last - first);
}

void TcxTextEdit::SetText(const QString& value)
{
    settingText_ = true;
    setText(value);
    settingText_ = false;
}

void TcxTextEdit::SetMaxLength(int value)
{
    maxLength_ = std::max(value, 0);
}
