/*
 * Runs the main window: a goods table edited in a grid, its exchange with CSV files and the
 * register, and commands that read device settings into dialogs. dsMemTable holds the goods and
 * the grid shows them through dsDataSource. Transfers pass through FGoodsQueue, whose records own
 * their texts by raw pointers: a download is unpacked from it into the table, and an upload is
 * packed into it from the grid's rows. ValidateTable writes error bits into the VALID field, and
 * the style handlers read them to colour the cells. Saving a file likewise walks the grid's rows,
 * while loading one replaces the table's records.
 */
#include "main/Fmain.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QScopeGuard>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "csv/CsvData.h"
#include "device/Fparams.h"
#include "device/Ukestrelsession.h"
#include "device/Ukestrelwrappers.h"
#include "device/Uparams.h"
#include "main/Fprogress.h"
#include "main/Uexportthread.h"
#include "editors/Fdepts.h"
#include "editors/Flimits.h"
#include "editors/Fmacros.h"
#include "editors/Fnetconfig.h"
#include "editors/Fofdparams.h"
#include "editors/Ftext.h"
#include "editors/Ftaxes.h"
#include "editors/Fusers.h"
#include "journals/Fshiftlog.h"
#include "platform/db/MemTable.h"
#include "platform/grid/cxGrid.h"
#include "platform/grid/cxGridDBTableView.h"
#include "platform/grid/cxGridStrs.h"
#include "platform/grid/cxStyles.h"
#include "platform/kestrel/KestrelGoods.h"
#include "platform/rtl/Cp1251.h"
#include "platform/rtl/Format.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Messages.h"

const String AppTitle = "Kestrel Utility v2";

// Points to the first main window that was created completely. The destructor clears it only when
// it points to the window being destroyed, so a second window going away leaves it alone.
TFmMain* FmMain = nullptr;

// The builders run in order of need: the client area supplies uiGridLayout for the grid, and the
// grid binds to the data source that BuildGoodsTable makes. FormCreate comes last because it opens
// the table and looks up the grid's columns.
TFmMain::TFmMain(QWidget* owner) : QMainWindow(owner)
{
    const int clientWidth = 617, clientHeight = 434;
    const int infoPanelHeight = 41;
    const int statusPanelWidth = 100;

    setFont(DefaultFormFont());
    BuildMenu();
    BuildClientArea();
    BuildGoodsTable();
    BuildGoodsGrid();
    BuildGoodsFiles();
    uiInfoPanel->setFixedHeight(infoPanelHeight);
    uiStatusPanel->setFixedWidth(statusPanelWidth);
    // The client area holds the panel, the grid and the status bar; the menu bar lies outside it.
    resize(clientWidth, clientHeight + uiMainMenu->sizeHint().height());

    FormCreate();
    // Published only once the window stands, so a failed creation leaves no dangling main form.
    if (!FmMain) FmMain = this;
}

TFmMain::~TFmMain()
{
    FormDestroy();
    if (FmMain == this) FmMain = nullptr;
}

void TFmMain::BuildMenu()
{
    uiMainMenu = menuBar();
    // Gives back a disabled command, so each command with a handler has to be enabled explicitly
    // after it is added. A new item without that step stays grey.
    auto item = [this](QMenu* menu, const char* caption) {
        auto* action = menu->addAction(QString::fromUtf8(caption));
        // Commands that are not in place yet stay visible but cannot be chosen.
        action->setEnabled(false);
        return action;
    };

    miFile = uiMainMenu->addMenu(QStringLiteral("Файл"));
    cmOpenFile = item(miFile, "Открыть");
    cmSaveFile = item(miFile, "Сохранить");
    cmSaveFileAs = item(miFile, "Сохранить как...");
    miFile->addSeparator();
    cmExit = item(miFile, "Выход");
    cmExit->setEnabled(true);
    Bind(cmExit, &QAction::triggered, this, &TFmMain::cmExitClick);
    for (QAction* a : {cmOpenFile, cmSaveFile, cmSaveFileAs}) a->setEnabled(true);
    Bind(cmOpenFile, &QAction::triggered, this, &TFmMain::cmOpenFileClick);
    Bind(cmSaveFile, &QAction::triggered, this, &TFmMain::cmSaveFileClick);
    Bind(cmSaveFileAs, &QAction::triggered, this, &TFmMain::cmSaveFileAsClick);

    miDevice = uiMainMenu->addMenu(QStringLiteral("ККМ"));
    cmDownload = item(miDevice, "Загрузить из ККМ");
    cmUpload = item(miDevice, "Выгрузить в ККМ");
    for (QAction* a : {cmDownload, cmUpload}) a->setEnabled(true);
    Bind(cmDownload, &QAction::triggered, this, &TFmMain::cmDownloadClick);
    Bind(cmUpload, &QAction::triggered, this, &TFmMain::cmUploadClick);

    miExtra = uiMainMenu->addMenu(QStringLiteral("Дополнительно"));
    cmUsers = item(miExtra, "Кассиры");
    cmDepts = item(miExtra, "Отделы");
    cmTaxes = item(miExtra, "Налоги");
    cmTexts = item(miExtra, "Тексты");
    cmLimits = item(miExtra, "Ограничения");
    cmNetwork = item(miExtra, "Локальная сеть");
    cmNetwork->setVisible(false);
    cmOFD = item(miExtra, "ОФД");
    for (QAction* a : {cmUsers, cmDepts, cmTaxes, cmTexts, cmLimits, cmNetwork, cmOFD}) a->setEnabled(true);
    Bind(cmUsers, &QAction::triggered, this, &TFmMain::cmUsersClick);
    Bind(cmDepts, &QAction::triggered, this, &TFmMain::cmDeptsClick);
    Bind(cmTaxes, &QAction::triggered, this, &TFmMain::cmTaxesClick);
    Bind(cmTexts, &QAction::triggered, this, &TFmMain::cmTextsClick);
    Bind(cmLimits, &QAction::triggered, this, &TFmMain::cmLimitsClick);
    Bind(cmNetwork, &QAction::triggered, this, &TFmMain::cmNetworkClick);
    Bind(cmOFD, &QAction::triggered, this, &TFmMain::cmOFDClick);

    cmParams = uiMainMenu->addAction(QStringLiteral("Настройки"));
    Bind(cmParams, &QAction::triggered, this, &TFmMain::cmParamsClick);

    miJournals = uiMainMenu->addMenu(QStringLiteral("Журналы"));
    cmShiftLog = item(miJournals, "Смены");
    cmShiftLog->setEnabled(true);
    Bind(cmShiftLog, &QAction::triggered, this, &TFmMain::cmShiftLogClick);
}

