/*
 * Joins four line edits into one IPv4 address editor. Their key presses pass through eventFilter,
 * which moves the focus at field edges, takes whole pasted addresses and leaves other keys to the
 * field and its validator. SetText and the paste branch both rely on ParseAddress, which accepts a
 * complete address or nothing, so a refused text never fills only some of the fields. The
 * constructor fills octets_ from left to right, and the index in that array decides which
 * neighbour gets the focus.
 */
#include "platform/ui/IPAddressEdit.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QValidator>

namespace {

// An octet field takes up to three digits of a value no greater than 255.
class OctetValidator : public QValidator {
public:
    using QValidator::QValidator;
    // There is no Intermediate state, so a bad keystroke is refused at once: after "25" a 6 would
    // make 256 and does not appear. Empty text is acceptable, which lets the user clear a field.
    State validate(QString& input, int&) const override
    {
        if (input.size() > 3) return Invalid;
        for (QChar c : input)
            if (c < u'0' || c > u'9') return Invalid;
        return input.isEmpty() || input.toInt() <= 255 ? Acceptable : Invalid;
    }
};

}  // namespace

TIPAddressEdit::TIPAddressEdit(QWidget* parent) : QFrame(parent)
{
    // Drawn as one edit: a sunken frame on the base colour, the fields without frames of their own.
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 1, 2, 1);
    layout->setSpacing(0);
    auto* validator = new OctetValidator(this);
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            auto* dot = new QLabel(QStringLiteral("."), this);
            dot->setBackgroundRole(QPalette::Base);
            layout->addWidget(dot);
        }
        auto* field = new QLineEdit(this);
        field->setFrame(false);
        field->setAlignment(Qt::AlignCenter);
        field->setValidator(validator);
        field->installEventFilter(this);
        // A third digit completes the octet: typing goes on in the next one.
        connect(field, &QLineEdit::textEdited, this, [this, i, field](const QString& text) {
            // textEdited comes from user edits and not from setText, so SetText does not move the
            // focus. The cursor test keeps a digit inserted mid-field from jumping on: a 2 typed
            // inside "15" gives "125" with the cursor at 2.
            if (i < 3 && text.size() == 3 && field->cursorPosition() == 3) Focus(i + 1, false);
        });
        layout->addWidget(field, 1);
        octets_[i] = field;
    }
    setFocusProxy(octets_[0]);
    setMinimumHeight(octets_[0]->sizeHint().height() + 2);
}

QString TIPAddressEdit::Text() const
{
    QString text;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) text += u'.';
        text += QString::number(octets_[i]->text().toInt());
    }
    return text;
}

std::optional<std::array<int, 4>> TIPAddressEdit::ParseAddress(QStringView text)
{
    std::array<int, 4> octets{};
    int index = 0;
    int digits = 0;
    int value = 0;
    // Runs one step past the last character so that the end of the text closes the last octet just
    // as a dot does.
    for (qsizetype pos = 0; pos <= text.size(); ++pos) {
        if (pos == text.size() || text[pos] == u'.') {
            // No digits means an empty text, a doubled dot or a dot at either end. The index test
            // must precede the store below, or a fifth octet would be written outside the array.
            if (digits == 0 || index > 3) return std::nullopt;
            octets[index++] = value;
            digits = 0;
            value = 0;
            continue;
        }
        QChar c = text[pos];
        // Counting digits as well as checking the value refuses "0001", which would otherwise pass
        // as 1.
        if (c < u'0' || c > u'9' || ++digits > 3) return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
        if (value > 255) return std::nullopt;
    }
    if (index != 4) return std::nullopt;
    return octets;
}

bool TIPAddressEdit::SetText(const QString& text)
{
    auto octets = ParseAddress(text);
    if (!octets) return false;
    for (int i = 0; i < 4; ++i) octets_[i]->setText(QString::number((*octets)[i]));
    return true;
}

// Moving left puts the cursor at the end, ready to go on deleting; moving right selects the octet,
// so the next digit replaces it. The index is not checked here; callers keep it within 0..3.
void TIPAddressEdit::Focus(int index, bool atEnd)
{
    QLineEdit* field = octets_[index];
    field->setFocus(Qt::OtherFocusReason);
    if (atEnd) {
        field->deselect();
        field->end(false);
    } else {
        field->selectAll();
    }
}

bool TIPAddressEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress) return QFrame::eventFilter(watched, event);
    int i = 0;
    while (i < 4 && octets_[i] != watched) ++i;
    if (i == 4) return QFrame::eventFilter(watched, event);
    QLineEdit* field = octets_[i];
    auto* key = static_cast<QKeyEvent*>(event);

    if (key->matches(QKeySequence::Paste)) {
        // A whole address pasted into any field fills all four; other text goes to the validator.
        QString pasted = QGuiApplication::clipboard()->text().trimmed();
        if (ParseAddress(pasted)) {
            SetText(pasted);
            Focus(3, true);
            return true;
        }
        return false;
    }
    switch (key->key()) {
    case Qt::Key_Period:
        // The dot is swallowed even when the focus stays. After "192" has already moved on, the
        // next field is empty or fully selected, so a dot typed out of habit does not skip it.
        if (i < 3 && !field->text().isEmpty() && !field->hasSelectedText()) Focus(i + 1, false);
        return true;
    case Qt::Key_Backspace:
        // At the left edge this only steps back; the next Backspace deletes the previous octet's
        // last digit.
        if (i > 0 && field->cursorPosition() == 0 && !field->hasSelectedText()) {
            Focus(i - 1, true);
            return true;
        }
        return false;
    case Qt::Key_Left:
        if (i > 0 && field->cursorPosition() == 0 && !field->hasSelectedText()) {
            Focus(i - 1, true);
            return true;
        }
        return false;
    case Qt::Key_Right:
        if (i < 3 && field->cursorPosition() == field->text().size() && !field->hasSelectedText()) {
            Focus(i + 1, false);
            return true;
        }
        return false;
    default:
        return false;
    }
}
