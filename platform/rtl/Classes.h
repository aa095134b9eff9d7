#pragma once
// The class library's string list.
#include <cstdint>
#include <vector>

#include "platform/rtl/SysUtils.h"

enum class TTextEncoding { Cp1251, Utf8 };

class TStringList {
public:
    TStringList() = default;

    int Count() const { return static_cast<int>(strings_.size()); }
    // Index errors raise EListError "List index out of bounds (<index>)".
    String& operator[](int index);
    const String& operator[](int index) const;
    const String& Strings(int index) const { return (*this)[index]; }
    void SetStrings(int index, String value);
    // A tag kept beside each line, moved with it by Insert, Delete, Exchange and Sort.
    intptr_t Objects(int index) const;
    void SetObjects(int index, intptr_t object);

    // In a sorted list Add inserts at the sorted place and returns that index; a text already there is not
    // added again (its index is returned). Insert on a sorted list raises EListError.
    int Add(String s);
    int AddObject(String s, intptr_t object);
    void Insert(int index, String s);
    void Delete(int index);
    void Exchange(int a, int b);
    void Clear() { strings_.clear(); objects_.clear(); }
    bool Empty() const { return strings_.empty(); }

    // Exact match if CaseSensitive, otherwise ignoring case (Unicode).
    int IndexOf(std::string_view s) const;
    // "name=value" lines.
    int IndexOfName(std::string_view name) const;
    String Names(int index) const;
    String ValueFromIndex(int index) const;
    String Values(std::string_view name) const;
    void SetValues(std::string_view name, std::string_view value);   // empty value removes the line

    bool Sorted() const { return sorted_; }
    void SetSorted(bool sorted);
    bool CaseSensitive() const { return caseSensitive_; }
    void SetCaseSensitive(bool caseSensitive);
    void Sort();   // stable

    // Every line followed by CR LF; setting splits at CR LF, LF or CR (a final line break adds no line).
    String Text() const;
    void SetText(std::string_view text);

    // Delimited text. Reading: a field in QuoteChar may hold delimiters and doubled quote characters;
    // unless StrictDelimiter, every character up to U+0020 also separates and runs of them count once.
    char Delimiter = ',';
    char QuoteChar = '"';
    bool StrictDelimiter = false;
    String DelimitedText() const;
    void SetDelimitedText(std::string_view text);
    String CommaText() const;
    void SetCommaText(std::string_view text);

    // cp1251 unless told otherwise. Load failure raises EInOutError; save writes through a temporary file
    // renamed over the target and raises EInOutError "Cannot create file \"<path>\". <reason>".
    void LoadFromFile(const String& fileName, TTextEncoding encoding = TTextEncoding::Cp1251);
    void SaveToFile(const String& fileName, TTextEncoding encoding = TTextEncoding::Cp1251) const;

    std::vector<String>::const_iterator begin() const { return strings_.begin(); }
    std::vector<String>::const_iterator end() const { return strings_.end(); }

private:
    void CheckIndex(int index) const;
    int Compare(std::string_view a, std::string_view b) const;
    int FindSorted(std::string_view s, bool& found) const;

    std::vector<String> strings_;
    std::vector<intptr_t> objects_;   // parallel to strings_
    bool sorted_ = false;
    bool caseSensitive_ = false;
};