void TFmMain::BuildClientArea()
{
    auto* client = new QWidget(this);
    auto* layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    uiInfoPanel = new QLabel(client);
    uiInfoPanel->setAlignment(Qt::AlignCenter);
    uiInfoPanel->setFrameShape(QFrame::NoFrame);
    layout->addWidget(uiInfoPanel);

    // The goods grid is added to uiGridLayout and fills the rest of the client area.
    uiGridHost = new QWidget(client);
    uiGridLayout = new QVBoxLayout(uiGridHost);
    uiGridLayout->setContentsMargins(0, 0, 0, 0);
    // The stretch factor of 1 gives the grid host the height that the info panel, fixed by the
    // constructor, leaves over.
    layout->addWidget(uiGridHost, 1);
    setCentralWidget(client);

    uiStatusBar = new QStatusBar(this);
    uiStatusPanel = new QLabel(uiStatusBar);
    uiStatusBar->addWidget(uiStatusPanel);
    setStatusBar(uiStatusBar);
}

void TFmMain::FormCreate()
{
    try {
        InitMainWindow();
    } catch (...) {
        // The destructor does not run for a form whose creation failed.
        DoneMainWindow();
        throw;
    }
}

void TFmMain::FormDestroy()
{
    DoneMainWindow();
}

// The parameters are loaded before the caption that shows the device address and port is set. The
// columns can be looked up here because the constructor has already built the grid. An exception
// from any step goes to FormCreate, which undoes the finished ones.
void TFmMain::InitMainWindow()
{
    LoadParams();
    dsMemTable->Open();
    dsMemTable->EmptyTable();
    LocalizeGrid();
    FGoodsQueue = _qv_buf_open(1, KestrelGoodsQueueBytes);
    FindGoodsColumns();
    ShowAddressCaption();
}

// Runs from the destructor and also after a failed FormCreate, when some steps of InitMainWindow
// may not have happened, so each part is tested before it is undone. Handle 0 stands for no queue,
// and resetting it keeps a second call from closing the queue twice.
void TFmMain::DoneMainWindow()
{
    if (dsMemTable) dsMemTable->Close();
    // The grid widget outlives the form's members; it lets go of the data source first.
    if (uiView) uiView->SetDataSource(nullptr);
    if (FGoodsQueue != 0) _qv_buf_close(FGoodsQueue);
    FGoodsQueue = 0;
}

void TFmMain::ShowFileCaption()
{
    setWindowTitle(QString::fromStdString(AppTitle + " [" + FFileName + "]"));
}

// Takes the title over from ShowFileCaption: once the settings dialog is accepted, the title shows
// the address even with a file loaded. FFileName is untouched, so the save command still writes to
// that file.
void TFmMain::ShowAddressCaption()
{
    setWindowTitle(QString::fromStdString(AppTitle + " [ " + DeviceAddress + " : " + std::to_string(DevicePort) + " ]"));
}

void TFmMain::cmExitClick()
{
    close();
}

void TFmMain::cmParamsClick()
{
    auto dialog = std::make_unique<TFmParams>(this);
    if (dialog->ShowModal() == mrOk) ShowAddressCaption();
}

void TFmMain::cmDeptsClick()
{
    // Both lists are declared before the dialog and so outlive it, which matters because the
    // dialog is given views of their arrays. A failed read ends the command before any dialog is
    // made, and the other settings commands follow the same pattern.
    KestrelDeptList depts(KestrelDeptSlots);
    KestrelTaxList taxes(KestrelTaxSlots);
    if (!ReadDepts(depts.items, taxes.items)) return;
    auto dialog = std::make_unique<TFmDepts>(this);
    dialog->SetDepts({depts.items, size_t(depts.count)}, {taxes.items, size_t(taxes.count)});
    dialog->ShowModal();
}

bool TFmMain::ReadDepts(_KestrelDept* depts, _KestrelTax* taxes)
{
    // Both reads go to ReadFromRegister in one call with one result, so the dialog does not open
    // with departments but no taxes.
    return ReadFromRegister({[&](qv_kestrel_handle h) { return _qv_kestrel_read_depts(h, depts); },
                             [&](qv_kestrel_handle h) { return _qv_kestrel_read_taxes(h, taxes); }});
}

void TFmMain::cmTaxesClick()
{
    KestrelTaxList taxes(KestrelTaxSlots);
    if (!ReadTaxes(taxes.items)) return;
    auto dialog = std::make_unique<TFmTaxes>(this);
    dialog->SetTaxes({taxes.items, size_t(taxes.count)});
    dialog->ShowModal();
}

bool TFmMain::ReadTaxes(_KestrelTax* taxes)
{
    return ReadFromRegister({[&](qv_kestrel_handle h) { return _qv_kestrel_read_taxes(h, taxes); }});
}

void TFmMain::cmUsersClick()
{
    KestrelUserList users(KestrelUserSlots);
    _KestrelUserCfg cfg{};
    if (!ReadUsers(users.items, cfg)) return;
    auto dialog = std::make_unique<TFmUsers>(this);
    dialog->SetUsers({users.items, size_t(users.count)}, cfg);
    dialog->ShowModal();
}

bool TFmMain::ReadUsers(_KestrelUser* users, _KestrelUserCfg& cfg)
{
    return ReadFromRegister({[&](qv_kestrel_handle h) { return _qv_kestrel_read_users(h, users); },
                             [&](qv_kestrel_handle h) { return _qv_kestrel_read_usercfg(h, &cfg); }});
}

void TFmMain::cmShiftLogClick()
{
    // The block starts as zeros, so a slot that the read does not fill has shift number 0, which
    // the journal takes for an empty slot and skips.
    std::vector<uint8_t> block(KestrelSummaryBlockSize, 0);
    if (!ReadSummaries(block.data())) return;
    auto dialog = std::make_unique<TFmShiftLog>(this);
    dialog->SetSummaries(block);
    dialog->ShowModal();
}

bool TFmMain::ReadSummaries(uint8_t* block)
{
    return ReadFromRegister({[&](qv_kestrel_handle h) { return _qv_kestrel_read_summary(h, block); }});
}

void TFmMain::cmLimitsClick()
{
    _KestrelLimits limits{};
    KestrelDeptList depts(KestrelDeptSlots);
    if (!ReadLimits(limits, depts.items)) return;
    auto dialog = std::make_unique<TFmLimits>(this);
    dialog->SetLimits(limits, {depts.items, size_t(depts.count)});
    dialog->ShowModal();
}

bool TFmMain::ReadLimits(_KestrelLimits& limits, _KestrelDept* depts)
{
    return ReadFromRegister({[&](qv_kestrel_handle h) { return _qv_kestrel_read_limits(h, &limits); },
                             [&](qv_kestrel_handle h) { return _qv_kestrel_read_depts(h, depts); }});
}

void TFmMain::cmTextsClick()
{
    QString inn, name, address, header, footer;
    if (!ReadTexts(inn, name, address, header, footer)) return;
    auto dialog = std::make_unique<TFmText>(this);
    dialog->SetTexts(inn, name, address, header, footer);
    dialog->ShowModal();
}

// The texts are read into a local structure first, so a failed read leaves the caller's five
// strings as they were.
bool TFmMain::ReadTexts(QString& inn, QString& name, QString& address, QString& header, QString& footer)
{
    TReceiptTexts texts;
    if (!ReadReceiptTexts(texts)) return false;
    inn = texts.inn, name = texts.name, address = texts.address, header = texts.header, footer = texts.footer;
    return true;
}

