#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>

#include "platform/ui/IPAddressEdit.h"

namespace {

TEST(TIPAddressEdit, TakesDottedAddressesOfFourOctetsAndRefusesEverythingElse)
{
    struct Case { const char* text; const char* shown; };   // shown: null when refused
    const Case cases[] = {
        {"192.168.0.115", "192.168.0.115"},
        {"0.0.0.0", "0.0.0.0"},
        {"255.255.255.255", "255.255.255.255"},
        {"010.001.000.009", "10.1.0.9"},
        {"256.1.1.1", nullptr},
        {"1.2.3.999", nullptr},
        {"1.2.3", nullptr},
        {"1.2.3.4.5", nullptr},
        {"1..2.3", nullptr},
        {"1.2.3.", nullptr},
        {".1.2.3", nullptr},
        {"1234.1.1.1", nullptr},
        {"a.b.c.d", nullptr},
        {"", nullptr},
        {" 1.2.3.4", nullptr},
        {"1.2.3.4 ", nullptr},
        {"1.2.3.-4", nullptr},
        {"localhost", nullptr},
        {"١.٢.٣.٤", nullptr},   // digits of another script
    };
    for (auto c : cases) {
        TIPAddressEdit edit;
        ASSERT_TRUE(edit.SetText("10.20.30.40"));
        EXPECT_EQ(edit.SetText(QString::fromUtf8(c.text)), c.shown != nullptr) << c.text;
        EXPECT_EQ(edit.Text(), QString::fromUtf8(c.shown ? c.shown : "10.20.30.40")) << c.text;
    }
}

TEST(TIPAddressEdit, EmptyOctetsCountAsZero)
{
    TIPAddressEdit edit;
    EXPECT_EQ(edit.Text(), "0.0.0.0");
    edit.SetText("1.2.3.4");
    edit.Octet(2)->clear();
    EXPECT_EQ(edit.Text(), "1.2.0.4");
}

class TypingIntoTheEdit : public testing::Test {
protected:
    void SetUp() override
    {
        edit.show();
        edit.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&edit));
        edit.setFocus();
    }
    // Types into whichever octet has the focus, as a user does.
    void Type(const QString& keys)
    {
        for (QChar c : keys) QTest::keyClick(edit.focusWidget(), c.toLatin1());
    }
    void Press(Qt::Key key) { QTest::keyClick(edit.focusWidget(), key); }
    int FocusedOctet() const
    {
        for (int i = 0; i < 4; ++i)
            if (edit.Octet(i)->hasFocus()) return i;
        return -1;
    }
    TIPAddressEdit edit;
};

TEST_F(TypingIntoTheEdit, DotMovesToTheNextOctetAndThreeDigitsCompleteOne)
{
    struct Case { const char* keys; const char* text; };
    const Case cases[] = {
        {"192.168.0.115", "192.168.0.115"},
        {"10.0.0.1", "10.0.0.1"},
        {"192168001002", "192.168.1.2"},     // no dots: each third digit moves on
        {"192.168.1.2.3.4", "192.168.1.234"},   // no fifth octet: further dots are ignored
        {"1..2", "1.2.0.0"},                 // a dot in an empty octet does not skip it
        {"300.1.1.1", "30.1.1.1"},           // a digit that would pass 255 is refused
        {"1a2b.3", "12.3.0.0"},              // only digits go in
    };
    for (auto c : cases) {
        for (int i = 0; i < 4; ++i) edit.Octet(i)->clear();
        edit.Octet(0)->setFocus();
        Type(QString::fromLatin1(c.keys));
        EXPECT_EQ(edit.Text(), QString::fromLatin1(c.text)) << c.keys;
    }
}

TEST_F(TypingIntoTheEdit, BackspaceAndArrowsCrossOctetBorders)
{
    Type("10.20");
    ASSERT_EQ(FocusedOctet(), 1);
    Press(Qt::Key_Backspace);
    Press(Qt::Key_Backspace);
    Press(Qt::Key_Backspace);   // at the start of the empty second octet: back into the first
    EXPECT_EQ(FocusedOctet(), 0);
    Type("5");   // the third digit moves on
    EXPECT_EQ(edit.Text(), "105.0.0.0");
    EXPECT_EQ(FocusedOctet(), 1);
    Press(Qt::Key_Left);
    EXPECT_EQ(FocusedOctet(), 0);
    Press(Qt::Key_Left);   // inside an octet the arrows move the cursor only
    EXPECT_EQ(FocusedOctet(), 0);
    Press(Qt::Key_Right);
    Press(Qt::Key_Right);
    EXPECT_EQ(FocusedOctet(), 1);
}

TEST_F(TypingIntoTheEdit, PastingAWholeAddressFillsAllOctetsAndOtherTextIsRefused)
{
    QApplication::clipboard()->setText("172.16.5.4");
    QTest::keyClick(edit.focusWidget(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit.Text(), "172.16.5.4");

    QApplication::clipboard()->setText("not an address");
    edit.Octet(1)->setFocus();
    edit.Octet(1)->selectAll();
    QTest::keyClick(edit.focusWidget(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit.Text(), "172.16.5.4");
}

}  // namespace
