/*
 * Turns a filter into text and back. cxFilterToText walks the tree with WriteList, putting the
 * line of a group or condition ahead of its members or values. cxFilterFromText runs a Reader over
 * the text, which moves one position forward and gives up at the first thing that does not fit. A
 * condition Name equal Abc under the root gives "group and 1", "condition 4:Name equal 1" and
 * "value text 3:Abc", each on its own line after the heading line.
 */
#include "platform/grid/cxFilterFile.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

constexpr std::string_view Magic = "kestrel-filter 1";
// The root is depth 0, so 32 levels below it are read and the next is refused, which bounds the
// recursion of ReadList.
constexpr int MaxDepth = 32;           // groups within groups: deeper trees are no filter anyone built
// Spend charges operands against this total too.
constexpr size_t MaxMembers = 100000;  // members of one group, and conditions and groups in all

// Indexed by the value of TcxFilterOperatorKind, so the order has to follow the enum. The names
// are stored in files: changing one makes files that use it unreadable.
constexpr std::array<const char*, cxFilterOperatorCount> OperatorNames = {
    "equal", "notequal", "less", "lessequal", "greater", "greaterequal",
    "like", "notlike", "between", "notbetween", "inlist", "notinlist",
    "yesterday", "today", "tomorrow", "lastweek", "lastmonth", "lastyear",
    "thisweek", "thismonth", "thisyear", "nextweek", "nextmonth", "nextyear",
    "isnull", "isnotnull", "beginswith", "notbeginswith", "endswith", "notendswith",
    "contains", "notcontains",
};
constexpr std::array<const char*, 4> BoolNames = {"and", "or", "notand", "notor"};

// The length in bytes comes first, so the text may contain blanks, colons and line breaks without
// escaping: "a b" becomes "3:a b" and an empty text "0:".
String Counted(std::string_view s)
{
    return std::to_string(s.size()) + ":" + String(s);
}

// to_chars ignores the locale and writes a double in the shortest form that reads back to the same
// value. 64 characters are enough for that and for an int64_t.
template <class Number>
String NumberText(Number n)
{
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, n);
    return String(buf, r.ptr);
}

// Currency is written as its raw integer, which avoids rounding. The three integer types share one
// tag and come back as int64_t; a type not listed is saved as its text.
String ValueLine(const Variant& v)
{
    String type, text;
    switch (v.VarType()) {
    case varEmpty: case varNull: type = "null"; break;
    case varSmallint: case varInteger: case varInt64: type = "int"; text = NumberText(v.AsInt64()); break;
    case varDouble: type = "float"; text = NumberText(v.AsDouble()); break;
    case varCurrency: type = "currency"; text = NumberText(v.AsCurrency().Raw()); break;
    case varDate: type = "date"; text = NumberText(v.AsDateTime()); break;
    case varBoolean: type = "bool"; text = v.AsBoolean() ? "1" : "0"; break;
    default: type = "text"; text = v.AsString(); break;
    }
    return "value " + type + " " + Counted(text) + "\n";
}

// Each group or condition line states how many members or values follow, so the text needs no end
// marks and ReadList knows when to return.
void WriteList(const TcxFilterCriteriaItemList& list, const std::function<String(int)>& fieldNameOf, String& out)
{
    out += "group " + String(BoolNames[size_t(list.BoolOperator)]) + " " + std::to_string(list.Count()) + "\n";
    for (int i = 0; i < list.Count(); ++i) {
        const TcxFilterCriteriaItem* item = list.Items(i);
        if (item->IsItemList()) {
            WriteList(static_cast<const TcxFilterCriteriaItemList&>(*item), fieldNameOf, out);
            continue;
        }
        const auto& c = static_cast<const TcxFilterCriteriaCondition&>(*item);
        out += "condition " + Counted(fieldNameOf(c.ItemIndex)) + " " + cxFilterOperatorName(c.Operator) + " " +
               std::to_string(c.Values.size()) + "\n";
        for (const Variant& v : c.Values) out += ValueLine(v);
    }
}

// Reads a filter file; every step checks what is left before it takes anything.
class Reader {
public:
    // Keeps a view and a reference, not copies, so the text and the function must outlive the
    // reader.
    Reader(std::string_view text, const std::function<int(const String&)>& itemOfField) : s_(text), itemOfField_(itemOfField) {}

    bool ReadFile(TcxFilterCriteriaItemList& root)
    {
        if (!Take(Magic) || !EndLine()) return false;
        if (!Keyword("group")) return false;
        if (!ReadList(root, 0)) return false;
        while (pos_ < s_.size() && (s_[pos_] == '\n' || s_[pos_] == '\r')) ++pos_;
        // Only line breaks may follow the root group; other text fails the file.
        return pos_ == s_.size();
    }

private:
    bool Take(std::string_view what)
    {
        // A mismatch leaves pos_ alone, so EndLine can try one form after another.
        if (s_.substr(pos_, what.size()) != what) return false;
        pos_ += what.size();
        return true;
    }
    bool Keyword(std::string_view word) { return Take(word) && Take(" "); }

    // Up to the next blank or line break.
    std::string_view Word()
    {
        const size_t start = pos_;
        while (pos_ < s_.size() && s_[pos_] != ' ' && s_[pos_] != '\n' && s_[pos_] != '\r') ++pos_;
        return s_.substr(start, pos_ - start);
    }

    bool EndLine()
    {
        if (Take("\r\n") || Take("\n")) return true;
        // The last line may end with the text instead of a line break.
        return pos_ == s_.size();
    }

