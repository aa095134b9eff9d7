// The remaining public operations of the CSV data set: deleting a range of rows, copying a row
// record from another CSV data set, appending another data set's records by field name, and
// rewriting a data file without one of its columns.
#include <filesystem>

#include "csv/CsvData.h"
#include "platform/rtl/Cp1251.h"
#include "platform/rtl/Format.h"

namespace fs = std::filesystem;

std::string CsvRowDeleteColumn(TCsvRow* row, int32_t column, int32_t count)
{
    if (column < 0) throw EAssertionFailed("CsvRowDeleteColumn: negative column (CsvData)");
    const std::string text = CsvRowToString(row);
    if (column >= count) return text;  // the row has no such field
    if (count == 1) return std::string();
    const auto start = [&](int32_t k) {
        const int32_t s = GetCsvRowColumnStart(row, k);
        return static_cast<size_t>(s == CsvEndMarker || s < 0 ? static_cast<int32_t>(text.size())
                                                              : std::min(s, static_cast<int32_t>(text.size())));
    };
    if (column == 0) return text.substr(start(1));
    const size_t before = start(column) - 1;  // the separator in front of the field
    if (column == count - 1) return text.substr(0, before);
    return text.substr(0, before) + text.substr(start(column + 1) - 1);
}

void TCustomCsvDataSet::DeleteRows(int32_t fromRow, int32_t toRow)
{
    if (Active()) CheckBrowseMode();  // a pending edit goes to its own row before the rows move
    for (int64_t n = int64_t{toRow} - fromRow + 1; n > 0 && fromRow < FData->Count(); --n) FData->DeleteRow(fromRow);
    if (FData->Count() <= FRecordPos) {
        FRecordPos = FData->Count() - 1;
        if (Active()) Last();
    } else if (Active()) {
        First();
    }
    FFileDirty = true;
}

void TCustomCsvDataSet::CloneRow(TCustomCsvDataSet* dataSet)
{
    if (!FCursorOpen) return;
    if (Active()) CheckBrowseMode();
    const int32_t recNo = RecNo();
    const auto problem = [recNo] { throw ECsvDataSetError(Format("Problem reading row %d", {recNo})); };
    if (recNo < 0 || recNo >= FData->Count()) problem();
    // The same definitions, separator and field positions: the texts mean the same in both.
    if (!dataSet || !dataSet->FCursorOpen || dataSet->FCsvFieldDef != FCsvFieldDef || dataSet->Separator() != Separator() ||
        dataSet->FCsvColumns->Count() != FCsvColumns->Count())
        problem();
    for (int i = 0; i < FCsvColumns->Count(); ++i)
        if ((*dataSet->FCsvColumns)[i]->FPhysical != (*FCsvColumns)[i]->FPhysical) problem();
    const int32_t sourceNo = dataSet->RecNo();
    if (sourceNo < 0 || sourceNo >= dataSet->FData->Count()) problem();
    TCsvRow* source = (*dataSet->FData)[sourceNo];
    TCsvRow* target = (*FData)[recNo];
    if (dataSet->FData->GetRowAllocSize() != FData->GetRowAllocSize())
        throw ECsvDataSetError("TCustomCsvDataSet Internal Error. GetRowAllocSize mismatch.");
    // The row keeps its place in this list: its index, bookmark and visibility.
    const int32_t index = target->Index;
    const TCsvBookmark bookmark = target->Bookmark;
    const bool filtered = target->Filtered;
    FData->ReplaceRow(recNo, source);
    FData->SetRowFiltered(recNo, filtered);
    target = (*FData)[recNo];
    target->Index = index;
    target->Bookmark = bookmark;
    target->IsDirty = 1;
    FFileDirty = true;
    Resync(0);
}

