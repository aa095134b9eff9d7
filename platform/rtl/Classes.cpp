/*
 * Implements a list of strings with an integer tag beside each, held in two vectors that must
 * change together. Compare decides equality and order for searching and sorting, so the case
 * setting affects them all. While the list is sorted, Add finds the place by binary search and
 * refuses duplicates, and the text loaders, which clear the list and then call Add, follow the
 * same rule. File loading and saving convert the encoding and then go through SetText and Text.
 */
#include "platform/rtl/Classes.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <numeric>

#include "platform/rtl/Cp1251.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/SaveFile.h"

void TStringList::CheckIndex(int index) const
{
    // Runs before the casts to size_t, which would turn a negative index into a huge one.
    if (index < 0 || index >= Count()) throw EListError(Format("List index out of bounds (%d)", {index}));
}

String& TStringList::operator[](int index)
{
    CheckIndex(index);
    return strings_[static_cast<size_t>(index)];
}

const String& TStringList::operator[](int index) const
{
    CheckIndex(index);
    return strings_[static_cast<size_t>(index)];
}

void TStringList::SetStrings(int index, String value)
{
    // A replacement could break the order that FindSorted depends on.
    if (sorted_) throw EListError("Operation not allowed on sorted list");
    (*this)[index] = std::move(value);
}

intptr_t TStringList::Objects(int index) const
{
    CheckIndex(index);
    return objects_[static_cast<size_t>(index)];
}

void TStringList::SetObjects(int index, intptr_t object)
{
    CheckIndex(index);
    objects_[static_cast<size_t>(index)] = object;
}

int TStringList::Compare(std::string_view a, std::string_view b) const
{
    return caseSensitive_ ? AnsiCompareStr(a, b) : AnsiCompareText(a, b);
}

// Binary search for the first line not less than s, which is both the match and the insertion
// point. It needs the lines ordered by the current Compare.
int TStringList::FindSorted(std::string_view s, bool& found) const
{
    int lo = 0;
    int hi = Count() - 1;
    found = false;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        const int c = Compare(strings_[static_cast<size_t>(mid)], s);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            // The search goes on to the left after a match, so duplicates give the first one. For
            // b in a, b, b, c: mid 1 matches and hi becomes 0, then mid 0 is less and lo becomes
            // 1, which is returned.
            if (c == 0) found = true;
        }
    }
    return lo;
}

int TStringList::Add(String s)
{
    return AddObject(std::move(s), 0);
}

int TStringList::AddObject(String s, intptr_t object)
{
    int at = Count();
    if (sorted_) {
        bool found = false;
        at = FindSorted(s, found);
        // The line already there keeps its own tag; the one passed in is dropped.
        if (found) return at;
    }
    strings_.insert(strings_.begin() + at, std::move(s));
    objects_.insert(objects_.begin() + at, object);
    return at;
}

void TStringList::Insert(int index, String s)
{
    if (sorted_) throw EListError("Operation not allowed on sorted list");
    // index may equal Count(), which appends.
    if (index < 0 || index > Count()) throw EListError(Format("List index out of bounds (%d)", {index}));
    strings_.insert(strings_.begin() + index, std::move(s));
    objects_.insert(objects_.begin() + index, 0);
}

void TStringList::Delete(int index)
{
    CheckIndex(index);
    strings_.erase(strings_.begin() + index);
    objects_.erase(objects_.begin() + index);
}

void TStringList::Exchange(int a, int b)
{
    CheckIndex(a);
    CheckIndex(b);
    std::swap(strings_[static_cast<size_t>(a)], strings_[static_cast<size_t>(b)]);
    std::swap(objects_[static_cast<size_t>(a)], objects_[static_cast<size_t>(b)]);
}

int TStringList::IndexOf(std::string_view s) const
{
    if (sorted_) {
        bool found = false;
        const int at = FindSorted(s, found);
        return found ? at : -1;
    }
    // Unsorted lines need a full scan; the first match wins.
    for (int i = 0; i < Count(); ++i)
        if (Compare(strings_[static_cast<size_t>(i)], s) == 0) return i;
    return -1;
}