void TFmMain::cmOFDClick()
{
    KestrelOFDItem ofd;
    if (!ReadOFD(&ofd.item)) return;
    auto dialog = std::make_unique<TFmOFDParams>(this);
    dialog->SetOFD(&ofd.item);
    dialog->ShowModal();
}

bool TFmMain::ReadOFD(_KestrelOFD* record)
{
    return ReadFromRegister({[&](qv_kestrel_handle h) { return _qv_kestrel_read_ofd(h, record); }},
                            KestrelReport::AfterClose);
}

void TFmMain::cmNetworkClick()
{
    _KestrelNetwork network{};
    if (!ReadNetwork(&network)) return;
    auto dialog = std::make_unique<TFmNetConfig>(this);
    dialog->SetNetwork(&network);
    dialog->ShowModal();
}

bool TFmMain::ReadNetwork(_KestrelNetwork* record)
{
    return ReadFromRegister({[&](qv_kestrel_handle h) { return _qv_kestrel_read_network(h, record); }},
                            KestrelReport::AfterClose);
}

void TFmMain::N6Click()
{
    auto dialog = std::make_unique<TFmMacros>(this);
    dialog->ShowModal();
}

// ---- goods transfer

namespace {

// A get or an add that returns any other number has not moved a whole record. The loops and
// PackGridRow use this to notice an empty or a full queue.
constexpr int GoodsRecordBytes = static_cast<int>(sizeof(_KestrelGoodsItem));
// Texts go to the register cut to what the device library's buffers hold.
constexpr size_t GoodsTextLimit = KestrelTextBufferSize - 1;

// Takes every record out of the queue and releases its texts.
void DrainGoodsQueue(qv_buf_handle queue)
{
    _KestrelGoodsItem record{};
    while (_qv_buf_get(queue, &record, GoodsRecordBytes, 1) == GoodsRecordBytes) ReleaseGoodsTexts(record);
    // What remains is shorter than a record, so no text pointers can be taken from it. The bytes
    // are discarded to leave the queue empty for the next transfer.
    if (unsigned rest = _qv_buf_getused(queue)) _qv_buf_discard(queue, static_cast<int>(rest));
}

// Null and unassigned values both count as missing. PackedText then returns a null pointer, and
// PackGridRow leaves the record's department or price at zero.
bool HasValue(const Variant& value)
{
    return !value.IsNull() && !value.IsEmpty();
}

// A copy of the cell's text for a packed record: cut, single-byte, NUL-terminated; null for no value.
GoodsText PackedText(const Variant& value)
{
    if (!HasValue(value)) return nullptr;
    // This first cut counts UTF-16 units, before the text becomes single-byte. The limit is one
    // less than the library's buffer size, which leaves room for the terminator.
    const std::string bytes = Utf8ToCp1251(Utf16Left(VarToStr(value), GoodsTextLimit));
    // The converted text is bounded again, this time in bytes, so the length that reaches the
    // record stays within the limit whatever the conversion yields.
    const size_t length = std::min(bytes.size(), GoodsTextLimit);
    // One byte more than the text, for the terminator: a five-character code takes six bytes. The
    // holder frees the buffer unless PackGridRow releases it to the queue.
    GoodsText text(NewGoodsText(length + 1));
    std::memcpy(text.get(), bytes.data(), length);
    text.get()[length] = '\0';
    return text;
}

// Releases a record's texts when it leaves scope, whatever happens to it.
struct GoodsTextsRelease {
    // Held by reference, so the record must be declared before the guard and outlive it, as it
    // does in UnpackGoods.
    _KestrelGoodsItem& record;
    ~GoodsTextsRelease() { ReleaseGoodsTexts(record); }
};

}  // namespace

// The transfer runs while the progress dialog is modal and puts its records into FGoodsQueue. The
// table is touched only afterwards, on the UI thread, and the info panel then tells whether the
// transfer was cancelled, failed or completed.
void TFmMain::cmDownloadClick()
{
    // Whatever ends the command, the queue is left empty.
    const auto drain = qScopeGuard([this] { DrainGoodsQueue(FGoodsQueue); });
    auto dialog = std::make_unique<TFmProgress>(this);
    dialog->StartImport(DeviceAddress, DevicePort16(), FGoodsQueue, 10);
    dialog->ShowModal();
    // The worker has reported completion; once it has ended the queue is the UI thread's alone.
    if (TThread* worker = dialog->Worker()) worker->WaitFor();
    // The queue decides here, not the outcome. Records that arrived before a cancel or an error
    // still replace the table, while an empty queue leaves the old goods in place.
    if (_qv_buf_getused(FGoodsQueue) > 0) UnpackGoods();
    if (dialog->Cancelled) uiInfoPanel->setText(QStringLiteral("Загрузка данных прервана пользователем"));
    else if (dialog->TransferError != 0)
        uiInfoPanel->setText(QString::fromStdString(Format("Ошибка %d при загрузке данных", {dialog->TransferError})));
    else uiInfoPanel->setText(QStringLiteral("Загрузка данных завершена"));
}

void TFmMain::cmUploadClick()
{
    // A row still being edited is posted first, so validation and packing work on the values just
    // typed.
    PostPendingEdit();
    if (!ValidateTable()) {
        ShowMessage("Есть ошибки!");
        return;
    }
    // Set before packing, so texts that an interrupted export leaves in the queue are released. It
    // is declared before the dialog and therefore runs after the dialog has been destroyed.
    const auto drain = qScopeGuard([this] { DrainGoodsQueue(FGoodsQueue); });
    // PackGoods puts an empty record in front of the rows, so 0 means that the queue took nothing
    // at all. A table without rows still gives a non-zero result and goes on to the export.
    if (PackGoods() == 0) return;
    auto dialog = std::make_unique<TFmProgress>(this);
    dialog->StartExport(DeviceAddress, DevicePort16(), FGoodsQueue, 10);
    dialog->ShowModal();
    if (dialog->Cancelled) uiInfoPanel->setText(QStringLiteral("Выгрузка данных прервана пользователем"));
    else if (dialog->TransferError != 0)
        uiInfoPanel->setText(QString::fromStdString(Format("Ошибка %d при выгрузке данных", {dialog->TransferError})));
    else uiInfoPanel->setText(QStringLiteral("Выгрузка данных завершена"));
}

// Returns the bytes used in the queue, not a number of records. The counter restarts at 0 for the
// empty record, so the rows that follow are numbered from 1 in the order in which the grid walks
// them.
unsigned TFmMain::PackGoods()
{
    FPackedCount = 0;
    // Records left in the queue own texts: they are released, not just dropped.
    DrainGoodsQueue(FGoodsQueue);
    AddEmptyGoodsItem();
    uiView->DataController().ForEachRow(false, [this](int row) { PackGridRow(row); });
    return _qv_buf_getused(FGoodsQueue);
}