int32_t TCustomCsvDataSet::CopyFromDataset(TDataSet* dataSet)
{
    // Opened first, so that fields made from the definitions exist for the pairing.
    if (!Active() && !FLoadsFromFile) Open();
    std::vector<std::pair<TField*, TField*>> pairs;
    for (int i = 0; i < dataSet->FieldCount(); ++i) {
        TField* from = dataSet->Fields()[i];
        if (TField* to = FindField(from->FieldName())) pairs.emplace_back(from, to);
    }
    if (pairs.empty())
        throw ECsvDataSetError(Format("%0:s: %1:s", {dataSet->Name(), String("No field names match in these datasets. CopyFromDataset failed.")}));
    dataSet->First();
    int32_t count = 0;
    while (!dataSet->Eof()) {
        Append();
        try {
            for (const auto& [from, to] : pairs) {
                if (from->DataType() == ftString || from->DataType() == ftWideString)
                    to->SetAsString(from->IsNull() ? String() : from->AsString());
                else
                    to->SetValue(from->Value());
            }
            Post();
        } catch (...) {
            Cancel();
            throw;
        }
        dataSet->Next();
        ++count;
    }
    return count;
}

void TCustomCsvDataSet::DeleteCsvColumn(const String& fieldName)
{
    if (FTableName.empty()) throw EAssertionFailed("DeleteCsvColumn: TableName is not set (CsvData)");
    std::error_code ec;
    if (!fs::exists(fs::path(GetFileName()), ec)) throw EAssertionFailed("DeleteCsvColumn: the table's file does not exist (CsvData)");
    if (!FCsvFieldDef.empty() || Active())
        throw Exception("This special method DeleteCsvColumn cannot be called except when CsvFieldDef is not set, "
                        "and no table is currently open!");
    TCsvRowPtr scratch = FData->AllocRecordBuffer();
    // On every path the data set ends closed, without definitions or rows, so that an opening
    // afterwards reads the file afresh.
    struct Forget {
        TCustomCsvDataSet& ds;
        ~Forget()
        {
            ds.FCsvStream.reset();
            ds.FData->Clear();
            ds.FCsvKeyFields.clear();
            ds.FCsvColumns->Clear();
            ds.FieldDefs().Clear();
            if (ds.FDefaultCsvFieldDefs) ds.FCsvFieldDef.clear();
            ds.FDefaultCsvFieldDefs = false;
            ds.FHeaderRow.clear();
            ds.FOpenFileName.clear();
            ds.FCsvFileLoaded = false;
        }
    } forget{*this};
    FOpenFileName = GetFileName();
    InternalInitFieldDefs();
    LoadHeaderAndRows(false);
    FCsvStream.reset();
    if (FCsvColumns->Count() <= 1) throw EAssertionFailed("DeleteCsvColumn: the table has a single column (CsvData)");
    PCsvColumn column = FCsvColumns->FindByName(fieldName);
    if (!column) RaiseTableError(Format("Field %s not found in the data file", {fieldName}));
    const int32_t position = column->FPhysical;

    // The file keeps its encoding: a UTF-8 file stays UTF-8 with its byte-order mark.
    const auto encode = [this](std::string_view utf8) { return FUtf8Detected ? std::string(utf8) : Utf8ToCp1251(utf8); };
    std::string out = FUtf8Detected ? "\xEF\xBB\xBF" : "";
    const auto addLine = [&](std::string_view bytes, char16_t separator) {
        StringToCsvRow(bytes, separator, scratch.get(), true, EnquoteBackslash());
        out += CsvRowDeleteColumn(scratch.get(), position, scratch->Columns);  // each line's own field count
        out += "\r\n";
    };
    // A header of definitions keeps the other columns' kinds; their items stand in the columns' order.
    if (FHasHeaderRow && FExtendedHeaderInfo)
        addLine(encode(FCsvFieldDef), static_cast<unsigned char>(CsvFieldDefItemSeparator(FCsvFieldDef, Separator())));
    else if (FHasHeaderRow)
        addLine(encode(FCsvFileTopLine), Separator());
    for (int32_t i = 0; i < FData->Count(); ++i) {
        const String text = GetRowAsString(i);
        const std::string bytes = encode(text);
        if (bytes.size() >= static_cast<size_t>(CsvMaxRowBytes))
            throw ECsvDataSetError(Format("CSV string is too long: %s...", {Utf16Left(text, 40)}));
        addLine(bytes, Separator());
    }
    try {
        SaveFileBytes(FOpenFileName, out);
    } catch (const EFileSaveError& e) {
        if (e.Opening()) throw Exception("Unable to write to CSV file.");
        throw;
    }
}
