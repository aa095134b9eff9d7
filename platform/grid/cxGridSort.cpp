#include "platform/grid/cxGridSort.h"

#include <QString>
#include <algorithm>
#include <numeric>

namespace {

struct SortKey {
    int kind = 0;   // 0 no value, 1 number, 2 text
    double number = 0;
    QString text;   // case-folded
};

SortKey KeyOf(const Variant& v)
{
    SortKey k;
    if (v.IsClear()) return k;
    if (v.IsNumeric()) {
        k.kind = 1;
        k.number = v.AsDouble();
        return k;
    }
    k.kind = 2;
    k.text = cxFoldText(v.AsString());
    return k;
}

int Compare(const SortKey& a, const SortKey& b)
{
    if (a.kind != b.kind) return a.kind < b.kind ? -1 : 1;
    if (a.kind == 1) return a.number < b.number ? -1 : (b.number < a.number ? 1 : 0);
    if (a.kind == 2) return a.text.compare(b.text);
    return 0;
}

}

QString cxFoldText(std::string_view text)
{
    QString folded = QString::fromUtf8(text.data(), qsizetype(text.size())).toCaseFolded();
    // Ё sorts with Е, as in the Russian alphabet, not after Я where its code point lies.
    folded.replace(QChar(0x0451), QChar(0x0435));
    return folded;
}

std::vector<int> SortedRecordIndexes(const std::vector<Variant>& values, TcxDataSortOrder order)
{
    std::vector<int> indexes(values.size());
    std::iota(indexes.begin(), indexes.end(), 0);
    if (order == soNone) return indexes;

    std::vector<SortKey> keys;
    keys.reserve(values.size());
    for (const Variant& v : values) keys.push_back(KeyOf(v));
    const bool descending = order == soDescending;
    std::stable_sort(indexes.begin(), indexes.end(), [&](int a, int b) {
        int c = Compare(keys[size_t(a)], keys[size_t(b)]);
        return descending ? c > 0 : c < 0;
    });
    return indexes;
}
