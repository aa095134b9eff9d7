#include "platform/grid/cxGridSort.h"

#include <QString>
#include <algorithm>
#include <bit>
#include <cstdint>
#include <numeric>
#include <string>

namespace {


// Appends the text folded as cxFoldText folds it, for texts of ASCII and Cyrillic (U+0400..U+045F)
// letters; false, with nothing appended, for any other character, which the general folding takes.
bool AppendFoldedFast(std::string_view text, std::u16string& out)
{
    const size_t start = out.size();
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    for (size_t i = 0; i < text.size();) {
        const unsigned char b = p[i];
        if (b < 0x80) {
            out.push_back(b >= 'A' && b <= 'Z' ? char16_t(b + 0x20) : char16_t(b));
            ++i;
            continue;
        }
        if ((b == 0xD0 || b == 0xD1) && i + 1 < text.size() && (p[i + 1] & 0xC0) == 0x80) {
            char16_t c = char16_t(((b & 0x1F) << 6) | (p[i + 1] & 0x3F));
            if (c <= 0x045F) {
                if (c < 0x0410) c = char16_t(c + 0x50);        // Ѐ..Џ to ѐ..џ
                else if (c < 0x0430) c = char16_t(c + 0x20);   // А..Я to а..я
                if (c == 0x0451) c = 0x0435;                   // ё sorts with е
                out.push_back(c);
                i += 2;
                continue;
            }
        }
        out.resize(start);
        return false;
    }
    return true;
}

// The keys of one sort side by side: an entry per record, moved by the sort, holding the kind and
// the start of the key (a number's ordered bits, or a text's first folded units); the folded texts
// lie in one buffer that only ties between those starts visit.
class SortKeys {
public:
    struct Entry {
        uint64_t head[3] = {0, 0, 0};   // text: units 0-3, 4-7, 8-11, the first one highest, 0 past the end
        uint32_t start = 0;          // of the folded text in the buffer
        uint32_t length = 0;
        int32_t record = 0;
        int32_t kind = 0;            // 0 no value, 1 number, 2 text
    };
    static constexpr size_t HeadUnits = 12;

    // The keys of `count` records; `valueOf(i)` gives record i's value.
    template <class ValueOf>
    SortKeys(size_t count, const ValueOf& valueOf)
    {
        entries_.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            const Variant& value = valueOf(i);   // a value returned by value lives to the end of the step
            entries_.push_back(EntryOf(value, int32_t(i)));
        }
    }

    // -1, 0 or 1 by the keys alone.
    int Compare(const Entry& x, const Entry& y) const
    {
        if (x.kind != y.kind) return x.kind < y.kind ? -1 : 1;
        for (int h = 0; h < 3; ++h)
            if (x.head[h] != y.head[h]) return x.head[h] < y.head[h] ? -1 : 1;
        if (x.kind != 2) return 0;
        // Equal heads: the rest decides, or the whole texts where a head holds padding.
        const bool whole = x.length < HeadUnits || y.length < HeadUnits;
        const int c = Text(x, whole).compare(Text(y, whole));
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }

    std::vector<Entry>& Entries() { return entries_; }

private:
    Entry EntryOf(const Variant& v, int32_t record)
    {
        Entry e;
        e.record = record;
        if (v.IsClear()) return e;
        if (v.IsNumeric()) {
            e.kind = 1;
            double d = v.AsDouble();
            if (d == 0) d = 0;   // -0 and 0 are equal
            // The bits of a double, ordered as the numbers are.
            const uint64_t bits = std::bit_cast<uint64_t>(d);
            e.head[0] = bits >> 63 ? ~bits : bits | (uint64_t(1) << 63);
            return e;
        }
        e.kind = 2;
        const String* held = v.StringIf();
        const String converted = held ? String() : v.AsString();
        const std::string_view text = held ? std::string_view(*held) : std::string_view(converted);
        e.start = uint32_t(texts_.size());
        if (!AppendFoldedFast(text, texts_)) {
            const QString folded = cxFoldText(text);
            texts_.append(reinterpret_cast<const char16_t*>(folded.utf16()), size_t(folded.size()));
        }
        e.length = uint32_t(texts_.size() - e.start);
        for (size_t i = 0; i < HeadUnits; ++i)
            e.head[i / 4] = (e.head[i / 4] << 16) | (i < e.length ? texts_[e.start + i] : 0);
        return e;
    }

    // The folded text, whole or after its head.
    std::u16string_view Text(const Entry& e, bool whole) const
    {
        const size_t skip = whole ? 0 : HeadUnits;
        return std::u16string_view(texts_).substr(e.start + skip, e.length - skip);
    }

    std::vector<Entry> entries_;
    std::u16string texts_;
};

}

QString cxFoldText(std::string_view text)
{
    QString folded = QString::fromUtf8(text.data(), qsizetype(text.size())).toCaseFolded();
    // Ё sorts with Е, as in the Russian alphabet, not after Я where its code point lies.
    folded.replace(QChar(0x0451), QChar(0x0435));
    return folded;
}

namespace {

std::vector<int> SortedIndexes(SortKeys& keys, size_t count, TcxDataSortOrder order)
{
    std::vector<int> indexes(count);
    auto& entries = keys.Entries();
    const bool descending = order == soDescending;
    // Equal keys keep the record order in both directions.
    std::sort(entries.begin(), entries.end(), [&](const SortKeys::Entry& a, const SortKeys::Entry& b) {
        const int c = keys.Compare(a, b);
        if (c != 0) return descending ? c > 0 : c < 0;
        return a.record < b.record;
    });
    for (size_t i = 0; i < entries.size(); ++i) indexes[i] = entries[i].record;
    return indexes;
}

std::vector<int> InRecordOrder(size_t count)
{
    std::vector<int> indexes(count);
    std::iota(indexes.begin(), indexes.end(), 0);
    return indexes;
}

}  // namespace

std::vector<int> SortedRecordIndexes(const std::vector<Variant>& values, TcxDataSortOrder order)
{
    if (order == soNone) return InRecordOrder(values.size());
    SortKeys keys(values.size(), [&](size_t i) -> const Variant& { return values[i]; });
    return SortedIndexes(keys, values.size(), order);
}

std::vector<int> SortedRecordIndexes(size_t count, const std::function<Variant(size_t)>& valueOf, TcxDataSortOrder order)
{
    if (order == soNone) return InRecordOrder(count);
    SortKeys keys(count, valueOf);
    return SortedIndexes(keys, count, order);
}