// The leading record has number 0, null texts and zero values, and UnpackGoods skips that number
// when records come back. Counting it here is what makes the first grid row number 1.
void TFmMain::AddEmptyGoodsItem()
{
    const _KestrelGoodsItem record{};
    _qv_buf_add(FGoodsQueue, &record, GoodsRecordBytes);
    ++FPackedCount;
}

void TFmMain::PackGridRow(int row)
{
    const auto& controller = uiView->DataController();
    // A row is a position in the view, while values are stored by record index. Sorting or
    // filtering can make the two differ, so the row number must not be used to read values.
    const int recordIndex = controller.GetRowRecordIndex(row);
    // FindGoodsColumns stores -1 for a field without a column. Such a field reads as null here, so
    // it is packed as missing and no value is requested at a negative index.
    auto value = [&](int column) { return column == -1 ? Variant::Null() : controller.GetValue(recordIndex, column); };

    _KestrelGoodsItem record{};
    record.number = static_cast<int16_t>(FPackedCount);
    auto intcode = PackedText(value(FColIntCode));
    auto name = PackedText(value(FColName));
    auto barcode = PackedText(value(FColBarcode));
    // ValidateTable has let only departments 1 to 16 through before an upload, so the value fits
    // the record's single byte.
    if (const Variant dept = value(FColDept); HasValue(dept)) record.dept = static_cast<uint8_t>(dept.AsInteger());
    if (const Variant price = value(FColPrice); HasValue(price)) record.price = price.AsDouble();
    // The record only borrows these pointers. The holders keep ownership until the queue has
    // accepted the record, since releasing them earlier would leak the texts of a refused one.
    record.intcode = intcode.get();
    record.name = name.get();
    record.barcode = barcode.get();
    // A full queue (more than 1999 rows) takes nothing: the texts then stay with the holders and go.
    if (_qv_buf_add(FGoodsQueue, &record, GoodsRecordBytes) == GoodsRecordBytes) {
        intcode.release();
        name.release();
        barcode.release();
    }
    // Advances for a refused row as well, so a record's number follows its row's place in the walk
    // and not the number of records accepted.
    ++FPackedCount;
}

void TFmMain::UnpackGoods()
{
    // With the controls off, the grid does not follow each deletion and append. The guard turns
    // them on again even when an append throws, as the grid would otherwise stay frozen.
    dsMemTable->DisableControls();
    const auto follow = qScopeGuard([this] { dsMemTable->EnableControls(); });
    dsMemTable->EmptyTable();
    _KestrelGoodsItem record{};
    while (_qv_buf_get(FGoodsQueue, &record, GoodsRecordBytes, 1) == GoodsRecordBytes) {
        // Created anew for each record, so the texts are freed at the end of each pass. That
        // covers the skipped numbers 0 and -1 and an exception from AppendGoodsRow.
        const GoodsTextsRelease release{record};
        if (record.number != 0 && record.number != -1) AppendGoodsRow(record);
    }
}

void TFmMain::AppendGoodsRow(const _KestrelGoodsItem& record)
{
    auto setText = [](TField* field, const char* text) {
        // A null pointer leaves the field null instead of storing an empty text. The difference
        // counts later: GoodsRowErrors accepts a null barcode but rejects an empty one for its
        // length.
        if (text) field->SetAsString(DeviceTextToString(text, KestrelTextBufferSize));
    };
    dsMemTable->Append();
    setText(dsMemTableINTCODE, record.intcode);
    setText(dsMemTableNAME, record.name);
    setText(dsMemTableBARCODE, record.barcode);
    dsMemTableDEPT->SetAsInteger(record.dept);
    // Four decimals, rounded to the nearest; a price no amount can hold stays empty.
    const double scaled = record.price * Currency::Scale;
    // A price of 12.34567 scales to 123456.7 and is stored as 123457 units, or 12.3457. The bound
    // lies just under the signed 64-bit maximum of about 9.223e18, because llround has no defined
    // result beyond it or for infinities and NaN.
    if (std::isfinite(scaled) && std::fabs(scaled) < 9.2e18)
        dsMemTablePRICE->SetAsCurrency(Currency::FromRaw(std::llround(scaled)));
    dsMemTable->Post();
}

// ---- The goods table and its grid ----

void TFmMain::BuildGoodsTable()
{
    // The same sizes stand in the CSV definition in BuildGoodsFiles and, as 99999 and 84, in the
    // checks of GoodsRowErrors. A change here has to be carried to both places.
    const int intCodeSize = 5, nameSize = 84, barcodeSize = 13;

    dsMemTable = std::make_unique<TMemTable>();
    dsMemTable->SetName("dsMemTable");
    dsMemTableINTCODE = dsMemTable->AddField<TStringField>("INTCODE", intCodeSize);
    dsMemTableNAME = dsMemTable->AddField<TStringField>("NAME", nameSize);
    dsMemTableBARCODE = dsMemTable->AddField<TStringField>("BARCODE", barcodeSize);
    dsMemTableDEPT = dsMemTable->AddField<TIntegerField>("DEPT");
    dsMemTablePRICE = dsMemTable->AddField<TCurrencyField>("PRICE");
    // Holds the error bits of the last validation, with 0 for none. The field is absent from the
    // CSV definition, so the marks are not written to files.
    dsMemTableVALID = dsMemTable->AddField<TIntegerField>("VALID");
    dsMemTable->OnNewRecord = [this](TDataSet* ds) { dsMemTableNewRecord(ds); };
    // These two handlers check entered text. Values stored through SetAsInteger or SetAsCurrency
    // do not come this way, and the handlers themselves rely on that, so downloaded goods are
    // checked only by ValidateTable.
    dsMemTableDEPT->OnSetText = [this](TField* f, const String& text) { dsMemTableDEPTSetText(f, text); };
    dsMemTablePRICE->OnSetText = [this](TField* f, const String& text) { dsMemTablePRICESetText(f, text); };

    dsDataSource = std::make_unique<TDataSource>();
    dsDataSource->SetName("dsDataSource");
    dsDataSource->SetDataSet(dsMemTable.get());
}

