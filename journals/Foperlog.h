#pragma once
// The operations of one shift: the documents of its part of the operation log, each with its lines,
// decoded from the register's 32-byte log records, with the totals in the footers. It only shows.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/ui/Forms.h"

class TcxGrid;
class TcxGridLevel;
class TcxGridDBTableView;
class TcxGridDBColumn;
class TDataSet;
class TDataSource;
class TMemTable;
class TField;

class TFmOperLog : public TForm {
    Q_OBJECT
public:
    explicit TFmOperLog(QWidget* owner);
    ~TFmOperLog() override;

    // One row per document, and one per document line; a line's SID is the ID of its document.
    std::unique_ptr<TMemTable> memOper;
    std::unique_ptr<TMemTable> memBody;
    std::unique_ptr<TDataSource> dsOper;
    std::unique_ptr<TDataSource> dsBody;

    // The documents at the top level; each expands into its lines at the detail level.
    TcxGrid* uiGrid = nullptr;
    TcxGridLevel* uiOperLevel = nullptr;
    TcxGridLevel* uiBodyLevel = nullptr;
    TcxGridDBTableView* uiOperView = nullptr;
    TcxGridDBTableView* uiBodyView = nullptr;   // the pattern of each document's lines view
    QWidget* uiBottomPanel = nullptr;

    TcxGridDBColumn* uiOperViewSALES = nullptr;
    TcxGridDBColumn* uiOperViewCREDIT = nullptr;
    TcxGridDBColumn* uiBodyViewDEPT_ID = nullptr;
    TcxGridDBColumn* uiBodyViewTOTAL = nullptr;

    // Decodes the whole 32-byte records of `bytes` (a shorter trailing part is ignored) into the
    // tables; the bytes stay the caller's.
    void SetOperLog(const uint8_t* bytes, size_t length);

    void FormCreate();
    void memOperCalcFields(TDataSet* dataSet);
    void memBodyCalcFields(TDataSet* dataSet);

private:
    void BuildTables();
    void BuildViews();
    void AppendDocument(const uint8_t* record);
    void AppendLine(const uint8_t* record);
    void SkipGoodsName(const uint8_t* record);
    int FDocumentNumber = 0;   // the document the lines that follow belong to
};
