/*
 * Drives a real TFmMain and checks its caption, menus, layout, status bar, closing and goods
 * queue. Building the window loads the settings file into DeviceAddress and DevicePort, so a test
 * prepares both before it constructs one. Triggering cmParams runs the settings dialog modally; a
 * ScopedModalHook installed beforehand plays the user, and the checks follow once trigger()
 * returns. Message recorders collect what would be shown, so that the texts can be compared.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QStatusBar>
#include <QTest>

#include "ConfigFolder.h"
#include "device/Fparams.h"
#include "main/Fmain.h"
#include "platform/db/MemTable.h"
#include "platform/grid/cxGridDBTableView.h"
#include "platform/grid/cxGridHeader.h"
#include "platform/kestrel/KestrelGoods.h"
#include "platform/rtl/Format.h"
#include "platform/ui/IPAddressEdit.h"

namespace {

using MainWindow = WithConfigFolder;

QString Caption(const char* text) { return QString::fromUtf8(text); }

// The menu bar as text: a top-level menu as "title: item, item", a separator as "-",
// a command on the bar itself as its caption.
QStringList MenuOutline(QMenuBar* bar)
{
    QStringList outline;
    for (QAction* top : bar->actions()) {
        if (!top->menu()) { outline << top->text(); continue; }
        QStringList items;
        for (QAction* a : top->menu()->actions()) items << (a->isSeparator() ? QStringLiteral("-") : a->text());
        outline << top->text() + ": " + items.join(", ");
    }
    return outline;
}

TEST_F(MainWindow, CaptionAtStartNamesTheAddressAndPortFromTheSettingsFile)
{
    struct Case { const char* config; const char* caption; };
    // Address and port are judged separately: with port=abc or port=70000 the address from the
    // file still counts, while the port stays at 8080.
    const Case cases[] = {
        {nullptr, "Kestrel Utility v2 [ 192.168.0.115 : 8080 ]"},
        {"[device]\naddress=10.0.0.7\nport=9100\n", "Kestrel Utility v2 [ 10.0.0.7 : 9100 ]"},
        {"[device]\naddress=10.0.0.8\nport=abc\n", "Kestrel Utility v2 [ 10.0.0.8 : 8080 ]"},
        {"[device]\naddress=10.0.0.9\nport=70000\n", "Kestrel Utility v2 [ 10.0.0.9 : 8080 ]"},
    };
    for (auto c : cases) {
        // The previous window loaded its file into these globals. Without the reset, 9100 from the
        // second case would still stand in the third, where 8080 is expected.
        DeviceAddress = "192.168.0.115";
        DevicePort = 8080;
        QFile::remove(ConfigPath());
        if (c.config) WriteConfig(c.config);
        TFmMain w;
        EXPECT_EQ(w.windowTitle(), Caption(c.caption)) << (c.config ? c.config : "no file");
    }
}

TEST_F(MainWindow, StartCreatesNoSettingsFile)
{
    // The window is still open at the check, so this covers construction alone and not closing.
    TFmMain w;
    EXPECT_FALSE(ConfigExists());
}

TEST_F(MainWindow, FileCaptionStandsUntilTheSettingsDialogClosesWithOk)
{
    ScopedMessageRecorder rec;
    TFmMain w;
    w.FFileName = "/home/kassa/goods/shop.csv";
    w.ShowFileCaption();
    const QString fileCaption = Caption("Kestrel Utility v2 [/home/kassa/goods/shop.csv]");
    EXPECT_EQ(w.windowTitle(), fileCaption);

    struct Case { const char* name; std::function<void(TFmParams&)> act; const char* caption; };
    // The accepting case must stay last: it replaces the file caption that the three cases before
    // it expect to find unchanged.
    const Case cases[] = {
        {"Закрыть", [](TFmParams& d) { d.uiAddrEdit->SetText("10.9.9.9"); d.uiCloseBtn->click(); }, nullptr},
        {"close box", [](TFmParams& d) { d.uiPortEdit->setText("1234"); d.close(); }, nullptr},
        {"bad port, then Закрыть", [](TFmParams& d) { d.uiPortEdit->setText("0"); d.uiSaveBtn->click(); d.uiCloseBtn->click(); }, nullptr},
        {"Записать", [](TFmParams& d) { d.uiAddrEdit->SetText("10.1.2.3"); d.uiPortEdit->setText("4000"); d.uiSaveBtn->click(); },
         "Kestrel Utility v2 [ 10.1.2.3 : 4000 ]"},
    };
    for (const auto& c : cases) {
        TForm::ScopedModalHook hook([&](TForm& f) {
            // A failed ASSERT_NE returns from this lambda only; the loop goes on with its own
            // checks.
            auto* dialog = dynamic_cast<TFmParams*>(&f);
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ(dialog->parentWidget(), &w);
            c.act(*dialog);
        });
        w.cmParams->trigger();
        EXPECT_EQ(w.windowTitle(), c.caption ? Caption(c.caption) : fileCaption) << c.name;
        // The dialog has the window as its parent, so one that was merely hidden would still be
        // found among the children here.
        EXPECT_TRUE(w.findChildren<TFmParams*>().isEmpty()) << c.name << ": the dialog is destroyed";
    }
    // One message for all four runs: only port 0 is refused, and closing with edited fields
    // reports nothing.
    EXPECT_EQ(rec.Texts(), std::vector<std::string>{"Некорректный номер порта"});
}

TEST_F(MainWindow, MenusHoldEveryCommandInOrder)
{
    TFmMain w;
    EXPECT_EQ(MenuOutline(w.uiMainMenu), (QStringList{
        "Файл: Открыть, Сохранить, Сохранить как..., -, Выход",
        "ККМ: Загрузить из ККМ, Выгрузить в ККМ",
        "Дополнительно: Кассиры, Отделы, Налоги, Тексты, Ограничения, Локальная сеть, ОФД",
        "Настройки",
        "Журналы: Смены",
    }));
}

TEST_F(MainWindow, ExitAndSettingsAreAvailable)
{
    TFmMain w;
    EXPECT_TRUE(w.cmExit->isEnabled());
    EXPECT_TRUE(w.cmParams->isEnabled());
    EXPECT_TRUE(w.cmParams->isVisible());
}

TEST_F(MainWindow, LocalNetworkItemIsNeverShown)
{
    ScopedMessageRecorder rec;
    TFmMain w;
    w.show();
    // Saves the unchanged, valid values, so the item is checked after an accepted settings dialog
    // and not just at start.
    TForm::ScopedModalHook hook([](TForm& f) { static_cast<TFmParams&>(f).uiSaveBtn->click(); });
    w.cmParams->trigger();
    EXPECT_FALSE(w.cmNetwork->isVisible());
    // The laid-out menu gives the item no room between its neighbours.
    EXPECT_TRUE(w.miExtra->actionGeometry(w.cmNetwork).isEmpty());
    // QRect::bottom() is the last row inside the rectangle, hence the + 1: an item at y 50 with
    // height 20 has its bottom at 69, and its direct neighbour starts at 70.
    EXPECT_EQ(w.miExtra->actionGeometry(w.cmLimits).bottom() + 1, w.miExtra->actionGeometry(w.cmOFD).top());
}

TEST_F(MainWindow, LayoutHasTheInfoPanelOverTheGridAreaAndAnEmptyStatusBar)
{
    TFmMain w;
    w.show();
    // Geometry is read only once the window is on screen, when the layouts have given the widgets
    // their sizes.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    EXPECT_EQ(w.centralWidget()->width(), 617);
    // Central area and status bar share 434 pixels. Only the sum is fixed, because the height of
    // the status bar may vary with style and font.
    EXPECT_EQ(w.centralWidget()->height() + w.uiStatusBar->height(), 434);
    EXPECT_EQ(w.uiInfoPanel->height(), 41);
    EXPECT_EQ(w.uiInfoPanel->y(), 0);
    EXPECT_TRUE(w.uiInfoPanel->text().isEmpty());
    EXPECT_EQ(w.uiGridHost->y(), 41);
    EXPECT_EQ(w.uiGridHost->height(), w.centralWidget()->height() - 41);
    EXPECT_EQ(w.uiStatusPanel->width(), 100);
}

TEST_F(MainWindow, ColumnCaptionsFitTheirHeadersAtTheStartSize)
{
    TFmMain w;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // Room for the caption, the sort arrow and the filter button, as the header itself measures it;
    // also once the rows need the vertical scroll bar, which takes its width from the columns.
    TcxGridHeader* header = w.uiView->Header();
    // Run twice, with and without the scroll bar, so the label tells which state a failure belongs
    // to.
    auto expectFit = [&](const char* when) {
        for (TcxGridDBColumn* c : {w.uiViewINTCODE, w.uiViewNAME, w.uiViewBARCODE, w.uiViewDEPT, w.uiViewPRICE})
            EXPECT_GE(header->sectionSize(c->Index()), header->sectionSizeHint(c->Index())) << c->FieldName() << ", " << when;
    };
    expectFit("empty grid");
    // The grid area is less than 393 pixels high (434 minus the 41 of the info panel), so a
    // hundred rows would have to be under 4 pixels each to fit without scrolling.
    for (int i = 1; i <= 100; ++i)
        w.dsMemTable->AppendRecord({Format("%d", {i}), "Хлеб", "4006381333931", 16, Currency(999999)});
    // Lets queued events run first, so that layout work posted by the new rows is done before the
    // widths are measured.
    QCoreApplication::processEvents();
    ASSERT_TRUE(w.uiView->verticalScrollBar()->isVisible());
    expectFit("with the scroll bar");
}

TEST_F(MainWindow, StatusBarStaysEmpty)
{
    ScopedMessageRecorder rec;
    TFmMain w;
    w.show();
    // Text could appear in two places, as the bar's temporary message or in the panel's label, so
    // both are checked.
    auto expectEmpty = [&](const char* when) {
        EXPECT_TRUE(w.uiStatusBar->currentMessage().isEmpty()) << when;
        EXPECT_TRUE(w.uiStatusPanel->text().isEmpty()) << when;
    };
    expectEmpty("at start");
    {
        // One run covers both outcomes: the empty port is refused and leaves the dialog open, then
        // 8081 is accepted and closes it.
        TForm::ScopedModalHook hook([](TForm& f) {
            auto& d = static_cast<TFmParams&>(f);
            d.uiPortEdit->clear();
            d.uiSaveBtn->click();
            d.uiPortEdit->setText("8081");
            d.uiSaveBtn->click();
        });
        w.cmParams->trigger();
    }
    expectEmpty("after the settings dialog");
    w.FFileName = "/tmp/a.csv";
    w.ShowFileCaption();
    expectEmpty("after a file caption");
}

TEST_F(MainWindow, ExitAndTheCloseBoxCloseWithoutAsking)
{
    ScopedMessageRecorder rec;
    for (bool closeBox : {false, true}) {
        TFmMain w;
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
        // close() returns true only if the window accepted the close event, so a refusal would
        // show here as well as in the visibility check.
        if (closeBox) EXPECT_TRUE(w.close());
        else w.cmExit->trigger();
        EXPECT_FALSE(w.isVisible()) << closeBox;
    }
    EXPECT_TRUE(rec.Texts().empty());
}

TEST_F(MainWindow, GoodsQueueIsOpenForTheWindowsLifetime)
{
    // Kept outside the block because the handle is needed after the window, and with it
    // FGoodsQueue, is gone.
    qv_buf_handle queue = 0;
    {
        TFmMain w;
        queue = w.FGoodsQueue;
        ASSERT_NE(queue, 0);
        EXPECT_EQ(_qv_buf_getused(queue), 0u);
        // Together with the zero bytes in use this pins the capacity: the whole
        // KestrelGoodsQueueBytes is free at start.
        EXPECT_EQ(_qv_buf_getfree(queue), unsigned(KestrelGoodsQueueBytes));
    }
    const char byte = 1;
    EXPECT_EQ(_qv_buf_add(queue, &byte, 1), -1);   // closed with the window
}

TEST_F(MainWindow, FailedSettingsWriteIsShownAndTheWindowGoesOn)
{
    ScopedMessageRecorder rec;
    TFmMain w;
    w.show();
    const QString folder = dir_.filePath("missing");
    // Switched after the window is built, so its own load used the valid folder. Nothing creates
    // "missing", which makes the save fail.
    SetConfigFolder(folder.toStdString());
    TForm::ScopedModalHook hook([](TForm& f) { static_cast<TFmParams&>(f).uiSaveBtn->click(); });
    w.cmParams->trigger();
    // ASSERT and not EXPECT, because the lines below index the first message.
    ASSERT_EQ(rec.sink().messages.size(), 1u);
    EXPECT_EQ(rec.sink().messages[0].kind, RecordedMessage::Exception);
    // rfind with start position 0 can match only at the very beginning, so 0 means that the text
    // starts with this prefix.
    EXPECT_EQ(rec.sink().messages[0].text.rfind("Unable to write to ", 0), 0u) << rec.sink().messages[0].text;
    EXPECT_NE(rec.sink().messages[0].text.find(folder.toStdString()), std::string::npos);
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.cmParams->isEnabled());
}

}  // namespace