void TFmMain::BuildGoodsGrid()
{
    cxStyleRepository1 = new TcxStyleRepository(this);
    // Gets no colour of its own and is used for cells without an error, so that only the other
    // style stands out.
    uiStyleOk = cxStyleRepository1->CreateItem();
    uiStyleErr = cxStyleRepository1->CreateItem();
    uiStyleErr->SetColor(Qt::red);

    uiGrid = new TcxGrid(uiGridHost);
    uiGrid->setObjectName("uiGrid");
    uiGridLayout->addWidget(uiGrid);
    uiGridLevel1 = uiGrid->CreateLevel();
    uiView = uiGrid->CreateView<TcxGridDBTableView>();
    uiView->setObjectName("uiView");
    uiGridLevel1->SetGridView(uiView);

    uiView->OptionsBehavior.FocusCellOnTab = true;
    uiView->OptionsBehavior.GoToNextCellOnEnter = true;
    uiView->OptionsBehavior.FocusCellOnCycle = true;
    uiView->OptionsBehavior.FocusFirstCellOnNewRecord = true;
    uiView->OptionsData.Appending = true;
    // Deleting is switched off in the grid itself, which leaves it to the two popup commands that
    // ask for confirmation first.
    uiView->OptionsData.Deleting = false;
    uiView->SetMultiSelect(true);
    uiView->SetColumnAutoWidth(true);

    // Shares of the view's width: the name takes the most; the narrow columns keep room for their
    // captions beside the sort arrow and the filter button, also with the vertical scroll bar shown.
    const int intCodeWidth = 85, nameWidth = 220, barcodeWidth = 105, deptWidth = 78, priceWidth = 90;
    auto column = [this](const char* name, const char* caption, const char* field, int width) {
        TcxGridDBColumn* c = uiView->CreateColumn(name);
        c->SetCaption(caption);
        c->SetFieldName(field);
        c->SetWidth(width);
        return c;
    };
    uiViewINTCODE = column("uiViewINTCODE", "Вн. код", "INTCODE", intCodeWidth);
    uiViewNAME = column("uiViewNAME", "Наименование", "NAME", nameWidth);
    uiViewBARCODE = column("uiViewBARCODE", "Штрихкод", "BARCODE", barcodeWidth);
    uiViewDEPT = column("uiViewDEPT", "Отдел", "DEPT", deptWidth);
    uiViewPRICE = column("uiViewPRICE", "Цена", "PRICE", priceWidth);
    uiViewPRICE->SetEditKind(ekCurrency);
    uiViewPRICE->SetDisplayFormat(",0.00;-,0.00");
    // The bits need a grid column, even a hidden one, because IsCellValid reads them from the data
    // controller by column index. Without this column each cell would count as valid. It is also
    // kept out of the customization list, so the user cannot bring it up.
    uiViewVALID = column("uiViewVALID", "", "VALID", deptWidth);
    uiViewVALID->SetVisible(false);
    uiViewVALID->SetVisibleForCustomization(false);

    using Handler = void (TFmMain::*)(TcxGridDBTableView*, int, TcxGridDBColumn*, TcxStyle*&);
    // The inner lambda copies the member pointer h, since it is called when cells are drawn, long
    // after bindStyle has returned.
    auto bindStyle = [this](TcxGridDBColumn* c, Handler h) {
        c->OnGetContentStyle = [this, h](TcxGridDBTableView* v, int record, TcxGridDBColumn* item, TcxStyle*& style) {
            (this->*h)(v, record, item, style);
        };
    };
    bindStyle(uiViewINTCODE, &TFmMain::uiViewINTCODEStylesGetContentStyle);
    bindStyle(uiViewNAME, &TFmMain::uiViewNAMEStylesGetContentStyle);
    bindStyle(uiViewBARCODE, &TFmMain::uiViewBARCODEStylesGetContentStyle);
    bindStyle(uiViewDEPT, &TFmMain::uiViewDEPTStylesGetContentStyle);
    bindStyle(uiViewPRICE, &TFmMain::uiViewPRICEStylesGetContentStyle);

    uiTableMenu = new QMenu(this);
    uiTableMenu->setObjectName("uiTableMenu");
    pmAppend = uiTableMenu->addAction(QStringLiteral("Добавить"));
    pmDelete = uiTableMenu->addAction(QStringLiteral("Удалить"));
    pmDeleteAll = uiTableMenu->addAction(QStringLiteral("Удалить все"));
    uiTableMenu->addSeparator();
    pmValidate = uiTableMenu->addAction(QStringLiteral("Проверить"));
    Bind(pmAppend, &QAction::triggered, this, &TFmMain::pmAppendClick);
    Bind(pmDelete, &QAction::triggered, this, &TFmMain::pmDeleteClick);
    Bind(pmDeleteAll, &QAction::triggered, this, &TFmMain::pmDeleteAllClick);
    Bind(pmValidate, &QAction::triggered, this, &TFmMain::pmValidateClick);
    uiView->SetPopupMenu(uiTableMenu);

    // Bound last, when the columns, the handlers and the popup menu are in place, so the view
    // meets its data fully configured.
    uiView->SetDataSource(dsDataSource.get());
}

