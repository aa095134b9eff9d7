#pragma once
// An open goods CSV data set in memory (no file) filled from row texts, for the filter, search,
// sort and utility tests.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "csv/CsvData.h"

inline const char* const CsvGoodsDef = "INTCODE:$5,NAME:$84,BARCODE:$13,DEPT:%,PRICE:&";

// Reaches the protected parts of the data set that its own parts call.
class CsvProbeDataSet : public TCsvDataSet {
public:
    using TCsvDataSet::LocateRow;
    using TCsvDataSet::ReadRowValue;
};

inline void CsvGoodsSettings(TCustomCsvDataSet& ds, const char* def = CsvGoodsDef)
{
    ds.SetCsvFieldDef(def);
    ds.SetSeparator(u';');
    ds.SetLoadsFromFile(false);
    ds.SetSavesChanges(false);
    ds.SetStoreDefs(true);
    ds.SetFileName("goods.csv");
}

// Opens the data set and adds the rows; the cursor ends on the first row, nothing marked changed.
inline void CsvFill(TCustomCsvDataSet& ds, std::initializer_list<std::string> rows)
{
    if (!ds.Active()) ds.Open();
    for (const auto& r : rows) ds.AppendRowString(r);
    ds.First();
    ds.SetChanged(false);
}

// A field's text of every record the cursor visits from the first to the last.
inline std::vector<std::string> CsvVisible(TDataSet& ds, const char* field = "INTCODE")
{
    std::vector<std::string> out;
    for (ds.First(); !ds.Eof(); ds.Next()) out.push_back(ds.FieldByName(field)->AsString());
    return out;
}

// The same walking from the last record back to the first.
inline std::vector<std::string> CsvVisibleBackwards(TDataSet& ds, const char* field = "INTCODE")
{
    std::vector<std::string> out;
    for (ds.Last(); !ds.Bof(); ds.Prior()) out.insert(out.begin(), ds.FieldByName(field)->AsString());
    return out;
}

// Every row's stored text in row-list order, hidden rows included.
inline std::vector<std::string> CsvRowTexts(TCustomCsvDataSet& ds)
{
    std::vector<std::string> out;
    for (int i = 0; i < ds.Rows().Count(); ++i) out.push_back(ds.Rows().GetRowAnsiStr(i));
    return out;
}

inline std::string CsvErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "<no error>";
}

inline std::string CsvShow(const Variant& v)
{
    if (v.IsNull()) return "<null>";
    if (v.IsEmpty()) return "<empty>";
    if (v.IsArray()) {
        std::string s = "[";
        for (int i = v.LowBound(); i <= v.HighBound(); ++i) s += (i > v.LowBound() ? "," : "") + CsvShow(v[i]);
        return s + "]";
    }
    return v.AsString();
}
