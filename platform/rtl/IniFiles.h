#pragma once
// INI files with the behaviour of the Windows profile functions. The file is cp1251 text.
#include <functional>
#include <optional>
#include <vector>

#include "platform/rtl/SysUtils.h"

class TStringList;

class EIniFileException : public Exception { public: using Exception::Exception; };

class TIniFile {
public:
    explicit TIniFile(String fileName);

    const String& FileName() const { return fileName_; }

    // Sections and keys are matched ignoring case; blanks around keys and values are ignored and a value
    // in matching double or single quotes is read without them. A missing file reads as empty.
    String ReadString(std::string_view section, std::string_view key, std::string_view def) const;
    // Decimal or "0x" hexadecimal; the default for a text that is no integer.
    int ReadInteger(std::string_view section, std::string_view key, int def) const;
    // An integer value: nonzero is true; otherwise the default.
    bool ReadBool(std::string_view section, std::string_view key, bool def) const;
    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;
    void ReadSection(std::string_view section, TStringList& keys) const;
    void ReadSections(TStringList& sections) const;

    // Each write rewrites the file keeping every other line; a new key goes at the end of its section,
    // a new section at the end of the file. The file is replaced atomically; failure raises
    // EIniFileException "Unable to write to <path>".
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, int value);
    void WriteBool(std::string_view section, std::string_view key, bool value);
    void DeleteKey(std::string_view section, std::string_view key);
    void EraseSection(std::string_view section);

    // The writes that `edit` makes reach the file in one replace, so a failure keeps all or none of
    // them; when `edit` raises, nothing is written.
    void Update(const std::function<void(TIniFile&)>& edit);

private:
    std::vector<String> Load() const;   // UTF-8 lines
    void Store(const std::vector<String>& lines);

    String fileName_;
    std::optional<std::vector<String>> pending_;   // the lines while an Update runs
};
