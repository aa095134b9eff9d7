#pragma once
// The receipt texts dialog: the organisation's taxpayer number, name and address and the receipt
// header and footer, edited line by line.
#include <QString>
#include <QStringList>
#include <array>
#include <span>
#include <string>

#include "platform/ui/Forms.h"

class TcxButton;
class TcxLabel;
class TcxTextEdit;

// The five texts as the screen holds them, in the order of the register's records.
struct TReceiptTexts {
    QString inn, name, address, header, footer;
};

// The reading exchange of the five texts: organisation data, then header, then footer, each only
// after the one before succeeded; "Ошибка подключения %d" or, after the connection is closed,
// "Ошибка загрузки данных %d" with the failing read's code. True when all three reads succeeded.
bool ReadReceiptTexts(TReceiptTexts& texts);

class TFmText : public TForm {
    Q_OBJECT
public:
    static constexpr int NameLines = 5, AddrLines = 5, HeaderLines = 6, FooterLines = 6;

    explicit TFmText(QWidget* owner);

    TcxLabel* uiOrgInnLabel = nullptr;
    TcxTextEdit* uiOrgInn = nullptr;
    TcxLabel* uiOrgNameLabel = nullptr;
    TcxTextEdit *uiOrgName1 = nullptr, *uiOrgName2 = nullptr, *uiOrgName3 = nullptr, *uiOrgName4 = nullptr,
                *uiOrgName5 = nullptr;
    TcxButton* uiClearNameBtn = nullptr;
    TcxLabel* uiOrgAddrLabel = nullptr;
    TcxTextEdit *uiOrgAddr1 = nullptr, *uiOrgAddr2 = nullptr, *uiOrgAddr3 = nullptr, *uiOrgAddr4 = nullptr,
                *uiOrgAddr5 = nullptr;
    TcxButton* uiClearAddrBtn = nullptr;
    TcxLabel* uiHeaderLabel = nullptr;
    TcxTextEdit *uiHeader1 = nullptr, *uiHeader2 = nullptr, *uiHeader3 = nullptr, *uiHeader4 = nullptr,
                *uiHeader5 = nullptr, *uiHeader6 = nullptr;
    TcxButton* uiClearHeaderBtn = nullptr;
    TcxLabel* uiFooterLabel = nullptr;
    TcxTextEdit *uiFooter1 = nullptr, *uiFooter2 = nullptr, *uiFooter3 = nullptr, *uiFooter4 = nullptr,
                *uiFooter5 = nullptr, *uiFooter6 = nullptr;
    TcxButton* uiClearFooterBtn = nullptr;
    TcxButton* uiImportBtn = nullptr;
    TcxButton* uiExportBtn = nullptr;

    void SetTexts(const QString& inn, const QString& name, const QString& address, const QString& header,
                  const QString& footer);

    void uiImportBtnClick();
    void uiExportBtnClick();
    void uiClearNameBtnClick();
    void uiClearAddrBtnClick();
    void uiClearHeaderBtnClick();
    void uiClearFooterBtnClick();

    void LoadTexts();
    void SaveTexts();

    // The lines up to the last one that is not blank, each without its trailing characters of code
    // 0x20 or below, joined by "\n"; "" when every line is blank.
    static std::string JoinLines(std::span<const std::string> lines);
    // `count` lines of `text` split at "\n", as they stand; missing ones empty, the rest dropped.
    static QStringList SplitLines(const QString& text, int count);

    std::array<TcxTextEdit*, NameLines> NameEdits() const;
    std::array<TcxTextEdit*, AddrLines> AddrEdits() const;
    std::array<TcxTextEdit*, HeaderLines> HeaderEdits() const;
    std::array<TcxTextEdit*, FooterLines> FooterEdits() const;
};
