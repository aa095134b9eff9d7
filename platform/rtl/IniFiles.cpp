/*
 * Reads and edits INI text as a list of UTF-8 lines, converted from cp1251 on load and back on
 * save. No parsed form is kept: a read loads the lines and scans them, and an edit loads them,
 * changes the vector and hands it to Store. The helpers at the top give line indexes and views
 * into those lines, so the vector must outlive the views. While Update runs, Load and Store work
 * on pending_ instead of the disk, which turns several edits into one save.
 */
#include "platform/rtl/IniFiles.h"

#include <cerrno>

#include "platform/rtl/Classes.h"
#include "platform/rtl/Cp1251.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/SaveFile.h"

namespace {

// Gives a view into the caller's text, empty when all of it is blank. The casts matter: where char
// is signed, UTF-8 bytes from 0x80 up would be negative and be cut off as blanks.
std::string_view TrimView(std::string_view s)
{
    size_t b = 0;
    size_t e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= 0x20) ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 0x20) --e;
    return s.substr(b, e - b);
}

// Text after the "]" is ignored and a missing "]" takes the rest of the line, so "[ Main ] x"
// gives "Main". "[]" is still a header, with an empty name.
bool SectionName(std::string_view line, std::string_view& name)
{
    const std::string_view t = TrimView(line);
    if (t.empty() || t[0] != '[') return false;
    const size_t close = t.find(']');
    name = TrimView(t.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    return true;
}

// Splits at the first "=", so "a=b=c" gives "a" and "b=c". The outputs count only on true: "=x"
// fills both and still returns false.
bool KeyValue(std::string_view line, std::string_view& key, std::string_view& value)
{
    const std::string_view t = TrimView(line);
    if (t.empty() || t[0] == ';' || t[0] == '[') return false;
    const size_t eq = t.find('=');
    if (eq == std::string_view::npos) return false;
    key = TrimView(t.substr(0, eq));
    value = TrimView(t.substr(eq + 1));
    return !key.empty();
}

// The header line of a section and the end of its body (the next header or the end of the file).
bool FindSection(const std::vector<String>& lines, std::string_view section, size_t& header, size_t& end)
{
    const std::string_view wanted = TrimView(section);
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view name;
        if (!SectionName(lines[i], name) || !AnsiSameText(name, wanted)) continue;
        // The first of two sections with the same name wins. For the lines "[A]", "x=1", "[B]",
        // looking for A gives header 0 and end 2.
        header = i;
        end = i + 1;
        std::string_view other;
        while (end < lines.size() && !SectionName(lines[end], other)) ++end;
        return true;
    }
    return false;
}

// Searches from `from` up to but not including `to`; callers pass header + 1 and end. The first of
// duplicate keys wins, and `at` and `value` are set only on a match.
bool FindKey(const std::vector<String>& lines, size_t from, size_t to, std::string_view key, size_t& at,
             std::string_view* value = nullptr)
{
    const std::string_view wanted = TrimView(key);
    for (size_t i = from; i < to; ++i) {
        std::string_view k;
        std::string_view v;
        if (KeyValue(lines[i], k, v) && AnsiSameText(k, wanted)) {
            at = i;
            if (value) *value = v;
            return true;
        }
    }
    return false;
}

// CR LF, a lone CR and a lone LF each end a line. Text after the last line end is added only if
// there is some, so the line end Store puts after the last line does not come back as an extra
// blank line.
std::vector<String> SplitLines(std::string_view text)
{
    std::vector<String> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        lines.emplace_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

}  // namespace

TIniFile::TIniFile(String fileName) : fileName_(std::move(fileName)) {}

std::vector<String> TIniFile::Load() const
{
    // A copy, so a caller's changes count only once it passes them to Store.
    if (pending_) return *pending_;
    if (!FileExists(fileName_)) return {};
    std::string bytes;
    try {
        bytes = ReadFileBytes(fileName_);
    } catch (const EInOutError&) {
        return {};   // an unreadable file reads like a missing one, as the profile functions do
    }
    return SplitLines(Cp1251ToUtf8(bytes));
}

void TIniFile::Update(const std::function<void(TIniFile&)>& edit)
{
    pending_ = Load();
    try {
        edit(*this);
    } catch (...) {
        // Otherwise this object would go on reading the abandoned edits, and later writes would
        // stay in memory.
        pending_.reset();
        throw;
    }
    // The lines must leave pending_ before Store runs: with pending_ set, Store would put them
    // back there and not touch the disk. If the save fails, the object already reads from the file
    // again.
    std::vector<String> lines = std::move(*pending_);
    pending_.reset();
    Store(lines);
}