    bool Count(size_t& n, size_t limit)
    {
        const std::string_view w = Word();
        auto r = std::from_chars(w.data(), w.data() + w.size(), n);
        // The whole word must be a number: 12x stops from_chars at x and is refused.
        return !w.empty() && r.ec == std::errc() && r.ptr == w.data() + w.size() && n <= limit;
    }

    // <len>:<bytes>
    bool CountedText(std::string_view& text)
    {
        const size_t start = pos_;
        while (pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9') ++pos_;
        size_t len = 0;
        auto r = std::from_chars(s_.data() + start, s_.data() + pos_, len);
        if (pos_ == start || r.ec != std::errc() || !Take(":")) return false;
        // Compared with what is left rather than adding len to pos_, as a huge length could
        // overflow the sum.
        if (len > s_.size() - pos_) return false;
        text = s_.substr(pos_, len);
        pos_ += len;
        return true;
    }

    template <class Number>
    static bool Parse(std::string_view t, Number& n)
    {
        auto r = std::from_chars(t.data(), t.data() + t.size(), n);
        return !t.empty() && r.ec == std::errc() && r.ptr == t.data() + t.size();
    }

    bool ReadValue(Variant& v)
    {
        if (!Keyword("value")) return false;
        const std::string_view type = Word();
        std::string_view text;
        if (!Take(" ") || !CountedText(text) || !EndLine()) return false;
        if (type == "null") {
            v = Null;
            return text.empty();
        }
        if (type == "text") {
            v = Variant(String(text));
            return true;
        }
        if (type == "int" || type == "currency") {
            int64_t n = 0;
            if (!Parse(text, n)) return false;
            v = type == "int" ? Variant(n) : Variant(Currency::FromRaw(n));
            return true;
        }
        if (type == "float" || type == "date") {
            double d = 0;
            // from_chars also accepts inf and nan, which are refused here.
            if (!Parse(text, d) || !std::isfinite(d)) return false;
            v = type == "float" ? Variant(d) : Variant::FromDateTime(d);
            return true;
        }
        if (type == "bool" && (text == "0" || text == "1")) {
            v = Variant(text == "1");
            return true;
        }
        return false;
    }

    bool ReadCondition(TcxFilterCriteriaItemList& list)
    {
        std::string_view field;
        if (!CountedText(field) || !Take(" ")) return false;
        const int item = itemOfField_(String(field));
        // An unknown field fails the whole file; dropping the condition would change what the
        // filter lets through.
        if (item < 0) return false;
        const std::string_view opName = Word();
        int op = -1;
        for (int k = 0; k < cxFilterOperatorCount; ++k)
            if (opName == OperatorNames[size_t(k)]) op = k;
        size_t count = 0;
        if (op < 0 || !Take(" ") || !Count(count, MaxMembers) || !EndLine()) return false;
        // Checked before the vector is made, so its size is bounded by the text that is left.
        if (!cxFilterOperandCountFits(TcxFilterOperatorKind(op), count) || !Spend(count)) return false;
        std::vector<Variant> values(count);
        for (Variant& v : values)
            if (!ReadValue(v)) return false;
        list.AddItem(item, TcxFilterOperatorKind(op), std::move(values));
        return true;
    }

    // The group line after its keyword, then its members.
    bool ReadList(TcxFilterCriteriaItemList& list, int depth)
    {
        if (depth > MaxDepth) return false;
        const std::string_view opName = Word();
        int op = -1;
        for (int k = 0; k < 4; ++k)
            if (opName == BoolNames[size_t(k)]) op = k;
        size_t count = 0;
        if (op < 0 || !Take(" ") || !Count(count, MaxMembers) || !EndLine() || !Spend(count)) return false;
        list.BoolOperator = TcxFilterBoolOperatorKind(op);
        for (size_t i = 0; i < count; ++i) {
            if (Keyword("group")) {
                // fboAnd is only a start value; the nested ReadList sets the operator from the
                // group's own line.
                if (!ReadList(*list.AddItemList(fboAnd), depth + 1)) return false;
            } else if (Keyword("condition")) {
                if (!ReadCondition(list)) return false;
            } else {
                return false;
            }
        }
        return true;
    }

    // Every member and operand takes at least one line: a count beyond what is left is a lie.
    bool Spend(size_t count)
    {
        // Subtracting keeps both tests from overflowing, as pos_ never exceeds the size nor spent_
        // the limit. The total runs over the whole file: after a group of 60000, a count of 50000
        // is refused because 40000 are left.
        if (count > s_.size() - pos_ || count > MaxMembers - spent_) return false;
        spent_ += count;
        return true;
    }

    std::string_view s_;
    size_t pos_ = 0;
    size_t spent_ = 0;
    const std::function<int(const String&)>& itemOfField_;
};

}

// A value outside the table gives "equal" instead of reading past the end.
const char* cxFilterOperatorName(TcxFilterOperatorKind kind)
{
    return kind >= 0 && kind < cxFilterOperatorCount ? OperatorNames[size_t(kind)] : "equal";
}

String cxFilterToText(const TcxDataFilterCriteria& filter, const std::function<String(int)>& fieldNameOf)
{
    String out = String(Magic) + "\n";
    WriteList(filter.Root(), fieldNameOf, out);
    return out;
}

// Parses into a local filter, so target is untouched when the text is refused partway.
bool cxFilterFromText(std::string_view text, const std::function<int(const String&)>& itemOfField, TcxDataFilterCriteria& target)
{
    TcxDataFilterCriteria read;
    Reader reader(text, itemOfField);
    if (!reader.ReadFile(read.Root())) return false;
    target.Assign(read);
    return true;
}