String TStringList::Names(int index) const
{
    const String& s = (*this)[index];
    const size_t eq = s.find('=');
    // Splits at the first '=', so "a=b=c" has the name "a" and the value "b=c". A line without '='
    // gives an empty name.
    return eq == String::npos ? String() : s.substr(0, eq);
}

String TStringList::ValueFromIndex(int index) const
{
    const String& s = (*this)[index];
    const size_t eq = s.find('=');
    return eq == String::npos ? String() : s.substr(eq + 1);
}

// Scans from the start even in a sorted list, because the order is that of whole lines, not of
// names. Lines without '=' never match.
int TStringList::IndexOfName(std::string_view name) const
{
    for (int i = 0; i < Count(); ++i) {
        const String& s = strings_[static_cast<size_t>(i)];
        const size_t eq = s.find('=');
        if (eq != String::npos && Compare(std::string_view(s).substr(0, eq), name) == 0) return i;
    }
    return -1;
}

String TStringList::Values(std::string_view name) const
{
    const int i = IndexOfName(name);
    // A missing name and a name with nothing after its '=' both give an empty string.
    return i < 0 ? String() : ValueFromIndex(i);
}

// Changes only the first line with this name. A replaced line keeps its tag, while a new one goes
// through Add and gets tag 0.
void TStringList::SetValues(std::string_view name, std::string_view value)
{
    const int i = IndexOfName(name);
    if (value.empty()) {
        if (i >= 0) Delete(i);
        return;
    }
    String line = String(name) + "=" + String(value);
    if (i < 0) Add(std::move(line));
    else strings_[static_cast<size_t>(i)] = std::move(line);
}

void TStringList::SetSorted(bool sorted)
{
    if (sorted && !sorted_) {
        sorted_ = true;
        Sort();
    }
    // Turning sorting off leaves the lines in their present order.
    sorted_ = sorted;
}

void TStringList::SetCaseSensitive(bool caseSensitive)
{
    caseSensitive_ = caseSensitive;
    // Compare now orders differently, so the old order would mislead the binary search.
    if (sorted_) Sort();
}

void TStringList::Sort()
{
    // Sorts indices rather than the strings, so that one permutation can be applied to both lines
    // and tags. Duplicates stay in the list.
    std::vector<size_t> order(strings_.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return Compare(strings_[a], strings_[b]) < 0; });
    std::vector<String> s;
    std::vector<intptr_t> o;
    s.reserve(order.size());
    o.reserve(order.size());
    for (size_t k : order) {
        // Moving the strings out is possible only now, after the last comparison has read them.
        s.push_back(std::move(strings_[k]));
        o.push_back(objects_[k]);
    }
    strings_ = std::move(s);
    objects_ = std::move(o);
}

String TStringList::Text() const
{
    String out;
    for (const String& s : strings_) {
        out += s;
        // The last line gets a break too, so a list holding one empty line gives "\r\n" and
        // differs from an empty list.
        out += "\r\n";
    }
    return out;
}

void TStringList::SetText(std::string_view text)
{
    Clear();
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        Add(String(text.substr(start, i - start)));
        // Skips the LF of a CR LF pair, which would otherwise add an empty line. "a\r\n\r\nb"
        // gives a, an empty line and b.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    // Adds the rest after the last break; text that ends in a break leaves nothing here.
    if (start < text.size()) Add(String(text.substr(start)));
}

