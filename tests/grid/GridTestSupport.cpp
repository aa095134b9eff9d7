/*
 * Turns test input into Qt events and editor actions on a grid view. Key events go straight to a
 * given widget or to the one holding the focus, and clicks land on the viewport, where an item
 * view takes its mouse input. Typing into a cell joins the steps: the cell becomes current, its
 * editor opens and is found, the text is set, the key ends the edit and the event queue is drained
 * before the caller checks anything.
 */
#include "tests/grid/GridTestSupport.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "platform/grid/cxGridDBTableView.h"

void PressKey(QWidget* widget, int key, Qt::KeyboardModifiers modifiers)
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QApplication::sendEvent(widget, &release);
}

QLineEdit* OpenEditor(TcxGridDBTableView& view)
{
    for (QLineEdit* e : view.viewport()->findChildren<QLineEdit*>())
        if (e->isVisible()) return e;
    return nullptr;
}

void Settle()
{
    // processEvents leaves deferred deletions alone, so they are sent by type first; otherwise a
    // closed editor could linger as a child of the viewport.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

void TypeIntoCell(TcxGridDBTableView& view, int row, int column, const QString& text, int key)
{
    QModelIndex index = view.model()->index(row, column);
    view.setCurrentIndex(index);
    view.edit(index);
    QLineEdit* editor = OpenEditor(view);
    if (!editor) {
        ADD_FAILURE() << "no editor opened on row " << row << ", column " << column;
        return;
    }
    editor->setText(text);
    PressKey(editor, key);
    Settle();
}

bool ActivateWindow(QWidget* widget)
{
    QWidget* window = widget->window();
    window->show();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

void ClickCell(TcxGridDBTableView& view, int row, int column)
{
    const QRect cell = view.visualRect(view.model()->index(row, column));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
}

void TypeKeys(const QString& text)
{
    for (QChar c : text) {
        // Looked up again for each key, because the first key can open an editor that takes the
        // focus from the view.
        QWidget* target = QApplication::focusWidget();
        if (!target) {
            ADD_FAILURE() << "no widget has the keyboard focus";
            return;
        }
        QTest::keyClick(target, c.toLatin1());
    }
}

void OnNextModal(std::function<void(QWidget*)> act)
{
    auto* timer = new QTimer;
    timer->setInterval(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, act = std::move(act)] {
        QWidget* shown = QApplication::activePopupWidget();
        if (!shown) shown = QApplication::activeModalWidget();
        if (!shown || !shown->isVisible()) return;
        // The timer stops before act runs, since act may spin the event loop and would be entered
        // again. deleteLater keeps the running lambda and its captures alive until it returns.
        timer->stop();
        timer->deleteLater();
        act(shown);
    });
    timer->start();
}

std::vector<String> VisitedValues(const TcxGridDBTableView& view, int item)
{
    std::vector<String> values;
    const TcxGridDataController& dc = view.DataController();
    dc.ForEachRow(false, [&](int row) { values.push_back(VarToStr(dc.GetValue(dc.GetRowRecordIndex(row), item))); });
    return values;
}
