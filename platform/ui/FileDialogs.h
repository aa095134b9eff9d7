#pragma once
// The class library's file open and save dialogs over QFileDialog: FileName, Filter ("description|
// patterns|..."), DefaultExt and Options, and Execute(). Tests answer Execute() through a hook
// instead of showing a dialog.
#include <functional>
#include <vector>

#include "platform/rtl/SysUtils.h"

class QWidget;

// Options of the file dialogs, with the class library's names; a set of them is a bit mask.
enum TOpenOption : unsigned {
    ofOverwritePrompt = 1u << 0,   // asks before an existing file is replaced
    ofHideReadOnly = 1u << 1,      // no "open read-only" box (this platform's dialogs never show one)
    ofPathMustExist = 1u << 2,
    ofFileMustExist = 1u << 3,
    ofEnableSizing = 1u << 4,
};
using TOpenOptions = unsigned;

// The name filters of a QFileDialog for a filter text of "description|patterns" pairs: each
// description with its patterns in brackets, ";" between patterns turned into blanks and "*.*" into
// "*", so that "all files" also lists names without an extension.
std::vector<String> QtNameFilters(const String& filter);

// A name whose last part has no extension gets "." and the default extension.
String WithDefaultExt(const String& fileName, const String& defaultExt);

class TOpenDialog {
public:
    explicit TOpenDialog(QWidget* owner) : owner_(owner) {}
    virtual ~TOpenDialog() = default;
    TOpenDialog(const TOpenDialog&) = delete;
    TOpenDialog& operator=(const TOpenDialog&) = delete;

    String FileName;     // the chosen file's full name; the starting choice when set before Execute
    String Filter;
    String DefaultExt;   // without the dot
    String Title;        // the dialog's caption; empty: the platform's own
    TOpenOptions Options = ofHideReadOnly | ofEnableSizing;

    // Shows the dialog modally; true when the user confirmed a file, which FileName then holds.
    bool Execute();
    virtual bool IsSaveDialog() const { return false; }

    // For tests: while one exists, Execute() calls the hook instead of showing a dialog. The hook
    // answers as the user would: it sets FileName and returns whether the dialog was confirmed.
    class ScopedExecuteHook {
    public:
        explicit ScopedExecuteHook(std::function<bool(TOpenDialog&)> hook);
        ~ScopedExecuteHook();
        ScopedExecuteHook(const ScopedExecuteHook&) = delete;
        ScopedExecuteHook& operator=(const ScopedExecuteHook&) = delete;

    private:
        std::function<bool(TOpenDialog&)> previous_;
    };

private:
    bool ExecuteQt();
    QWidget* owner_;
};

class TSaveDialog : public TOpenDialog {
public:
    using TOpenDialog::TOpenDialog;
    bool IsSaveDialog() const override { return true; }
};