// The strings are set by resource id with no view named, so they are not tied to this window's
// grid. The ids and texts are paired in one table, and a string that is not listed keeps its
// default wording.
void TFmMain::LocalizeGrid()
{
    struct Text { TcxResourceId id; const char* text; };
    static const Text texts[] = {
        {scxGridGroupByBoxCaption, "Перенесите заголовок колонки сюда для группировки по колонке"},
        {scxGridNoDataInfoText, "Нет данных для показа"},
        {scxGridFilterCustomizeButtonCaption, "Настройка..."},

        {cxSFilterOperatorEqual, "равно"},
        {cxSFilterOperatorNotEqual, "не равно"},
        {cxSFilterOperatorLess, "меньше"},
        {cxSFilterOperatorLessEqual, "меньше или равно"},
        {cxSFilterOperatorGreater, "больше"},
        {cxSFilterOperatorGreaterEqual, "больше или равно"},
        {cxSFilterOperatorLike, "как"},
        {cxSFilterOperatorNotLike, "не как"},
        {cxSFilterOperatorBetween, "между"},
        {cxSFilterOperatorNotBetween, "не между"},
        {cxSFilterOperatorInList, "входит в"},
        {cxSFilterOperatorNotInList, "не входит в"},
        {cxSFilterOperatorYesterday, "вчера"},
        {cxSFilterOperatorToday, "сегодня"},
        {cxSFilterOperatorTomorrow, "завтра"},
        {cxSFilterOperatorLastWeek, "прошлая неделя"},
        {cxSFilterOperatorLastMonth, "прошлый месяц"},
        {cxSFilterOperatorLastYear, "прошлый год"},
        {cxSFilterOperatorThisWeek, "текущая неделя"},
        {cxSFilterOperatorThisMonth, "текущий месяц"},
        {cxSFilterOperatorThisYear, "текущий год"},
        {cxSFilterOperatorNextWeek, "следующая неделя"},
        {cxSFilterOperatorNextMonth, "следующий месяц"},
        {cxSFilterOperatorNextYear, "следующий год"},
        {cxSFilterAndCaption, "и"},
        {cxSFilterOrCaption, "или"},
        {cxSFilterNotCaption, "не"},
        {cxSFilterBlankCaption, "пусто"},
        {cxSFilterOperatorIsNull, "пусто"},
        {cxSFilterOperatorIsNotNull, "не пусто"},
        {cxSFilterOperatorBeginsWith, "начинается с"},
        {cxSFilterOperatorDoesNotBeginWith, "не начинается с"},
        {cxSFilterOperatorEndsWith, "заканчивается на"},
        {cxSFilterOperatorDoesNotEndWith, "не заканчивается на"},
        {cxSFilterOperatorContains, "содержит"},
        {cxSFilterOperatorDoesNotContain, "не содержит"},
        {cxSFilterBoxAllCaption, "(Все)"},
        {cxSFilterBoxCustomCaption, "(Настроить...)"},
        {cxSFilterBoxBlanksCaption, "(Пустые)"},
        {cxSFilterBoxNonBlanksCaption, "(Не пустые)"},

        {cxSFilterBoolOperatorAnd, "И"},
        {cxSFilterBoolOperatorOr, "ИЛИ"},
        {cxSFilterBoolOperatorNotAnd, "НЕ И"},
        {cxSFilterBoolOperatorNotOr, "НЕ ИЛИ"},
        {cxSFilterRootButtonCaption, "Фильтр"},
        {cxSFilterAddCondition, "Добавить &_условие"},
        {cxSFilterAddGroup, "Добавить &_группу"},
        {cxSFilterRemoveRow, "Удалить &_ряд"},
        {cxSFilterClearAll, "Удалить &_все"},
        {cxSFilterFooterAddCondition, "нажмиет кнопку чтобы добавить новое условие"},
        {cxSFilterGroupCaption, "применяется к следующим условиям:"},
        {cxSFilterRootGroupCaption, "<корень>"},
        {cxSFilterControlNullString, "<пусто>"},
        {cxSFilterErrorBuilding, "Не могу создать фильтр"},
        {cxSFilterDialogCaption, "Пользовательский фильтр"},
        {cxSFilterDialogInvalidValue, "Неверное значение"},
        {cxSFilterDialogUse, "использовать"},
        {cxSFilterDialogSingleCharacter, "для представления любого одиночного символа"},
        {cxSFilterDialogCharactersSeries, "для представления любой последовательности символов"},
        {cxSFilterDialogOperationAnd, "И"},
        {cxSFilterDialogOperationOr, "ИЛИ"},
        {cxSFilterDialogRows, "Показать записи:"},
        {cxSFilterControlDialogCaption, "Конструктор фильтров"},
        {cxSFilterControlDialogNewFile, "новый_фильтр.flt"},
        {cxSFilterControlDialogOpenDialogCaption, "Загрузить фильтр из файла"},
        {cxSFilterControlDialogSaveDialogCaption, "Сохранить фильтр в файл"},
        {cxSFilterControlDialogActionSaveCaption, "&_Сохранить как..."},
        {cxSFilterControlDialogActionOpenCaption, "&_Открыть..."},
        {cxSFilterControlDialogActionApplyCaption, "&_Применить"},
        {cxSFilterControlDialogActionOkCaption, "ОК"},
        {cxSFilterControlDialogActionCancelCaption, "Отмена"},
        {cxSFilterControlDialogFileExt, "flt"},
        {cxSFilterControlDialogFileFilter, "Фильтры (*.flt)|*.flt"},

        {cxSGridAlignCenter, "по центру"},
        {cxSGridAlignLeft, "слева"},
        {cxSGridAlignmentSubMenu, "Выравнивать"},
        {cxSGridAlignRight, "справа"},
        {cxSGridAvgMenuItem, "Средняя величина"},
        {cxSGridBestFit, "Ширина авто."},
        {cxSGridBestFitAllColumns, "Ширина авто. (для всех колонок)"},
        {cxSGridCountMenuItem, "Количество строк"},
        {cxSGridFieldChooser, "Выбор полей"},
        {cxSGridGroupByBox, "Окно группировки"},
        {cxSGridGroupByThisField, "Добавить колонку в группировку"},
        {cxSGridMaxMenuItem, "Максимальная велична"},
        {cxSGridMinMenuItem, "Минимальная величина"},
        {cxSGridNoneMenuItem, "Не определять"},
        {cxSGridRemoveColumn, "Скрыть колонку"},
        {cxSGridShowFooter, "Результирующая строка"},
        {cxSGridShowGroupFooter, "Результирующая строка для группы"},
        {cxSGridSortColumnAsc, "Сортировать по возрастанию"},
        {cxSGridSortColumnDesc, "Сортировать по убыванию"},
        {cxSGridSumMenuItem, "Сумма"},
    };
    for (const Text& t : texts) cxSetResourceString(t.id, t.text);
    // A view that already exists is redrawn, so that captions painted with the earlier strings are
    // replaced.
    if (uiView) uiView->Invalidate();
}

// Looks up the column indexes once, so that packing does not search by name for each row. It has
// to run after the grid's columns are created, and again if columns are ever added or removed. A
// missing column gives -1, which PackGridRow treats as no value.
void TFmMain::FindGoodsColumns()
{
    auto indexOf = [this](const char* fieldName) {
        TcxGridDBColumn* c = uiView ? uiView->GetColumnByFieldName(fieldName) : nullptr;
        return c ? c->Index() : -1;
    };
    FColIntCode = indexOf("INTCODE");
    FColName = indexOf("NAME");
    FColBarcode = indexOf("BARCODE");
    FColDept = indexOf("DEPT");
    FColPrice = indexOf("PRICE");
}

void TFmMain::dsMemTableNewRecord(TDataSet*)
{
    // A new row starts without error bits, so its cells are not red until a validation has found
    // something wrong with them.
    dsMemTableVALID->SetAsInteger(0);
}

void TFmMain::dsMemTableDEPTSetText(TField* sender, const String& text)
{
    const int firstDept = 1, lastDept = 16;
    // Text that is not a number becomes 0. That lies outside 1 to 16, so the range check below
    // refuses it with the same message.
    const int dept = StrToIntDef(text, 0);
    if (dept < firstDept || dept > lastDept) throw Exception("Некорректное значение поля <Отдел>");
    sender->SetAsInteger(dept);
}

void TFmMain::dsMemTablePRICESetText(TField* sender, const String& text)
{
    const Currency maxPrice = Currency::FromRaw(9999999900);   // 999999.99
    Currency price;
    // Zero and 999999.99 pass, while -0.01, 1000000 and text that is not an amount throw. The
    // exception comes before the assignment, so the field keeps its earlier value.
    if (!TryStrToCurr(text, price) || price < Currency(0) || price > maxPrice)
        throw Exception("Некорректное значение поля <Цена>");
    sender->SetAsCurrency(price);
}

// Accepts 8, 12 or 13 digits whose weighted sum is a multiple of ten. For 12345670, read from the
// end, the sum is 0 + 7*3 + 6 + 5*3 + 4 + 3*3 + 2 + 1*3 = 60, so it passes. With a last digit of 1
// the sum is 61 and it fails.
bool TFmMain::CheckBarcode(std::string_view text)
{
    if (text.size() != 8 && text.size() != 12 && text.size() != 13) return false;
    int sum = 0;
    int weight = 1;   // the check digit, last, weighs 1; the weights alternate 1, 3 towards the front
    // Walking from the end ties weight 1 to the check digit whatever the length, where a walk from
    // the front would need a different starting weight for 13 digits than for 8 or 12.
    for (size_t i = text.size(); i-- > 0;) {
        const char c = text[i];
        if (c < '0' || c > '9') return false;
        sum += (c - '0') * weight;
        // Subtracting from 4 turns 1 into 3 and 3 back into 1.
        weight = 4 - weight;
    }
    return sum % 10 == 0;
}