void TIniFile::Store(const std::vector<String>& lines)
{
    if (pending_) {
        pending_ = lines;
        return;
    }
    std::string bytes;
    for (const String& line : lines) {
        bytes += Utf8ToCp1251(line);
        // A file with bare LF line ends gets CR LF throughout at its first write.
        bytes += "\r\n";
    }
    try {
        SaveFileBytes(fileName_, bytes);
    } catch (const EFileSaveError&) {
        throw EIniFileException(Format("Unable to write to %s", {fileName_}));
    }
}

String TIniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) const
{
    const std::vector<String> lines = Load();
    size_t header = 0;
    size_t end = 0;
    size_t at = 0;
    std::string_view value;
    // FindKey may run only after FindSection succeeded, since that sets its range. A key with
    // nothing after "=" is found and gives an empty string, not the default.
    if (!FindSection(lines, section, header, end) || !FindKey(lines, header + 1, end, key, at, &value)) return String(def);
    // The length test keeps a value that is one lone quote from matching itself. One pair is
    // removed, and blanks inside it survive.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return String(value);
}

// A missing key and an empty value both arrive as "", which is no integer, so both give the
// default. "0x1F" becomes "$1F" and reads as 31.
int TIniFile::ReadInteger(std::string_view section, std::string_view key, int def) const
{
    String text = ReadString(section, key, "");
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.erase(0, 1);
        text[0] = '$';   // the integer conversion reads hexadecimal after "$"
    }
    return StrToIntDef(text, def);
}

// Words such as "true" are no integers and give the default; WriteBool therefore stores "1" or
// "0".
bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool def) const
{
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

bool TIniFile::SectionExists(std::string_view section) const
{
    const std::vector<String> lines = Load();
    size_t header = 0;
    size_t end = 0;
    return FindSection(lines, section, header, end);
}

bool TIniFile::ValueExists(std::string_view section, std::string_view key) const
{
    const std::vector<String> lines = Load();
    size_t header = 0;
    size_t end = 0;
    size_t at = 0;
    return FindSection(lines, section, header, end) && FindKey(lines, header + 1, end, key, at);
}

// The list is emptied first, so a missing section leaves it empty. Comments and lines without "="
// are skipped.
void TIniFile::ReadSection(std::string_view section, TStringList& keys) const
{
    keys.Clear();
    const std::vector<String> lines = Load();
    size_t header = 0;
    size_t end = 0;
    if (!FindSection(lines, section, header, end)) return;
    for (size_t i = header + 1; i < end; ++i) {
        std::string_view k;
        std::string_view v;
        if (KeyValue(lines[i], k, v)) keys.Add(String(k));
    }
}

void TIniFile::ReadSections(TStringList& sections) const
{
    sections.Clear();
    for (const String& line : Load()) {
        std::string_view name;
        if (SectionName(line, name)) sections.Add(String(name));
    }
}

void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value)
{
    std::vector<String> lines = Load();
    // The value goes in as given, with no quotes added. A replaced line is rebuilt whole, so the
    // key takes the caller's spelling.
    String line = String(TrimView(key)) + "=" + String(value);
    size_t header = 0;
    size_t end = 0;
    if (!FindSection(lines, section, header, end)) {
        String head(1, '[');
        head.append(TrimView(section)).push_back(']');
        lines.push_back(std::move(head));
        lines.push_back(std::move(line));
    } else if (size_t at = 0; FindKey(lines, header + 1, end, key, at)) {
        lines[at] = std::move(line);
    } else {
        // after the section's last non-blank line, so blank separators stay before the next section
        size_t insertAt = end;
        while (insertAt > header + 1 && TrimView(lines[insertAt - 1]).empty()) --insertAt;
        // With the header at 3, a key at 4, blanks at 5 and 6 and end 7, the new line goes in at
        // 5. In a section of blanks alone it lands right below the header.
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insertAt), std::move(line));
    }
    Store(lines);
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, int value)
{
    WriteString(section, key, IntToStr(value));
}

void TIniFile::WriteBool(std::string_view section, std::string_view key, bool value)
{
    WriteString(section, key, value ? "1" : "0");
}

void TIniFile::DeleteKey(std::string_view section, std::string_view key)
{
    std::vector<String> lines = Load();
    size_t header = 0;
    size_t end = 0;
    size_t at = 0;
    // Nothing to delete means no save, so the file stays untouched.
    if (!FindSection(lines, section, header, end) || !FindKey(lines, header + 1, end, key, at)) return;
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at));
    Store(lines);
}

void TIniFile::EraseSection(std::string_view section)
{
    std::vector<String> lines = Load();
    size_t header = 0;
    size_t end = 0;
    if (!FindSection(lines, section, header, end)) return;
    // Removes the header and everything up to the next one, comments and blank lines included.
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(header), lines.begin() + static_cast<std::ptrdiff_t>(end));
    Store(lines);
}