String TStringList::DelimitedText() const
{
    // A single empty line is written as two quote characters, since an empty result would read
    // back as no lines at all.
    if (Count() == 1 && strings_[0].empty()) return String(2, QuoteChar);
    String out;
    for (size_t k = 0; k < strings_.size(); ++k) {
        const String& s = strings_[k];
        bool quote = false;
        for (char c : s) {
            // The cast keeps UTF-8 bytes from 0x80 up from counting as negative, and so as blanks,
            // where char is signed.
            if (c == QuoteChar || c == Delimiter || c == '\0' || (!StrictDelimiter && static_cast<unsigned char>(c) <= 0x20)) {
                quote = true;
                break;
            }
        }
        if (quote) {
            out += QuoteChar;
            for (char c : s) {
                out += c;
                // A quote character inside is doubled: a"b is written as "a""b" when QuoteChar is
                // the double quote.
                if (c == QuoteChar) out += c;
            }
            out += QuoteChar;
        } else {
            out += s;
        }
        if (k + 1 < strings_.size()) out += Delimiter;
    }
    return out;
}

void TStringList::SetDelimitedText(std::string_view text)
{
    Clear();
    // the text ends at a NUL, as a C string would
    if (const size_t nul = text.find('\0'); nul != std::string_view::npos) text = text.substr(0, nul);
    // Checks the bound itself, so the loops can call it at the end of the text. With
    // StrictDelimiter it is never true and blanks belong to the fields.
    auto blank = [&](size_t p) { return !StrictDelimiter && p < text.size() && static_cast<unsigned char>(text[p]) <= 0x20; };
    size_t p = 0;
    while (blank(p)) ++p;
    while (p < text.size()) {
        String item;
        if (text[p] == QuoteChar) {
            ++p;
            // Reads up to the closing quote, taking a doubled one as a single character. Without a
            // closing quote the field runs to the end of the text.
            while (p < text.size()) {
                if (text[p] == QuoteChar) {
                    if (p + 1 < text.size() && text[p + 1] == QuoteChar) {
                        item += QuoteChar;
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                item += text[p++];
            }
        } else {
            const size_t start = p;
            while (p < text.size() && text[p] != Delimiter && !blank(p)) ++p;
            item = String(text.substr(start, p - start));
        }
        Add(std::move(item));
        while (blank(p)) ++p;
        if (p < text.size() && text[p] == Delimiter) {
            // A delimiter as the very last character stands for one more empty field, which the
            // outer loop would not reach: "a," gives a and an empty line.
            if (p + 1 == text.size()) Add(String());
            do {
                ++p;
            } while (blank(p));
        }
    }
}

String TStringList::CommaText() const
{
    // DelimitedText reads the public format fields, so a copy with fixed settings leaves this
    // const list's own untouched.
    TStringList copy;
    copy.strings_ = strings_;
    copy.objects_ = objects_;
    copy.Delimiter = ',';
    copy.QuoteChar = '"';
    copy.StrictDelimiter = false;
    return copy.DelimitedText();
}

void TStringList::SetCommaText(std::string_view text)
{
    // The caller's format is put back after parsing, because SetDelimitedText takes its settings
    // from these fields.
    const char d = Delimiter;
    const char q = QuoteChar;
    const bool strict = StrictDelimiter;
    Delimiter = ',';
    QuoteChar = '"';
    StrictDelimiter = false;
    SetDelimitedText(text);
    Delimiter = d;
    QuoteChar = q;
    StrictDelimiter = strict;
}

void TStringList::LoadFromFile(const String& fileName, TTextEncoding encoding)
{
    // The file is read before SetText clears the list, so an exception from reading leaves the old
    // lines in place.
    std::string bytes = ReadFileBytes(fileName);
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        bytes.erase(0, 3);
        // A UTF-8 byte order mark overrides the encoding asked for, and is removed so that it does
        // not become part of the first line.
        encoding = TTextEncoding::Utf8;
    }
    SetText(encoding == TTextEncoding::Cp1251 ? Cp1251ToUtf8(bytes) : SanitizeUtf8(bytes));
}

void TStringList::SaveToFile(const String& fileName, TTextEncoding encoding) const
{
    const String text = Text();
    // Characters without a cp1251 byte are saved as '?', so such text does not survive a round
    // trip. No byte order mark is written for UTF-8.
    const std::string bytes = encoding == TTextEncoding::Cp1251 ? Utf8ToCp1251(text) : text;
    SaveFileBytes(fileName, bytes);
}
