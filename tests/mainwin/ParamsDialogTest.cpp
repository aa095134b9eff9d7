/*
 * Tests the settings dialog on its own, without a main window. Its fields are filled from
 * DeviceAddress and DevicePort on construction; a save with a valid port carries them back into
 * those globals and into the settings file, while the other ways out leave both alone. ShowModal()
 * blocks, so the clicks come from a ScopedModalHook that must be in place before the call. Picking
 * a device from the list goes no further than the address field.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTest>
#include <QTimer>

#include "ConfigFolder.h"
#include "device/Fparams.h"
#include "platform/ui/IPAddressEdit.h"

namespace {

using ParamsDialog = WithConfigFolder;

TEST_F(ParamsDialog, OpensWithTheValuesInMemoryAndItsControlsAsLaidOut)
{
    WriteConfig("[device]\naddress=10.0.0.1\nport=1111\n");
    DeviceAddress = "172.16.0.5";
    DevicePort = 9100;
    TFmParams d(nullptr);
    EXPECT_EQ(d.uiAddrEdit->Text(), "172.16.0.5");
    EXPECT_EQ(d.uiPortEdit->text(), "9100");
    EXPECT_EQ(d.windowTitle(), "Настройки");
    EXPECT_EQ(d.size(), QSize(366, 195));
    // Equal minimum and maximum sizes mean that the user cannot resize the dialog.
    EXPECT_EQ(d.minimumSize(), d.maximumSize());
    EXPECT_EQ(d.uiAddrEdit->width(), 150);
    QStringList labels;
    for (QLabel* l : {d.uiAddrLabel, d.uiPortLabel, d.uiListLabel}) labels << l->text();
    EXPECT_EQ(labels, (QStringList{"Адрес ККМ:", "Порт:", "Список:"}));
    // x + width - 1 is the last pixel column of the address field, so the port label has to start
    // to the right of it.
    EXPECT_GT(d.uiPortLabel->x(), d.uiAddrEdit->x() + d.uiAddrEdit->width() - 1);
    EXPECT_EQ(d.uiDeviceList->count(), 0);
    EXPECT_FALSE(d.uiDeviceList->isEditable());
    EXPECT_EQ(d.uiRefreshBtn->text(), "Обновить");
    EXPECT_TRUE(d.uiRefreshBtn->isEnabled());
    EXPECT_GT(d.uiRefreshBtn->y(), d.uiDeviceList->y());
    // isHidden() and not !isVisible(): the dialog itself is not shown yet, so isVisible() would be
    // false for every child.
    EXPECT_TRUE(d.uiProgressBar->isHidden());
    EXPECT_FALSE(d.Timer1->isActive());
    EXPECT_EQ(d.Timer1->interval(), 200);
    EXPECT_EQ(d.uiSaveBtn->text(), "Записать");
    EXPECT_EQ(d.uiSaveBtn->ModalResult(), mrOk);
    EXPECT_EQ(d.uiCloseBtn->text(), "Закрыть");
    EXPECT_EQ(d.uiCloseBtn->ModalResult(), mrClose);
}

TEST_F(ParamsDialog, PortFieldTakesDigitsOnly)
{
    TFmParams d(nullptr);
    d.uiPortEdit->clear();
    // Sent as key events, so the field's input filter takes part. The letter, the dash and the
    // space are dropped, leaving 8, 0, 8, 0.
    QTest::keyClicks(d.uiPortEdit, "8a0-8 0");
    EXPECT_EQ(d.uiPortEdit->text(), "8080");
}

TEST_F(ParamsDialog, SaveWithAValidPortTakesBothValuesOverAndWritesTheFile)
{
    // Both ends of the valid range and one ordinary port.
    const char* ports[] = {"1", "8080", "65535"};
    for (const char* port : ports) {
        ScopedMessageRecorder rec;
        TFmParams d(nullptr);
        d.uiAddrEdit->SetText("10.1.2.3");
        d.uiPortEdit->setText(port);
        int result = -1;
        {
            TForm::ScopedModalHook hook([](TForm& f) { static_cast<TFmParams&>(f).uiSaveBtn->click(); });
            result = d.ShowModal();
        }
        EXPECT_EQ(result, mrOk) << port;
        EXPECT_EQ(DeviceAddress, "10.1.2.3") << port;
        EXPECT_EQ(DevicePort, std::atoi(port)) << port;
        // StoredParams() overwrites the globals before it loads, so this proves what reached the
        // file and not just what is in memory.
        EXPECT_EQ(StoredParams(), (std::pair<String, int>{"10.1.2.3", std::atoi(port)})) << port;
        EXPECT_TRUE(rec.Texts().empty()) << port;
    }
}

TEST_F(ParamsDialog, SaveWithABadPortSaysSoStaysOpenAndTakesNothingOver)
{
    // Empty and non-numeric text, values just outside 1 to 65535, a number too big for 32 bits,
    // and trailing letters. Hexadecimal is refused here, though the settings file accepts it.
    const char* ports[] = {"", "abc", "0", "70000", "65536", "-1", "99999999999", "80a", "0x50"};
    for (const char* port : ports) {
        DeviceAddress = "192.168.0.115";
        DevicePort = 8080;
        ScopedMessageRecorder rec;
        TFmParams d(nullptr);
        d.uiAddrEdit->SetText("10.1.2.3");
        d.uiPortEdit->setText(port);
        bool openAfterSave = false;
        int resultAfterSave = -1;
        TForm::ScopedModalHook hook([&](TForm& f) {
            auto& dialog = static_cast<TFmParams&>(f);
            dialog.uiSaveBtn->click();
            // Result and visibility are taken between the two clicks; after ShowModal() returns
            // they would describe the closing and not the refused save.
            resultAfterSave = dialog.ModalResult();
            openAfterSave = dialog.isVisible();
            dialog.uiCloseBtn->click();
        });
        EXPECT_EQ(d.ShowModal(), mrClose) << port;
        EXPECT_EQ(resultAfterSave, mrNone) << port;
        EXPECT_TRUE(openAfterSave) << port;
        EXPECT_EQ(rec.Texts(), std::vector<std::string>{"Некорректный номер порта"}) << port;
        EXPECT_EQ(rec.sink().messages.at(0).kind, RecordedMessage::Plain) << port;
        EXPECT_EQ(DeviceAddress, "192.168.0.115") << port;
        EXPECT_EQ(DevicePort, 8080) << port;
        EXPECT_FALSE(ConfigExists()) << port;
    }
}

TEST_F(ParamsDialog, CloseButtonAndCloseBoxChangeNothing)
{
    struct Case { const char* name; std::function<void(TFmParams&)> close; int result; };
    // The close button has a result of its own, mrClose, while the close box and Escape both count
    // as mrCancel.
    const Case cases[] = {
        {"Закрыть", [](TFmParams& d) { d.uiCloseBtn->click(); }, mrClose},
        {"close box", [](TFmParams& d) { d.close(); }, mrCancel},
        {"Escape", [](TFmParams& d) { QTest::keyClick(&d, Qt::Key_Escape); }, mrCancel},
    };
    for (const auto& c : cases) {
        ScopedMessageRecorder rec;
        TFmParams d(nullptr);
        TForm::ScopedModalHook hook([&](TForm& f) {
            auto& dialog = static_cast<TFmParams&>(f);
            // Both fields are edited first, so that values taken over by mistake would show in the
            // globals.
            dialog.uiAddrEdit->SetText("10.1.2.3");
            dialog.uiPortEdit->setText("4000");
            c.close(dialog);
        });
        EXPECT_EQ(d.ShowModal(), c.result) << c.name;
        EXPECT_EQ(DeviceAddress, "192.168.0.115") << c.name;
        EXPECT_EQ(DevicePort, 8080) << c.name;
        EXPECT_FALSE(ConfigExists()) << c.name;
        EXPECT_TRUE(rec.Texts().empty()) << c.name;
    }
}

TEST_F(ParamsDialog, PickingAListItemChangesOnlyTheAddressField)
{
    TFmParams d(nullptr);
    TComboDeviceItems items(*d.uiDeviceList);
    items.AddObject("192.168.0.7 (5)", std::make_unique<DeviceInfo>(DeviceInfo{"5", "00:11:22:33:44:55", "192.168.0.7"}));
    items.AddObject("10.0.0.9 (6)", std::make_unique<DeviceInfo>(DeviceInfo{"6", "00:11:22:33:44:66", "10.0.0.9"}));
    // Added directly to the combo box, so this item carries no DeviceInfo.
    d.uiDeviceList->addItem("(no register)");
    d.uiPortEdit->setText("9000");
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));

    d.uiDeviceList->setFocus();
    // Qt selects the first item when it is added to an empty, non-editable combo box, so one Down
    // leads from index 0 to 1.
    QTest::keyClick(d.uiDeviceList, Qt::Key_Down);   // from the first item to the second, as a user picks it
    EXPECT_EQ(d.uiDeviceList->currentIndex(), 1);
    EXPECT_EQ(d.uiAddrEdit->Text(), "10.0.0.9");
    QTest::keyClick(d.uiDeviceList, Qt::Key_Down);   // an item without a register keeps the field
    EXPECT_EQ(d.uiAddrEdit->Text(), "10.0.0.9");
    QTest::keyClick(d.uiDeviceList, Qt::Key_Home);
    EXPECT_EQ(d.uiAddrEdit->Text(), "192.168.0.7");
    EXPECT_EQ(d.uiPortEdit->text(), "9000");
    EXPECT_EQ(DeviceAddress, "192.168.0.115");

    d.uiCloseBtn->click();
    EXPECT_EQ(DeviceAddress, "192.168.0.115");
    EXPECT_FALSE(ConfigExists());
}

TEST_F(ParamsDialog, SettingTheListFromCodeDoesNotTouchTheAddressField)
{
    TFmParams d(nullptr);
    TComboDeviceItems(*d.uiDeviceList).AddObject("10.0.0.9 (6)", std::make_unique<DeviceInfo>(DeviceInfo{"6", "", "10.0.0.9"}));
    // Qt emits activated() for a user's choice only, not for setCurrentIndex(), so the field keeps
    // the address it was opened with.
    d.uiDeviceList->setCurrentIndex(0);
    EXPECT_EQ(d.uiAddrEdit->Text(), "192.168.0.115");
}

}  // namespace
