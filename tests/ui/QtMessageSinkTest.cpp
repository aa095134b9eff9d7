/*
 * Checks the message boxes that the Qt sink really puts on screen: captions, button order, default
 * button, icon and result. Each box test goes through ShowAndPress(), which installs the sink,
 * notes the look of the open box in a BoxSeen, presses a button and puts the previous sink back.
 * The closing test needs no box and checks the full stop rule on plain strings.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "platform/ui/Forms.h"
#include "platform/ui/QtMessageSink.h"

namespace {

// Holds copies, because the box is already closed when a test looks at them.
struct BoxSeen {
    bool shown = false;
    QString title, text, defaultButton;
    QStringList buttons;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
};

// Runs `show` with the Qt sink installed; once the box is up, notes its look and presses the
// button captioned `press` (Escape when empty).
int ShowAndPress(const std::function<int()>& show, const QString& press, BoxSeen& seen)
{
    auto previous = SetMessageSink(NewQtMessageSink());
    // Queued before show(), which blocks in the box's own loop; that loop is what runs this step.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // With no message box up, seen.shown stays false for the caller to check.
        if (!box) return;
        seen.shown = true;
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.icon = box->icon();
        if (box->defaultButton()) seen.defaultButton = box->defaultButton()->text();
        QAbstractButton* target = nullptr;
        for (QAbstractButton* b : box->buttons()) {
            seen.buttons << b->text();
            // The caption must match exactly as displayed, in Russian: if none does, nothing is
            // pressed and the box stays open.
            if (b->text() == press) target = b;
        }
        if (press.isEmpty()) QTest::keyClick(box, Qt::Key_Escape);
        else if (target) target->click();
    });
    int result = show();
    SetMessageSink(std::move(previous));
    return result;
}

TEST(QtMessageSink, ConfirmationShowsRussianButtonsInTheirOrderAndGivesThePressedResult)
{
    BoxSeen seen;
    // The buttons are passed as No, Yes but expected as Yes, No: the order on screen does not
    // follow the list.
    int result = ShowAndPress([] { return MessageDlg("Удалить все?", mtConfirmation, {mbNo, mbYes}); }, "Нет", seen);
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(result, mrNo);
    EXPECT_EQ(seen.title, QString::fromStdString(ApplicationTitle()));
    EXPECT_FALSE(seen.title.isEmpty());
    EXPECT_EQ(seen.text, "Удалить все?");
    EXPECT_EQ(seen.buttons, (QStringList{"Да", "Нет"}));
    EXPECT_EQ(seen.defaultButton, "Да");
    EXPECT_EQ(seen.icon, QMessageBox::Question);
}

TEST(QtMessageSink, EscapePressesCancelElseNo)
{
    struct Case { std::initializer_list<TMsgDlgBtn> buttons; int result; };
    const Case cases[] = {{{mbYes, mbNo, mbCancel}, mrCancel}, {{mbYes, mbNo}, mrNo}, {{mbOK, mbCancel}, mrCancel}};
    for (const auto& c : cases) {
        BoxSeen seen;
        int result = ShowAndPress([&] { return MessageDlg("?", mtWarning, c.buttons); }, QString(), seen);
        ASSERT_TRUE(seen.shown);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(seen.icon, QMessageBox::Warning);
    }
}

TEST(QtMessageSink, PlainMessageHasOnlyOk)
{
    BoxSeen seen;
    ShowAndPress([] { ShowMessage("Выгрузка завершена"); return 0; }, "ОК", seen);
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.text, "Выгрузка завершена");
    EXPECT_EQ(seen.buttons, QStringList{"ОК"});
    EXPECT_EQ(seen.icon, QMessageBox::NoIcon);
}

TEST(QtMessageSink, ExceptionDisplayIsAnErrorBoxEndingInAFullStop)
{
    BoxSeen seen;
    ShowAndPress([] { CurrentMessageSink().Exception("Есть ошибки!"); return 0; }, "ОК", seen);
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.text, "Есть ошибки!");
    EXPECT_EQ(seen.icon, QMessageBox::Critical);

    // A fresh record, since ShowAndPress() appends to the button list and does not clear it.
    BoxSeen second;
    ShowAndPress([] { CurrentMessageSink().Exception("Unable to write to /tmp/x"); return 0; }, "ОК", second);
    EXPECT_EQ(second.text, "Unable to write to /tmp/x.");
}

TEST(QtMessageSink, FullStopIsAddedAfterCharactersAboveIt)
{
    struct Case { const char* message; const char* shown; };
    // A full stop is added when the last character has a higher code than '.', which is 46. So '?'
    // (63) and '5' (53) get one, while '!' (33), ')' (41), '-' (45) and a space (32) do not. Empty
    // text stays empty.
    const Case cases[] = {{"abc", "abc."}, {"abc.", "abc."}, {"", ""}, {"Ошибка", "Ошибка."}, {"код 5", "код 5."},
                          {"(1)", "(1)"}, {"a-", "a-"}, {"a ", "a "}, {"a!", "a!"}, {"a?", "a?."}};
    for (auto c : cases) EXPECT_EQ(DisplayedExceptionText(c.message), c.shown) << c.message;
}

}  // namespace
