/*
 * Edits the texts printed on receipts: the organisation's taxpayer number, name and address, and
 * the receipt's header and footer. The register holds each multi-line text as one string with
 * newlines, while the form shows it as a fixed stack of one-line edits. ReadReceiptTexts fetches
 * all five texts and SetTexts divides them with SplitLines; SaveTexts goes the other way with
 * JoinLines, checks every length and then writes the organisation record, the header and the
 * footer in that order over one session. The edits are the only state between a load and a save.
 */
#include "editors/Ftext.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGridLayout>
#include <algorithm>
#include <memory>
#include <vector>

#include "device/Ukestrelsession.h"
#include "device/Uparams.h"
#include "platform/rtl/Format.h"
#include "platform/ui/Messages.h"
#include "platform/ui/cxButton.h"
#include "platform/ui/cxDeviceText.h"
#include "platform/ui/cxLabel.h"
#include "platform/ui/cxLayout.h"
#include "platform/ui/cxTextEdit.h"

namespace {

// What the register's buffers hold: texts of the organisation 2047 bytes, header and footer 255,
// each with its terminating NUL.
constexpr size_t OrgTextLimit = KestrelTextBufferSize - 1;
// One byte of the buffer is left for the NUL, so a text of exactly this many bytes still fits.
constexpr size_t ReceiptTextLimit = KestrelReceiptTextSize - 1;

// The parameter is unsigned for a reason: where char is signed, bytes from 0x80 up are negative
// and would count as blank, so Cyrillic text would be trimmed away.
bool Blank(unsigned char c)
{
    return c <= 0x20;
}

// Moves both ends inward over blanks: a space, a tab, "AB" and a space give begin 2 and end 4,
// hence "AB". Text of blanks alone makes the ends meet and yields an empty string.
std::string TrimmedDevice(std::string text)
{
    size_t begin = 0, end = text.size();
    while (begin < end && Blank(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && Blank(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(begin, end - begin);
}

// Prefers Lucida Console and otherwise asks for a fixed-pitch font of about the same height: 8 pt
// at 96 dpi is 8 * 96 / 72 = 10.67 pixels, rounded to 11. A fixed pitch matters because the
// constructor derives the width of every line edit from this font.
QFont LineFont()
{
    if (QFontDatabase::hasFamily(QStringLiteral("Lucida Console"))) {
        QFont f(QStringLiteral("Lucida Console"));
        f.setPointSize(8);
        return f;
    }
    QFont f(QStringLiteral("DejaVu Sans Mono"));
    f.setStyleHint(QFont::Monospace);
    f.setFixedPitch(true);
    f.setPixelSize(11);   // Lucida Console 8 pt at 96 dpi
    return f;
}

// Keeps one entry for each edit, empty ones included, so that JoinLines can tell a blank line in
// the middle from blank lines at the end.
template <size_t N>
std::vector<std::string> DeviceLines(const std::array<TcxTextEdit*, N>& edits)
{
    std::vector<std::string> lines;
    for (TcxTextEdit* e : edits) lines.push_back(DeviceText(e->Text()));
    return lines;
}

template <size_t N>
void ShowLines(const std::array<TcxTextEdit*, N>& edits, const QString& text)
{
    // N comes from the array, so the number of lines asked for always matches the number of edits
    // and old text in the lower edits is overwritten with empty lines.
    const QStringList lines = TFmText::SplitLines(text, int(N));
    for (size_t i = 0; i < N; ++i) edits[i]->SetText(lines.value(int(i)));
}

template <size_t N>
void ClearLines(const std::array<TcxTextEdit*, N>& edits)
{
    for (TcxTextEdit* e : edits) e->SetText(QString());
}

// The buffers of one organisation record.
struct OrgInfoBuffers {
    // The record points into the arrays of this same object. A copied or moved object would still
    // point at the arrays of its source, so it is used only in place, as a local or behind a
    // unique_ptr.
    std::array<char, KestrelTextBufferSize> inn{}, name{}, address{};
    _KestrelOrgInfo record{inn.data(), name.data(), address.data()};
};

}  // namespace

bool ReadReceiptTexts(TReceiptTexts& texts)
{
    // The buffers start zero-filled and must outlive the read calls, which write through the
    // pointers in the record.
    OrgInfoBuffers org;
    std::array<char, KestrelReceiptTextSize> header{}, footer{};
    // The three reads are passed as one list, and a single failure result covers them all.
    if (!ReadFromRegister({[&](qv_kestrel_handle h) { return _qv_kestrel_read_orginfo(h, &org.record); },
                           [&](qv_kestrel_handle h) { return _qv_kestrel_read_header(h, header.data()); },
                           [&](qv_kestrel_handle h) { return _qv_kestrel_read_footer(h, footer.data()); }},
                          KestrelReport::AfterClose))
        return false;
    // Reached only when the read has succeeded, so on failure the caller's texts are untouched.
    // The buffer size is passed along with each pointer to bound the text.
    texts.inn = ScreenText(TakeDeviceText(org.inn.data(), org.inn.size()));
    texts.name = ScreenText(TakeDeviceText(org.name.data(), org.name.size()));
    texts.address = ScreenText(TakeDeviceText(org.address.data(), org.address.size()));
    texts.header = ScreenText(TakeDeviceText(header.data(), header.size()));
    texts.footer = ScreenText(TakeDeviceText(footer.data(), footer.size()));
    return true;
}

TFmText::TFmText(QWidget* owner) : TForm(owner)
{
    const int innChars = 12, lineChars = 22;

    setWindowTitle(QStringLiteral("Тексты"));

    const QFont lineFont = LineFont();
    // room for the longest line in the line font, and the edit's frame
    const int lineWidth = QFontMetrics(lineFont).horizontalAdvance(QString(lineChars, u'W')) + 12;
    auto line = [&](int) {
        auto* e = new TcxTextEdit;
        e->setFont(lineFont);
        e->SetMaxLength(lineChars);
        return e;
    };
    uiOrgInnLabel = new TcxLabel(QStringLiteral("ИНН предприятия (только для ЕНВД):"));
    uiOrgInn = new TcxTextEdit;
    uiOrgInn->SetMaxLength(innChars);
    uiOrgNameLabel = new TcxLabel(QStringLiteral("Наименование предприятия:"));
    uiOrgName1 = line(1), uiOrgName2 = line(2), uiOrgName3 = line(3), uiOrgName4 = line(4), uiOrgName5 = line(5);
    uiClearNameBtn = new TcxButton(QStringLiteral("Очистить"));
    uiOrgAddrLabel = new TcxLabel(QStringLiteral("Адрес предприятия:"));
    uiOrgAddr1 = line(1), uiOrgAddr2 = line(2), uiOrgAddr3 = line(3), uiOrgAddr4 = line(4), uiOrgAddr5 = line(5);
    uiClearAddrBtn = new TcxButton(QStringLiteral("Очистить"));
    uiHeaderLabel = new TcxLabel(QStringLiteral("Заголовок чека:"));
    uiHeader1 = line(1), uiHeader2 = line(2), uiHeader3 = line(3), uiHeader4 = line(4), uiHeader5 = line(5),
    uiHeader6 = line(6);
    uiClearHeaderBtn = new TcxButton(QStringLiteral("Очистить"));
    uiFooterLabel = new TcxLabel(QStringLiteral("Подвал чека:"));
    uiFooter1 = line(1), uiFooter2 = line(2), uiFooter3 = line(3), uiFooter4 = line(4), uiFooter5 = line(5),
    uiFooter6 = line(6);
    uiClearFooterBtn = new TcxButton(QStringLiteral("Очистить"));

    // The taxpayer number on top, then the four groups of lines two by two.
    auto* body = new QWidget;
    auto* grid = new QGridLayout(body);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    // Builds one block: the label, its edits stacked in the given order and the button that clears
    // them. All blocks share lineWidth, which keeps the two columns equally wide.
    auto group = [&](TcxLabel* label, std::vector<QWidget*> lines, TcxButton* clear) {
        auto* panel = new QWidget;
        TcxFieldColumn fields(panel);
        fields.LabelOverStack(label, lines, lineWidth);
        if (clear) fields.Add(clear);
        return panel;
    };
    auto* innPanel = new QWidget;
    TcxFieldColumn(innPanel).LabelOver(uiOrgInnLabel, uiOrgInn, lineWidth);
    // Spans both columns, since the four blocks below are placed two to a row.
    grid->addWidget(innPanel, 0, 0, 1, 2);
    grid->addWidget(group(uiOrgNameLabel, {uiOrgName1, uiOrgName2, uiOrgName3, uiOrgName4, uiOrgName5}, uiClearNameBtn), 1, 0);
    grid->addWidget(group(uiOrgAddrLabel, {uiOrgAddr1, uiOrgAddr2, uiOrgAddr3, uiOrgAddr4, uiOrgAddr5}, uiClearAddrBtn), 1, 1);
    grid->addWidget(group(uiHeaderLabel, {uiHeader1, uiHeader2, uiHeader3, uiHeader4, uiHeader5, uiHeader6}, uiClearHeaderBtn),
                    2, 0);
    grid->addWidget(group(uiFooterLabel, {uiFooter1, uiFooter2, uiFooter3, uiFooter4, uiFooter5, uiFooter6}, uiClearFooterBtn),
                    2, 1);
    // The empty row 3 takes any spare height, so the blocks keep to the top and do not spread
    // apart.
    grid->setRowStretch(3, 1);

    uiImportBtn = new TcxButton(QStringLiteral("Загрузить"));
    uiExportBtn = new TcxButton(QStringLiteral("Выгрузить"));
    LayOutAboveButtonBar(this, body, {uiImportBtn, uiExportBtn});
    SetFixedClientSize(0, 0);

    Bind(uiImportBtn, &QPushButton::clicked, this, &TFmText::uiImportBtnClick);
    Bind(uiExportBtn, &QPushButton::clicked, this, &TFmText::uiExportBtnClick);
    Bind(uiClearNameBtn, &QPushButton::clicked, this, &TFmText::uiClearNameBtnClick);
    Bind(uiClearAddrBtn, &QPushButton::clicked, this, &TFmText::uiClearAddrBtnClick);
    Bind(uiClearHeaderBtn, &QPushButton::clicked, this, &TFmText::uiClearHeaderBtnClick);
    Bind(uiClearFooterBtn, &QPushButton::clicked, this, &TFmText::uiClearFooterBtnClick);
}

// The order here, top to bottom, is the order of the lines in the stored text. The same holds for
// the three lists below, and loading, saving and clearing all go through them, so a new edit has
// to be added to its list.
std::array<TcxTextEdit*, TFmText::NameLines> TFmText::NameEdits() const
{
    return {uiOrgName1, uiOrgName2, uiOrgName3, uiOrgName4, uiOrgName5};
}

std::array<TcxTextEdit*, TFmText::AddrLines> TFmText::AddrEdits() const
{
    return {uiOrgAddr1, uiOrgAddr2, uiOrgAddr3, uiOrgAddr4, uiOrgAddr5};
}

std::array<TcxTextEdit*, TFmText::HeaderLines> TFmText::HeaderEdits() const
{
    return {uiHeader1, uiHeader2, uiHeader3, uiHeader4, uiHeader5, uiHeader6};
}

std::array<TcxTextEdit*, TFmText::FooterLines> TFmText::FooterEdits() const
{
    return {uiFooter1, uiFooter2, uiFooter3, uiFooter4, uiFooter5, uiFooter6};
}

void TFmText::SetTexts(const QString& inn, const QString& name, const QString& address, const QString& header,
                       const QString& footer)
{
    uiOrgInn->SetText(inn);
    ShowLines(NameEdits(), name);
    ShowLines(AddrEdits(), address);
    ShowLines(HeaderEdits(), header);
    ShowLines(FooterEdits(), footer);
}

// Drops blank lines at the end, keeps those in between as empty lines and puts a newline between
// lines but not after the last. "A ", "", "B", " " gives last = 3 and the text "A\n\nB". When
// every line is blank the result is empty.
std::string TFmText::JoinLines(std::span<const std::string> lines)
{
    size_t last = lines.size();
    while (last > 0 && TrimmedDevice(lines[last - 1]).empty()) --last;
    std::string text;
    for (size_t i = 0; i < last; ++i) {
        // Only the right end is stripped; leading spaces are part of the line's layout and stay.
        std::string line = lines[i];
        while (!line.empty() && Blank(static_cast<unsigned char>(line.back()))) line.pop_back();
        if (i > 0) text += '\n';
        text += line;
    }
    return text;
}

// Returns exactly count lines, padding a short text with empty ones: "A\n\nB" with count 5 gives
// "A", "", "B", "", "". Text after the count-th newline is left out, so "a\nb\nc" with count 2
// gives "a" and "b".
QStringList TFmText::SplitLines(const QString& text, int count)
{
    QStringList lines;
    QString rest = text;
    for (int i = 0; i < count; ++i) {
        const qsizetype at = rest.indexOf(u'\n');
        if (at < 0) {
            lines << rest;
            // Once the last piece is taken, the rest is empty and the remaining rounds add empty
            // lines.
            rest.clear();
        } else {
            lines << rest.left(at);
            rest = rest.mid(at + 1);
        }
    }
    return lines;
}

void TFmText::uiClearNameBtnClick()
{
    // Empties the edits only; the register keeps its text until the next export.
    ClearLines(NameEdits());
}

void TFmText::uiClearAddrBtnClick()
{
    ClearLines(AddrEdits());
}

void TFmText::uiClearHeaderBtnClick()
{
    ClearLines(HeaderEdits());
}

void TFmText::uiClearFooterBtnClick()
{
    ClearLines(FooterEdits());
}

void TFmText::uiImportBtnClick()
{
    LoadTexts();
}

void TFmText::LoadTexts()
{
    TReceiptTexts texts;
    // A failed read leaves the edits as they were.
    if (!ReadReceiptTexts(texts)) return;
    SetTexts(texts.inn, texts.name, texts.address, texts.header, texts.footer);
}

void TFmText::uiExportBtnClick()
{
    SaveTexts();
}

void TFmText::SaveTexts()
{
    // The number is a single line, so it is trimmed at both ends, unlike the lines of the other
    // texts.
    const std::string inn = TrimmedDevice(DeviceText(uiOrgInn->Text()));
    const std::string name = JoinLines(DeviceLines(NameEdits()));
    const std::string address = JoinLines(DeviceLines(AddrEdits()));
    const std::string header = JoinLines(DeviceLines(HeaderEdits()));
    const std::string footer = JoinLines(DeviceLines(FooterEdits()));
    // Lines the register sent longer than they can be typed may not fit its buffers once joined:
    // such a text is refused before anything is sent, never cut or let past its buffer.
    const struct { const std::string& text; size_t limit; const char* message; } fits[] = {
        {inn, OrgTextLimit, "ИНН предприятия длиннее %d байт"},
        {name, OrgTextLimit, "Наименование предприятия длиннее %d байт"},
        {address, OrgTextLimit, "Адрес предприятия длиннее %d байт"},
        {header, ReceiptTextLimit, "Заголовок чека длиннее %d байт"},
        {footer, ReceiptTextLimit, "Подвал чека длиннее %d байт"},
    };
    for (const auto& f : fits) {
        // Newlines count towards the size. Six header lines of 22 typed characters and 5 newlines
        // make 137 bytes, well under 255, so only longer lines loaded from the register can exceed
        // the limit.
        if (f.text.size() > f.limit) {
            ShowMessage(Format(f.message, {int(f.limit)}));
            return;
        }
    }
    // Kept on the heap because the three organisation buffers together take 3 * 2048 bytes.
    auto org = std::make_unique<OrgInfoBuffers>();
    PutDeviceText(org->inn.data(), inn, org->inn.size());
    PutDeviceText(org->name.data(), name, org->name.size());
    PutDeviceText(org->address.data(), address, org->address.size());

    // The session is opened only after every text has passed its length check, so a refused export
    // never contacts the register.
    KestrelSession s(DeviceAddress, DevicePort);
    if (!s.connected()) {
        // this command reports a failed connection as a failed write
        ShowMessage(Format("Ошибка выгрузки данных %d", {s.error()}));
        return;
    }
    // The first failing write ends the export. Texts written before it are not put back, so a
    // failure at the footer leaves the new organisation texts and header in the register.
    int e = _qv_kestrel_write_orginfo(s.handle(), &org->record);
    // The record's buffers had to live until the write returned and are not needed after it.
    org.reset();
    if (e) {
        ShowMessage(Format("Ошибка выгрузки данных %d", {e}));
        return;
    }
    std::array<char, KestrelReceiptTextSize> buffer{};
    PutDeviceText(buffer.data(), header, buffer.size());
    if ((e = _qv_kestrel_write_header(s.handle(), buffer.data())) != 0) {
        ShowMessage(Format("Ошибка выгрузки данных %d", {e}));
        return;
    }
    // The header has been written by now, so its buffer is reused; both texts have the same size
    // limit.
    PutDeviceText(buffer.data(), footer, buffer.size());
    e = _qv_kestrel_write_footer(s.handle(), buffer.data());
    // The session is closed before the result is shown, so the connection is not held while the
    // user reads the message.
    s.close();
    ShowMessage(e ? Format("Ошибка выгрузки данных %d", {e}) : std::string("Выгрузка завершена"));
}