// Judges the table's current record, so the caller has to place the cursor first. Each failing
// field sets its own bit and the checks do not stop at the first failure, so one result can mark
// several cells of a row.
int TFmMain::GoodsRowErrors() const
{
    const int maxIntCode = 99999, maxNameLength = 84, firstDept = 1, lastDept = 16;
    const Currency maxPrice = Currency::FromRaw(9999999900);   // 999999.99, compared exactly
    int bits = 0;
    // The code is required and must lie in 1 to 99999, so a text of zeros fails although it is a
    // number.
    if (dsMemTableINTCODE->IsNull()) bits |= GoodsBitIntCode;
    else if (int code = StrToInt(dsMemTableINTCODE->AsString()); code <= 0 || code > maxIntCode) bits |= GoodsBitIntCode;

    // The length is taken after trimming and in UTF-16 units: a name of blanks alone counts as
    // missing, 84 units pass and 85 fail.
    if (dsMemTableNAME->IsNull()) bits |= GoodsBitName;
    else if (size_t n = Utf16Length(Trim(dsMemTableNAME->AsString())); n == 0 || n > size_t(maxNameLength)) bits |= GoodsBitName;

    // The barcode is optional, so null passes. Any stored text has to satisfy CheckBarcode, and an
    // empty one does not.
    if (!dsMemTableBARCODE->IsNull() && !CheckBarcode(Trim(dsMemTableBARCODE->AsString()))) bits |= GoodsBitBarcode;

    if (dsMemTableDEPT->IsNull()) bits |= GoodsBitDept;
    else if (int dept = dsMemTableDEPT->AsInteger(); dept < firstDept || dept > lastDept) bits |= GoodsBitDept;

    // A missing price counts as 0 and passes, unlike a missing code, name or department.
    const Currency price = dsMemTablePRICE->IsNull() ? Currency(0) : dsMemTablePRICE->AsCurrency();
    if (price < Currency(0) || price > maxPrice) bits |= GoodsBitPrice;
    return bits;
}

// Ends an edit in progress before a command reads or changes the rows; otherwise the values just
// typed would not be in the table yet. A closed table is left alone, since CheckBrowseMode needs
// an open one.
void TFmMain::PostPendingEdit()
{
    if (dsMemTable->Active()) dsMemTable->CheckBrowseMode();
}

// Stores the result for each record, including 0, so a row corrected since the last run loses its
// red cells. It gives true when no record has an error, which includes an empty table. The cursor
// returns to where it stood, also when a check or a post throws.
bool TFmMain::ValidateTable()
{
    TMemTable& table = *dsMemTable;
    table.CheckBrowseMode();
    const TBookmark position = table.GetBookmark();
    table.DisableControls();
    auto restore = [&] {
        // After an exception between Edit and Post the record is still being edited. It is
        // cancelled before the bookmark is followed, because moving off a record in that state
        // would try to post it again.
        if (IsEditState(table.State())) table.Cancel();
        // The bookmark is empty when the table had no current record to mark, and then there is no
        // place to return to.
        if (!position.empty() && table.BookmarkValid(position)) table.GotoBookmark(position);
        table.EnableControls();
    };
    bool valid = true;
    try {
        for (table.First(); !table.Eof(); table.Next()) {
            const int bits = GoodsRowErrors();
            table.Edit();
            dsMemTableVALID->SetAsInteger(bits);
            table.Post();
            // The loop goes on after the first bad row, so that one run marks the errors of the
            // whole table.
            if (bits != 0) valid = false;
        }
    } catch (...) {
        restore();
        throw;
    }
    restore();
    return valid;
}

// Called while cells are drawn, so it reads the bits from the grid's data controller and does not
// move the table's cursor. A missing VALID column or a row without a value counts as valid, which
// leaves a row being added uncoloured.
bool TFmMain::IsCellValid(int recordIndex, int bit) const
{
    TcxGridDBColumn* column = uiView ? uiView->GetColumnByFieldName("VALID") : nullptr;
    if (!column) return true;
    const Variant v = uiView->DataController().GetValue(recordIndex, column->Index());
    if (v.IsClear()) return true;
    const int bits = v.AsInteger();
    return bits == 0 || (bits & bit) == 0;
}

// This handler and the four after it differ only in the bit they test. Each cell is therefore
// coloured by its own field's error, and a bad price does not turn the name red.
void TFmMain::uiViewINTCODEStylesGetContentStyle(TcxGridDBTableView*, int recordIndex, TcxGridDBColumn*, TcxStyle*& style)
{
    style = IsCellValid(recordIndex, GoodsBitIntCode) ? uiStyleOk : uiStyleErr;
}

void TFmMain::uiViewNAMEStylesGetContentStyle(TcxGridDBTableView*, int recordIndex, TcxGridDBColumn*, TcxStyle*& style)
{
    style = IsCellValid(recordIndex, GoodsBitName) ? uiStyleOk : uiStyleErr;
}

void TFmMain::uiViewBARCODEStylesGetContentStyle(TcxGridDBTableView*, int recordIndex, TcxGridDBColumn*, TcxStyle*& style)
{
    style = IsCellValid(recordIndex, GoodsBitBarcode) ? uiStyleOk : uiStyleErr;
}

void TFmMain::uiViewDEPTStylesGetContentStyle(TcxGridDBTableView*, int recordIndex, TcxGridDBColumn*, TcxStyle*& style)
{
    style = IsCellValid(recordIndex, GoodsBitDept) ? uiStyleOk : uiStyleErr;
}

void TFmMain::uiViewPRICEStylesGetContentStyle(TcxGridDBTableView*, int recordIndex, TcxGridDBColumn*, TcxStyle*& style)
{
    style = IsCellValid(recordIndex, GoodsBitPrice) ? uiStyleOk : uiStyleErr;
}

void TFmMain::pmAppendClick()
{
    uiView->AppendRow();
}

void TFmMain::pmDeleteClick()
{
    // The edit is finished before the question appears, so the deletion does not meet a
    // half-entered row. Any answer other than yes leaves the table as it is, with that edit
    // already posted.
    PostPendingEdit();
    if (ApplicationMessageBox("Подтвердите удаление", "Удалить из таблицы", {mbYes, mbNo, mbCancel}) != mrYes) return;
    uiView->DataController().DeleteSelection();
}

void TFmMain::pmDeleteAllClick()
{
    PostPendingEdit();
    if (ApplicationMessageBox("Подтвердите удаление всех записей из таблицы", "Удалить все записи", {mbYes, mbNo, mbCancel}) != mrYes)
        return;
    // Empties the table but keeps FFileName, so a following save writes an empty list to the same
    // file.
    dsMemTable->EmptyTable();
}

void TFmMain::pmValidateClick()
{
    PostPendingEdit();
    const bool valid = ValidateTable();
    // The styles depend on VALID, which has just changed, so the view is redrawn to show new marks
    // and drop old ones before the message appears.
    uiView->Invalidate();
    if (!valid) ShowMessage("Есть ошибки");
}

