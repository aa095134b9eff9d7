/*
 * Checks the file dialogs at two levels. A ScopedExecuteHook takes the place of the dialog inside
 * Execute() and either sets a name or cancels, which leaves the rules around it to test: the
 * default extension, the kept name and the nesting of hooks. Where the Qt dialog itself matters,
 * AnswerTheDialog acts on it from a timer while Execute() waits. The last test reads the dialog
 * settings that the main window makes.
 */
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QAbstractFileIconProvider>
#include <QFileInfo>
#include <QTimer>
#include <gtest/gtest.h>

#include "tests/rtl/TempFolder.h"

#include "device/Uparams.h"
#include "main/Fmain.h"
#include "platform/ui/FileDialogs.h"

namespace {

TEST(FileDialogs, FilterPairsBecomeQtNameFiltersThatListEveryFileForStarDotStar)
{
    struct Case { const char* filter; std::vector<String> qt; };
    // The mask *.* becomes a bare *, since Qt would match the dot literally and leave out names
    // without one. Masks are split at semicolons and joined with blanks, and a mask list already
    // in the caption is replaced, not repeated. A caption without masks gets *, and masks without
    // a caption stand alone.
    const Case cases[] = {
        {"Файлы CSV (*.csv)|*.csv|Все файлы (*.*)|*.*", {"Файлы CSV (*.csv)", "Все файлы (*)"}},
        {"Text|*.txt;*.log", {"Text (*.txt *.log)"}},
        {"Images (*.png; *.jpg)|*.png; *.jpg|", {"Images (*.png *.jpg)"}},
        {"Dangling", {"Dangling (*)"}},
        {"|*.ini", {"*.ini"}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(QtNameFilters(c.filter), c.qt) << c.filter;
}

TEST(FileDialogs, AConfirmedSaveAddsTheDefaultExtensionToANameWithoutOne)
{
    struct Case { const char* typed; const char* chosen; };
    // Only the last part of the path is looked at: the dot in "v1.2" does not count, so "goods"
    // gets its extension. A name that starts with its only dot stays as it is, and so does a path
    // that ends in a slash and has no name.
    const Case cases[] = {
        {"/tmp/goods", "/tmp/goods.csv"},
        {"/tmp/goods.csv", "/tmp/goods.csv"},
        {"/tmp/goods.txt", "/tmp/goods.txt"},
        {"/tmp/v1.2/goods", "/tmp/v1.2/goods.csv"},
        {"/tmp/.hidden", "/tmp/.hidden"},
        {"/tmp/dir/", "/tmp/dir/"},
    };
    for (const Case& c : cases) {
        TSaveDialog save(nullptr);
        save.DefaultExt = "csv";
        // Stays in force for the open dialog below as well, so both dialogs receive the same typed
        // name.
        TOpenDialog::ScopedExecuteHook hook([&](TOpenDialog& d) {
            d.FileName = c.typed;
            return true;
        });
        ASSERT_TRUE(save.Execute());
        EXPECT_EQ(save.FileName, c.chosen) << c.typed;

        TOpenDialog open(nullptr);
        open.DefaultExt = "csv";
        ASSERT_TRUE(open.Execute());
        EXPECT_EQ(open.FileName, c.typed) << "an open dialog only lists existing files";
    }
}

TEST(FileDialogs, ACancelledDialogKeepsItsFileNameAndTheInnermostHookAnswers)
{
    TSaveDialog save(nullptr);
    save.DefaultExt = "csv";
    save.FileName = "/tmp/before";
    TOpenDialog::ScopedExecuteHook outer([](TOpenDialog& d) {
        d.FileName = "/tmp/outer";
        return true;
    });
    {
        TOpenDialog::ScopedExecuteHook inner([](TOpenDialog&) { return false; });
        EXPECT_FALSE(save.Execute());
        // Still without ".csv": a cancelled save must not add the extension to the name it keeps.
        EXPECT_EQ(save.FileName, "/tmp/before");
    }
    // The inner hook ended with its block, so the outer one answers again.
    EXPECT_TRUE(save.Execute());
    EXPECT_EQ(save.FileName, "/tmp/outer.csv");
}

// While it exists, answers the next file dialog that comes up, from that dialog's own event loop.
class AnswerTheDialog {
public:
    // Create it before calling Execute(), because the timer fires only once that call runs its
    // event loop. The answer has to close the dialog, or Execute() does not return.
    explicit AnswerTheDialog(std::function<void(QFileDialog&)> answer)
    {
        const int pollMs = 10;
        timer_.setInterval(pollMs);
        QObject::connect(&timer_, &QTimer::timeout, [this, answer] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                // Stopped before the answer runs, so that an event loop entered by the answer
                // cannot call it a second time.
                timer_.stop();
                answer(*dialog);
            }
        });
        timer_.start();
    }

private:
    // The callback holds a pointer to this object. As a member, the timer is destroyed with it,
    // and no late tick can follow.
    QTimer timer_;
};

TEST(FileDialogs, TheShownDialogOffersTheFiltersAndHandsBackTheChosenName)
{
    TempFolder dir;
    dir.write("existing.csv", "x");
    struct Seen { QStringList filters; QString suffix; bool confirmOverwrite; QFileDialog::FileMode mode; QFileDialog::AcceptMode accept; };

    TSaveDialog save(nullptr);
    save.Filter = "Файлы CSV (*.csv)|*.csv|Все файлы (*.*)|*.*";
    save.DefaultExt = "csv";
    save.Options = ofHideReadOnly | ofEnableSizing;
    Seen seen{};
    AnswerTheDialog answerSave([&](QFileDialog& d) {
        // Copied while the dialog exists; the checks run after Execute() has returned.
        seen = {d.nameFilters(), d.defaultSuffix(), !d.testOption(QFileDialog::DontConfirmOverwrite), d.fileMode(), d.acceptMode()};
        d.selectFile(QString::fromStdString(dir.file("existing.csv")));
        // QFileDialog declares accept() protected, so it is called by name through the meta-object
        // system.
        QMetaObject::invokeMethod(&d, "accept");
    });
    ASSERT_TRUE(save.Execute());
    EXPECT_EQ(save.FileName, dir.file("existing.csv"));
    EXPECT_EQ(seen.filters, (QStringList{"Файлы CSV (*.csv)", "Все файлы (*)"}));
    EXPECT_EQ(seen.suffix, "csv");
    EXPECT_FALSE(seen.confirmOverwrite);
    EXPECT_EQ(seen.mode, QFileDialog::AnyFile);
    EXPECT_EQ(seen.accept, QFileDialog::AcceptSave);

    TOpenDialog open(nullptr);
    open.Options = ofHideReadOnly | ofPathMustExist | ofFileMustExist | ofEnableSizing;
    QStringList types;
    // The first answerer stopped its timer after the save, so this one alone reacts to the open
    // dialog.
    AnswerTheDialog answerOpen([&](QFileDialog& d) {
        seen.mode = d.fileMode();
        seen.accept = d.acceptMode();
        if (QAbstractFileIconProvider* p = d.iconProvider()) {
            for (const QString& name : {QString::fromStdString(dir.path()), QString::fromStdString(dir.file("existing.csv")),
                                        QStringLiteral("/")})
                types << p->type(QFileInfo(name));
        }
        d.reject();
    });
    open.FileName = dir.file("existing.csv");
    EXPECT_FALSE(open.Execute());
    EXPECT_EQ(open.FileName, dir.file("existing.csv"));
    EXPECT_EQ(seen.mode, QFileDialog::ExistingFile);
    EXPECT_EQ(seen.accept, QFileDialog::AcceptOpen);
    EXPECT_EQ(types, (QStringList{"Папка", "Файл CSV", "Диск"}));
}

TEST(FileDialogs, TheMainWindowsGoodsFileDialogsOfferCsvFilesAndTheFileMenuIsOn)
{
    // The window is built while the configuration points to a folder that does not exist, so
    // settings stored on the machine cannot change the result.
    SetConfigFolder("/nonexistent-kx-config");
    TFmMain form;
    SetConfigFolder("");
    const String filter = "Файлы CSV (*.csv)|*.csv|Все файлы (*.*)|*.*";
    EXPECT_EQ(form.uiOpenDlg->Filter, filter);
    EXPECT_EQ(form.uiSaveDlg->Filter, filter);
    EXPECT_EQ(form.uiOpenDlg->DefaultExt, "csv");
    EXPECT_EQ(form.uiSaveDlg->DefaultExt, "csv");
    EXPECT_EQ(form.uiOpenDlg->Options, ofHideReadOnly | ofPathMustExist | ofFileMustExist | ofEnableSizing);
    EXPECT_EQ(form.uiSaveDlg->Options, ofHideReadOnly | ofEnableSizing);   // replaces a file without asking
    EXPECT_FALSE(form.uiOpenDlg->IsSaveDialog());
    EXPECT_TRUE(form.uiSaveDlg->IsSaveDialog());

    for (QAction* a : {form.cmOpenFile, form.cmSaveFile, form.cmSaveFileAs}) EXPECT_TRUE(a->isEnabled());
}

}  // namespace
