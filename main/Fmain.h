#pragma once
// The main window: the goods grid under the information panel, the main menu that reaches every
// other part of the program, the byte queue of the goods transfer.
#include <QMainWindow>
#include <memory>
#include <string_view>

#include "platform/kestrel/KestrelRecords.h"
#include "platform/rtl/SysUtils.h"
#include "platform/vudozaveri/vudozaveri.h"

class QAction;
class QString;
class QLabel;
class TcxGrid;
class TcxGridLevel;
class TcxGridDBTableView;
class TcxGridDBColumn;
class TcxStyleRepository;
class TcxStyle;
class TMemTable;
class TDataSource;
class TDataSet;
class TField;
class TStringField;
class TIntegerField;
class TCurrencyField;
class QMenu;
class QMenuBar;
class QStatusBar;
class QVBoxLayout;
class TCsvDataSet;
class TOpenDialog;
class TSaveDialog;

// The first part of every main-window caption.
extern const String AppTitle;

class TFmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TFmMain(QWidget* owner = nullptr);
    ~TFmMain() override;

    // Controls.
    QLabel* uiInfoPanel = nullptr;      // outcome texts of the goods transfer, nothing else
    QWidget* uiGridHost = nullptr;      // the goods grid fills this container, under the panel
    QVBoxLayout* uiGridLayout = nullptr;
    QStatusBar* uiStatusBar = nullptr;  // one empty panel; nothing writes to it
    QLabel* uiStatusPanel = nullptr;

    // Main menu.
    QMenuBar* uiMainMenu = nullptr;
    QMenu* miFile = nullptr;
    QAction* cmOpenFile = nullptr;
    QAction* cmSaveFile = nullptr;
    QAction* cmSaveFileAs = nullptr;
    QAction* cmExit = nullptr;
    QMenu* miDevice = nullptr;
    QAction* cmDownload = nullptr;
    QAction* cmUpload = nullptr;
    QMenu* miExtra = nullptr;
    QAction* cmUsers = nullptr;
    QAction* cmDepts = nullptr;
    QAction* cmTaxes = nullptr;
    QAction* cmTexts = nullptr;
    QAction* cmLimits = nullptr;
    QAction* cmNetwork = nullptr;      // never shown
    QAction* cmOFD = nullptr;
    QAction* cmParams = nullptr;       // a command on the menu bar itself
    QMenu* miJournals = nullptr;
    QAction* cmShiftLog = nullptr;

    // The goods table and its grid.
    std::unique_ptr<TMemTable> dsMemTable;
    TStringField* dsMemTableINTCODE = nullptr;
    TStringField* dsMemTableNAME = nullptr;
    TStringField* dsMemTableBARCODE = nullptr;
    TIntegerField* dsMemTableDEPT = nullptr;
    TCurrencyField* dsMemTablePRICE = nullptr;
    TIntegerField* dsMemTableVALID = nullptr;   // the row's invalid cells: GoodsBit* below; 0 = none
    std::unique_ptr<TDataSource> dsDataSource;
    TcxGrid* uiGrid = nullptr;
    TcxGridLevel* uiGridLevel1 = nullptr;
    TcxGridDBTableView* uiView = nullptr;
    TcxGridDBColumn* uiViewINTCODE = nullptr;
    TcxGridDBColumn* uiViewNAME = nullptr;
    TcxGridDBColumn* uiViewBARCODE = nullptr;
    TcxGridDBColumn* uiViewDEPT = nullptr;
    TcxGridDBColumn* uiViewPRICE = nullptr;
    TcxGridDBColumn* uiViewVALID = nullptr;
    TcxStyleRepository* cxStyleRepository1 = nullptr;
    TcxStyle* uiStyleOk = nullptr;
    TcxStyle* uiStyleErr = nullptr;
    QMenu* uiTableMenu = nullptr;
    QAction* pmAppend = nullptr;
    QAction* pmDelete = nullptr;
    QAction* pmDeleteAll = nullptr;
    QAction* pmValidate = nullptr;

    // Bits of VALID, one per column.
    static constexpr int GoodsBitIntCode = 1, GoodsBitName = 2, GoodsBitBarcode = 4, GoodsBitDept = 8, GoodsBitPrice = 16;

    // Index of the grid column bound to INTCODE ... PRICE in uiView, -1 when there is none.
    int FColIntCode = -1;
    int FColName = -1;
    int FColBarcode = -1;
    int FColDept = -1;
    int FColPrice = -1;

    // The full name of the goods file last opened or saved; empty when none.
    String FFileName;
    qv_buf_handle FGoodsQueue = 0;

    void InitMainWindow();
    void DoneMainWindow();
    // Caption with the goods file's name, after a file is opened or saved.
    void ShowFileCaption();

    // Goods files: the CSV data set that reads and writes them and the dialogs that name them.
    std::unique_ptr<TCsvDataSet> dsCsvFile;
    std::unique_ptr<TOpenDialog> uiOpenDlg;
    std::unique_ptr<TSaveDialog> uiSaveDlg;
    void cmOpenFileClick();
    void cmSaveFileClick();
    void cmSaveFileAsClick();
    void SaveCsvAs();
    // Writes the rows the grid lists, in its order, to the file.
    void SaveCsv(const String& fileName);
    // Replaces the goods table by the file's rows; a file that does not exist changes nothing.
    void LoadCsv(const String& fileName);
    // Appends the grid row's values to dsCsvFile, field by field name.
    void CsvRowFromGrid(int row);
    // Appends the rows of dsCsvFile from its current one on to the emptied goods table.
    void CopyCsvToTable();
    // Caption with the register's address and port, at start and after the settings dialog's OK.
    void ShowAddressCaption();

    void cmExitClick();
    void cmParamsClick();

    // The grid component's texts in Russian.
    void LocalizeGrid();
    void FindGoodsColumns();

    // The goods table: defaults, typed-value checks, validation and the red marking.
    void dsMemTableNewRecord(TDataSet* dataSet);
    void dsMemTableDEPTSetText(TField* sender, const String& text);
    void dsMemTablePRICESetText(TField* sender, const String& text);
    bool ValidateTable();
    // Ends the goods table's edit in progress before a command reads it: an open cell editor's text is
    // written first, as Enter would; a refused text shows its message and ends the command.
    void PostPendingEdit();
    // EAN-8, UPC-A and EAN-13: 8, 12 or 13 digits whose GS1 check digit is right.
    static bool CheckBarcode(std::string_view text);
    bool IsCellValid(int recordIndex, int bit) const;
    void uiViewINTCODEStylesGetContentStyle(TcxGridDBTableView* sender, int recordIndex, TcxGridDBColumn* item, TcxStyle*& style);
    void uiViewNAMEStylesGetContentStyle(TcxGridDBTableView* sender, int recordIndex, TcxGridDBColumn* item, TcxStyle*& style);
    void uiViewBARCODEStylesGetContentStyle(TcxGridDBTableView* sender, int recordIndex, TcxGridDBColumn* item, TcxStyle*& style);
    void uiViewDEPTStylesGetContentStyle(TcxGridDBTableView* sender, int recordIndex, TcxGridDBColumn* item, TcxStyle*& style);
    void uiViewPRICEStylesGetContentStyle(TcxGridDBTableView* sender, int recordIndex, TcxGridDBColumn* item, TcxStyle*& style);

    // The grid's popup menu.
    void pmAppendClick();
    void pmDeleteClick();
    void pmDeleteAllClick();
    void pmValidateClick();

    // The settings dialogs: each reads its records from the register first and opens only when
    // every read succeeded (the reader has shown its message otherwise).
    void cmDeptsClick();
    void cmTaxesClick();
    void cmUsersClick();
    bool ReadDepts(_KestrelDept* depts, _KestrelTax* taxes);   // KestrelDeptSlots, KestrelTaxSlots
    bool ReadTaxes(_KestrelTax* taxes);                         // KestrelTaxSlots
    bool ReadUsers(_KestrelUser* users, _KestrelUserCfg& cfg);  // KestrelUserSlots
    void cmLimitsClick();
    void cmTextsClick();
    void cmOFDClick();
    void cmNetworkClick();
    bool ReadLimits(_KestrelLimits& limits, _KestrelDept* depts);   // KestrelDeptSlots
    // The taxpayer number, name, address, header and footer, in screen text.
    bool ReadTexts(QString& inn, QString& name, QString& address, QString& header, QString& footer);
    bool ReadOFD(_KestrelOFD* record);
    bool ReadNetwork(_KestrelNetwork* record);
    // Opens the key macro window; no menu item is bound to it.
    void N6Click();

    // The shift journal: the block of summaries is read first; the window opens only when that succeeded.
    void cmShiftLogClick();
    bool ReadSummaries(uint8_t* block);                         // KestrelSummaryBlockSize bytes

    // The goods transfer: a worker moves the records through FGoodsQueue under the progress dialog.
    void cmDownloadClick();
    void cmUploadClick();
    // Empties the queue, then packs the leading empty record and one record per grid row, in the
    // grid's order; returns the bytes queued.
    unsigned PackGoods();
    void AddEmptyGoodsItem();
    void PackGridRow(int row);
    // Empties the goods table and turns the queued records into rows, taking every record out.
    void UnpackGoods();
    void AppendGoodsRow(const _KestrelGoodsItem& record);
    int FPackedCount = 0;   // the number of the next packed record

private:
    void BuildMenu();
    void BuildClientArea();
    void BuildGoodsTable();
    void BuildGoodsGrid();
    void BuildGoodsFiles();
    // The bits of the current row's invalid cells.
    int GoodsRowErrors() const;
    void FormCreate();
    void FormDestroy();
};

// The main form, while it exists.
extern TFmMain* FmMain;
