#pragma once
// Shared fixtures of the data-set tests: a goods-shaped in-memory table and a data link that records
// what it is told.
#include <memory>
#include <string>
#include <vector>

#include "platform/db/DB.h"
#include "platform/db/MemTable.h"

// INTCODE text(5), NAME text(84), BARCODE text(13), DEPT integer, PRICE currency, VALID integer.
inline void AddGoodsFields(TDataSet& t)
{
    t.AddField<TStringField>("INTCODE", 5);
    t.AddField<TStringField>("NAME", 84);
    t.AddField<TStringField>("BARCODE", 13);
    t.AddField<TIntegerField>("DEPT");
    t.AddField<TCurrencyField>("PRICE");
    t.AddField<TIntegerField>("VALID");
}

// Appends rows of (INTCODE, NAME, DEPT) and posts each one.
struct GoodsRow {
    const char* intcode;
    const char* name;
    int dept;
};

inline void AppendGoods(TDataSet& t, std::initializer_list<GoodsRow> rows)
{
    for (const GoodsRow& r : rows) {
        t.Append();
        t.FieldByName("INTCODE")->SetAsString(r.intcode);
        t.FieldByName("NAME")->SetAsString(r.name);
        t.FieldByName("DEPT")->SetAsInteger(r.dept);
        t.Post();
    }
}

// The NAME column from the first row to the last (the position is moved).
inline std::vector<std::string> Names(TDataSet& t)
{
    std::vector<std::string> names;
    t.First();
    while (!t.Eof()) {
        names.push_back(t.FieldByName("NAME")->AsString());
        t.Next();
    }
    return names;
}

class RecordingLink : public TDataLink {
public:
    std::vector<std::string> log;

protected:
    void ActiveChanged() override { log.push_back(Active() ? "active" : "inactive"); }
    void DataSetChanged() override { log.push_back("changed"); }
    void DataSetScrolled(int distance) override { log.push_back("scrolled " + std::to_string(distance)); }
    void EditingChanged() override { log.push_back(Editing() ? "editing" : "not editing"); }
    void LayoutChanged() override { log.push_back("layout"); }
    void RecordChanged(TField* field) override { log.push_back("record " + (field ? field->FieldName() : std::string("*"))); }
    void UpdateData() override { log.push_back("update data"); }
};
