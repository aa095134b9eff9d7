/*
 * Runs the open and save dialogs on QFileDialog and translates the class library's filter text and
 * default extension for it. Execute takes its answer from the installed hook or, without one, from
 * ExecuteQt, then completes a confirmed save name. The hook is one variable shared by every dialog
 * in the process.
 */
#include "platform/ui/FileDialogs.h"

#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QStringList>
#include <utility>

namespace {

// Returned by reference so that the scope object can swap it; an empty function means that the
// real dialog is shown.
std::function<bool(TOpenDialog&)>& ExecuteHook()
{
    static std::function<bool(TOpenDialog&)> hook;
    return hook;
}

std::vector<String> SplitAt(const String& text, char separator)
{
    std::vector<String> parts;
    size_t start = 0;
    for (;;) {
        const size_t cut = text.find(separator, start);
        parts.push_back(text.substr(start, cut == String::npos ? String::npos : cut - start));
        if (cut == String::npos) return parts;
        start = cut + 1;
    }
}

String QtPatterns(const String& patterns)
{
    String result;
    for (const String& p : SplitAt(patterns, ';')) {
        const String pattern = Trim(p);
        if (pattern.empty()) continue;
        if (!result.empty()) result += ' ';
        result += pattern == "*.*" ? String("*") : pattern;
    }
    // An entry without patterns, such as a last description with no partner, lists every file.
    return result.empty() ? String("*") : result;
}

// The description without the patterns it shows in brackets at its end.
String BareDescription(const String& description)
{
    String d = Trim(description);
    if (!d.empty() && d.back() == ')') {
        // Only the last bracket is cut: "Logs (old) (*.log)" becomes "Logs (old)". QtNameFilters
        // then adds the translated patterns, which would otherwise show twice.
        const size_t open = d.rfind('(');
        if (open != String::npos) d = Trim(d.substr(0, open));
    }
    return d;
}

}  // namespace

std::vector<String> QtNameFilters(const String& filter)
{
    std::vector<String> filters;
    if (filter.empty()) return filters;
    const std::vector<String> parts = SplitAt(filter, '|');
    for (size_t i = 0; i < parts.size(); i += 2) {
        // A closing "|" leaves an empty last part, which must not become a filter of its own.
        if (Trim(parts[i]).empty() && (i + 1 >= parts.size() || Trim(parts[i + 1]).empty())) continue;
        const String patterns = QtPatterns(i + 1 < parts.size() ? parts[i + 1] : String());
        const String description = BareDescription(parts[i]);
        filters.push_back(description.empty() ? patterns : description + " (" + patterns + ")");
    }
    return filters;
}

String WithDefaultExt(const String& fileName, const String& defaultExt)
{
    if (fileName.empty() || defaultExt.empty()) return fileName;
    const size_t slash = fileName.rfind('/');
    const String last = slash == String::npos ? fileName : fileName.substr(slash + 1);
    // Only the part after the last slash counts, so "/a.b/report" with "txt" still becomes
    // "/a.b/report.txt", while a path ending in a slash stays unchanged.
    if (last.empty() || last.find('.') != String::npos) return fileName;
    return fileName + "." + defaultExt;
}

// Keeps the hook it replaces, so scopes may nest; they must end in reverse order for the right one
// to come back.
TOpenDialog::ScopedExecuteHook::ScopedExecuteHook(std::function<bool(TOpenDialog&)> hook)
    : previous_(std::exchange(ExecuteHook(), std::move(hook)))
{
}

TOpenDialog::ScopedExecuteHook::~ScopedExecuteHook()
{
    ExecuteHook() = std::move(previous_);
}

bool TOpenDialog::Execute()
{
    const bool confirmed = ExecuteHook() ? ExecuteHook()(*this) : ExecuteQt();
    // Applies to a hook's answer too, so tests see the same completed name as a user would.
    if (confirmed && IsSaveDialog()) FileName = WithDefaultExt(FileName, DefaultExt);
    return confirmed;
}

namespace {

// Qt's Russian translation has no texts for the file type column: folders and files are named here.
class TRussianFileTypes : public QFileIconProvider {
public:
    QString type(const QFileInfo& info) const override
    {
        if (info.isRoot()) return QStringLiteral("Диск");
        if (info.isDir()) return QStringLiteral("Папка");
        const QString suffix = info.suffix();
        return suffix.isEmpty() ? QStringLiteral("Файл") : QStringLiteral("Файл ") + suffix.toUpper();
    }
};

}  // namespace

bool TOpenDialog::ExecuteQt()
{
    // The dialog does not own its icon provider; a static one outlives every dialog that uses it.
    static TRussianFileTypes fileTypes;
    QFileDialog dialog(owner_);
    dialog.setIconProvider(&fileTypes);
    dialog.setAcceptMode(IsSaveDialog() ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (!Title.empty()) dialog.setWindowTitle(QString::fromStdString(Title));
    dialog.setFileMode(!IsSaveDialog() && (Options & ofFileMustExist) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !(Options & ofOverwritePrompt));
    dialog.setSizeGripEnabled(Options & ofEnableSizing);
    QStringList filters;
    for (const String& f : QtNameFilters(Filter)) filters << QString::fromStdString(f);
    if (!filters.isEmpty()) dialog.setNameFilters(filters);
    // A name that gets its suffix here already contains a dot, so WithDefaultExt adds no second
    // one.
    if (!DefaultExt.empty()) dialog.setDefaultSuffix(QString::fromStdString(DefaultExt));
    if (!FileName.empty()) dialog.selectFile(QString::fromStdString(FileName));
    // Cancelling returns before FileName is written, so the starting choice is kept.
    if (dialog.exec() != QDialog::Accepted) return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return false;
    FileName = chosen.front().toStdString();
    return true;
}