// ---- Goods files

void TFmMain::BuildGoodsFiles()
{
    // The field names are a contract: CopyCsvToTable looks them up in the goods table and
    // CsvRowFromGrid among the grid's columns. A name added here needs a goods field, or loading a
    // file cannot find it.
    const char* goodsFieldDef = "INTCODE:$5,NAME:$84,BARCODE:$13,DEPT:%,PRICE:&";
    const char* goodsFilter = "Файлы CSV (*.csv)|*.csv|Все файлы (*.*)|*.*";

    dsCsvFile = std::make_unique<TCsvDataSet>();
    dsCsvFile->SetName("dsCsvFile");
    dsCsvFile->SetCsvFieldDef(goodsFieldDef);
    dsCsvFile->SetSeparator(u';');
    // Opening reads no file and closing writes none: LoadFromFile and SaveToFile do both, on request.
    dsCsvFile->SetLoadsFromFile(false);
    dsCsvFile->SetSavesChanges(false);
    dsCsvFile->SetAutoBackupCount(0);
    dsCsvFile->SetStoreDefs(true);

    uiOpenDlg = std::make_unique<TOpenDialog>(this);
    uiOpenDlg->DefaultExt = "csv";
    uiOpenDlg->Filter = goodsFilter;
    uiOpenDlg->Options = ofHideReadOnly | ofPathMustExist | ofFileMustExist | ofEnableSizing;

    uiSaveDlg = std::make_unique<TSaveDialog>(this);
    uiSaveDlg->DefaultExt = "csv";
    uiSaveDlg->Filter = goodsFilter;
    uiSaveDlg->Options = ofHideReadOnly | ofEnableSizing;
}

void TFmMain::cmOpenFileClick()
{
    if (uiOpenDlg->Execute()) LoadCsv(uiOpenDlg->FileName);
}

void TFmMain::cmSaveFileClick()
{
    PostPendingEdit();
    // The name is empty until a file has been loaded or saved successfully, so the first save asks
    // for one and later saves reuse it.
    if (FFileName.empty()) SaveCsvAs();
    else SaveCsv(FFileName);
}

void TFmMain::cmSaveFileAsClick()
{
    PostPendingEdit();
    SaveCsvAs();
}

void TFmMain::SaveCsvAs()
{
    if (uiSaveDlg->Execute()) SaveCsv(uiSaveDlg->FileName);
}

namespace {

// Closes the CSV data set on the way out of a failed command, keeping the first error.
void CloseAfterError(TDataSet& dataSet) noexcept
{
    // The function is noexcept and runs inside a catch block, so an exception from Close has to
    // end here. If it got out, the program would be terminated and the first error lost.
    try {
        dataSet.Close();
    } catch (...) {
        // the error in flight is the one the user sees
    }
}

}  // namespace

// Collects the grid's rows in the CSV data set and writes them in one call. The file name and the
// caption change only after the file is written and the data set closed, so a failed save leaves
// the earlier name in force.
void TFmMain::SaveCsv(const String& fileName)
{
    try {
        dsCsvFile->Open();
        // The data set serves loading as well as saving, so rows left from an earlier command are
        // removed before this one's are added.
        dsCsvFile->EmptyTable();
        uiView->DataController().ForEachRow(false, [this](int row) { CsvRowFromGrid(row); });
        dsCsvFile->SaveToFile(fileName);
    } catch (...) {
        CloseAfterError(*dsCsvFile);
        throw;
    }
    dsCsvFile->Close();
    FFileName = fileName;
    ShowFileCaption();
}

void TFmMain::CsvRowFromGrid(int row)
{
    const TcxGridDataController& controller = uiView->DataController();
    const int recordIndex = controller.GetRowRecordIndex(row);
    dsCsvFile->Append();
    const TFieldDefs& defs = dsCsvFile->FieldDefs();
    // The fields are taken in the order of the CSV definition and matched to columns by name, so a
    // user who moves columns in the grid does not change the layout of the file. A field without a
    // column is cleared.
    for (int i = 0; i < defs.Count(); ++i) {
        const String& name = defs[i]->Name();
        TField* field = dsCsvFile->FieldByName(name);
        if (TcxGridDBColumn* column = uiView->GetColumnByFieldName(name))
            field->SetAsVariant(controller.GetValue(recordIndex, column->Index()));
        else
            field->Clear();
    }
    dsCsvFile->Post();
}

void TFmMain::LoadCsv(const String& fileName)
{
    // A file that does not exist ends the command without a message, and the goods table, the file
    // name and the caption stay as they are.
    if (!FileExists(fileName)) return;
    try {
        dsCsvFile->Open();
        dsCsvFile->EmptyTable();
        dsCsvFile->LoadFromFile(fileName);
        // The copy runs while the CSV data set is still open and before the name changes. If a
        // value does not convert, the data set is closed, the error goes on to the user and the
        // previous file's name remains.
        CopyCsvToTable();
    } catch (...) {
        CloseAfterError(*dsCsvFile);
        throw;
    }
    dsCsvFile->Close();
    FFileName = fileName;
    ShowFileCaption();
}

void TFmMain::CopyCsvToTable()
{
    // The file's values are first converted into a table of the goods table's field types, so that a
    // value no goods field can hold fails the open before the goods table is touched: a half-copied
    // table would otherwise stand under the caption of the previous file and be saved over it.
    TMemTable staging;
    std::vector<String> names;
    const TFieldDefs& defs = dsCsvFile->FieldDefs();
    for (int i = 0; i < defs.Count(); ++i) {
        const TField* goods = dsMemTable->FieldByName(defs[i]->Name());
        // Type and size come from the goods field and not from the CSV definition, so a value that
        // the goods table could not take already fails here.
        staging.FieldDefs().Add(goods->FieldName(), goods->DataType(), goods->Size());
        names.push_back(defs[i]->Name());
    }
    staging.Open();
    auto copyRow = [&names](TDataSet& from, TDataSet& to) {
        to.Append();
        try {
            for (const String& name : names) to.FieldByName(name)->SetAsVariant(from.FieldByName(name)->AsVariant());
            to.Post();
        } catch (...) {
            // Drops the appended record before the error goes on, so that no half-filled row is
            // left pending in the target table.
            to.Cancel();
            throw;
        }
    };
    // Starts where the cursor stands, so it relies on LoadFromFile leaving the data set on its
    // first record.
    for (; !dsCsvFile->Eof(); dsCsvFile->Next()) copyRow(*dsCsvFile, staging);

    dsMemTable->EmptyTable();
    dsMemTable->DisableControls();
    const auto follow = qScopeGuard([this] { dsMemTable->EnableControls(); });
    // Appending left the staging cursor on the last row, so First is needed to copy from the
    // start. Each row appended to the goods table gets VALID 0 from the new-record handler, so
    // loaded goods show no marks until they are validated.
    for (staging.First(); !staging.Eof(); staging.Next()) copyRow(staging, *dsMemTable);
}
