/*
 * Shows each editor dialog without a register behind it and checks where its controls end up. Most
 * checks are relations between neighbours, such as a label above its field, with exact pixel sizes
 * only at the normal font. Most dialogs are then laid out again with a larger font, where the
 * relations and the absence of clipping still have to hold. The last two tests cover how the macro
 * dialog shares out extra height and the order in which Tab visits the controls.
 */
#include <QApplication>
#include <QFontMetrics>
#include <span>
#include <tuple>
#include <QTest>
#include <gtest/gtest.h>

#include "editors/Fdepts.h"
#include "editors/Flimits.h"
#include "editors/Fmacros.h"
#include "editors/Fnetconfig.h"
#include "editors/Fofdparams.h"
#include "editors/Ftext.h"
#include "editors/Ftaxes.h"
#include "editors/Fusers.h"
#include "platform/ui/cxButton.h"
#include "platform/ui/cxCalcEdit.h"
#include "platform/ui/cxCheckBox.h"
#include "platform/ui/cxComboBox.h"
#include "platform/ui/cxLabel.h"
#include "platform/ui/cxListBox.h"
#include "platform/ui/cxListView.h"
#include "platform/ui/cxMemo.h"
#include "platform/ui/cxSpinEdit.h"
#include "platform/ui/cxTextEdit.h"
#include "tests/editors/LayoutChecks.h"

namespace {

// Geometry is only final once the layouts have run, and Qt does that through posted events. The
// second pass handles events that the first one posted, such as a layout request from a nested
// widget.
void Settle(QWidget& form)
{
    form.show();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// The dialog at twice the form font: it must grow instead of clipping a control.
void EnlargeFont(QWidget& form)
{
    // Works on a copy of the form's font so that only the size changes; children that set no font
    // size of their own inherit it.
    QFont font = form.font();
    font.setPixelSize(22);
    form.setFont(font);
    // The new font only requests a new layout, so measuring without settling again would see the
    // old geometry.
    Settle(form);
}

}  // namespace

TEST(DialogLayout, DepartmentsListBesideLabelledFieldsAboveTheButtonBar)
{
    TFmDepts form(nullptr);
    Settle(form);
    // Exact sizes are checked before EnlargeFont, as the dialog is expected to outgrow them
    // afterwards.
    EXPECT_EQ(form.size(), QSize(414, 299));
    EXPECT_EQ(form.uiDeptList->width(), 192);
    EXPECT_TRUE(LeftOf(*form.uiDeptList, *form.uiName));
    EXPECT_TRUE(LabelAbove(*form.uiNameLabel, *form.uiName));
    EXPECT_TRUE(LabelAbove(*form.uiTaxLabel, *form.uiTax));
    EXPECT_TRUE(Below(*form.uiTaxLabel, *form.uiName));
    EXPECT_TRUE(LeftOf(*form.uiTax, *form.uiTaxValue));
    EXPECT_TRUE(Below(*form.uiApply, *form.uiTax));
    EXPECT_TRUE(Below(*form.uiLoad, *form.uiDeptList));
    EXPECT_TRUE(LeftOf(*form.uiLoad, *form.uiSave));
    EXPECT_TRUE(NothingClipped(form));
    EnlargeFont(form);
    EXPECT_TRUE(NothingClipped(form));
    // Checked again because the tax box and the rate beside it share one row and both need more
    // width at the larger font.
    EXPECT_TRUE(LeftOf(*form.uiTax, *form.uiTaxValue));
}

// Same arrangement as the departments dialog, with the inclusive check box as an extra row between
// the value and the apply button.
TEST(DialogLayout, TaxesListBesideLabelledFieldsAboveTheButtonBar)
{
    TFmTaxes form(nullptr);
    Settle(form);
    EXPECT_EQ(form.size(), QSize(414, 310));
    EXPECT_EQ(form.uiTaxList->width(), 192);
    EXPECT_TRUE(LeftOf(*form.uiTaxList, *form.uiName));
    EXPECT_TRUE(LabelAbove(*form.uiNameLabel, *form.uiName));
    EXPECT_TRUE(LabelAbove(*form.uiValueLabel, *form.uiValue));
    EXPECT_TRUE(Below(*form.uiValueLabel, *form.uiName));
    EXPECT_TRUE(Below(*form.uiInclusive, *form.uiValue));
    EXPECT_TRUE(Below(*form.uiApply, *form.uiInclusive));
    EXPECT_TRUE(LeftOf(*form.uiLoad, *form.uiSave));
    EXPECT_TRUE(Below(*form.uiLoad, *form.uiTaxList));
    EXPECT_TRUE(NothingClipped(form));
    EnlargeFont(form);
    EXPECT_TRUE(NothingClipped(form));
}

TEST(DialogLayout, CashiersLabelsBesideTheirFieldsAndTheChecksInOneColumn)
{
    TFmUsers form(nullptr);
    Settle(form);
    EXPECT_EQ(form.size(), QSize(447, 337));
    // Equal minimum and maximum sizes leave the user nothing to resize.
    EXPECT_EQ(form.minimumSize(), form.maximumSize()) << "a fixed border";
    EXPECT_EQ(form.uiUserList->width(), 169);
    EXPECT_TRUE(LabelLeftOf(*form.uiNameLabel, *form.uiName));
    EXPECT_TRUE(LabelLeftOf(*form.uiBarcodeLabel, *form.uiBarcode));
    EXPECT_TRUE(LabelLeftOf(*form.uiPasswordLabel, *form.uiPassword));
    // Edges are compared in window coordinates, since a widget's own position counts from its
    // parent and the fields need not share one.
    EXPECT_EQ(InWindow(*form.uiName).left(), InWindow(*form.uiPassword).left());
    EXPECT_TRUE(LeftOf(*form.uiPassword, *form.uiPwdBtn));
    EXPECT_TRUE(Below(*form.uiBarcode, *form.uiName));
    EXPECT_TRUE(Below(*form.uiAutoStart, *form.uiPassword));
    EXPECT_TRUE(Below(*form.uiActive, *form.uiAutoStart));
    EXPECT_EQ(InWindow(*form.uiActive).right(), InWindow(*form.uiAutoStart).right()) << "the boxes line up";
    EXPECT_TRUE(Below(*form.uiApply, *form.uiActive));
    EXPECT_TRUE(LeftOf(*form.uiLoad, *form.uiSave));
    EXPECT_TRUE(NothingClipped(form));
    // the check boxes' captions must not widen the label column at the password field's expense
    EXPECT_GE(form.uiPassword->width(), form.uiPwdBtn->width()) << "room to see a typed password";
    EnlargeFont(form);
    EXPECT_TRUE(NothingClipped(form));
    // The fixed size has to follow the font: the dialog may grow, but both limits must move
    // together so that it stays unresizable.
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
}

TEST(DialogLayout, LimitsLabelsBesideTheirFieldsTheSwitchesBelowAndCloseAtTheRight)
{
    TFmLimits form(nullptr);
    Settle(form);
    EXPECT_EQ(form.size(), QSize(310, 276));
    // Listed from top to bottom; the loop relies on this order when it compares each field with
    // the one before it.
    const std::pair<TcxLabel*, QWidget*> rows[] = {
        {form.uiMaxDeptLabel, form.uiMaxDept}, {form.uiDefDeptLabel, form.uiDefDept},
        {form.uiMaxPriceLabel, form.uiMaxPrice}, {form.uiMaxDepositLabel, form.uiMaxDeposit},
        {form.uiMaxQuantLabel, form.uiMaxQuant},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_TRUE(LabelLeftOf(*rows[i].first, *rows[i].second));
        // Row 0 sets the left edge for the whole column, so labels of different lengths must not
        // shift their fields.
        EXPECT_EQ(InWindow(*rows[i].second).left(), InWindow(*rows[0].second).left()) << i;
        if (i > 0) {
            EXPECT_TRUE(Below(*rows[i].second, *rows[i - 1].second)) << i;
        }
    }
    EXPECT_TRUE(Below(*form.uiAutoIncass, *form.uiMaxQuant));
    EXPECT_TRUE(Below(*form.uiEditPrice, *form.uiAutoIncass));
    EXPECT_EQ(InWindow(*form.uiAutoIncass).right(), InWindow(*form.uiEditPrice).right());
    EXPECT_LT(InWindow(*form.uiAutoIncass).right(), InWindow(*form.uiMaxQuant).left()) << "the boxes end before the fields";
    EXPECT_TRUE(LeftOf(*form.uiLoad, *form.uiSave));
    EXPECT_TRUE(LeftOf(*form.uiSave, *form.cxButton1));
    // QRect::right() is the last pixel inside the rectangle, so the window's own last column is
    // width - 1. With a margin of 8 and a width of 310, the button ends at 301.
    EXPECT_EQ(InWindow(*form.cxButton1).right(), form.width() - 1 - 8);
    EXPECT_TRUE(NothingClipped(form));
    EnlargeFont(form);
    EXPECT_TRUE(NothingClipped(form));
}

// The dialog has two columns: names above header lines on the left, addresses beside footer lines
// on the right, with the tax number field on top and the import and export buttons at the bottom.
TEST(DialogLayout, TextsGroupsOfLinesUnderTheirLabelsWithTheirClearButtons)
{
    TFmText form(nullptr);
    Settle(form);
    EXPECT_TRUE(LabelAbove(*form.uiOrgInnLabel, *form.uiOrgInn));
    const auto name = form.NameEdits();
    const auto addr = form.AddrEdits();
    const auto header = form.HeaderEdits();
    const auto footer = form.FooterEdits();
    // The lines are copied into vectors so that one loop can check all four groups, whatever the
    // number of lines in each.
    const struct { TcxLabel* label; std::vector<TcxTextEdit*> lines; TcxButton* clear; } groups[] = {
        {form.uiOrgNameLabel, {name.begin(), name.end()}, form.uiClearNameBtn},
        {form.uiOrgAddrLabel, {addr.begin(), addr.end()}, form.uiClearAddrBtn},
        {form.uiHeaderLabel, {header.begin(), header.end()}, form.uiClearHeaderBtn},
        {form.uiFooterLabel, {footer.begin(), footer.end()}, form.uiClearFooterBtn},
    };
    for (const auto& g : groups) {
        EXPECT_TRUE(LabelAbove(*g.label, *g.lines.front()));
        // Starts at 1 because the first line was already checked against the label.
        for (size_t k = 1; k < g.lines.size(); ++k) {
            EXPECT_TRUE(Below(*g.lines[k], *g.lines[k - 1])) << g.label->text().toStdString() << k;
            EXPECT_EQ(InWindow(*g.lines[k]).left(), InWindow(*g.lines[0]).left());
        }
        EXPECT_TRUE(Below(*g.clear, *g.lines.back()));
        // 22 characters of the line font fit
        const QFontMetrics metrics(g.lines.front()->font());
        // W is among the widest letters, so a line that holds 22 of them also has room for
        // ordinary text of that length.
        EXPECT_GE(g.lines.front()->width(), metrics.horizontalAdvance(QString(22, u'W')));
    }
    EXPECT_TRUE(Below(*form.uiOrgNameLabel, *form.uiOrgInn));
    EXPECT_TRUE(LeftOf(*form.uiOrgName1, *form.uiOrgAddr1));
    // Ties the upper and lower halves together: the header group starts only after the last
    // control of the name group.
    EXPECT_TRUE(Below(*form.uiHeaderLabel, *form.uiClearNameBtn));
    EXPECT_TRUE(LeftOf(*form.uiHeader1, *form.uiFooter1));
    EXPECT_TRUE(Below(*form.uiImportBtn, *form.uiClearHeaderBtn));
    EXPECT_TRUE(LeftOf(*form.uiImportBtn, *form.uiExportBtn));
    EXPECT_TRUE(NothingClipped(form));
    EnlargeFont(form);
    EXPECT_TRUE(NothingClipped(form));
}

TEST(DialogLayout, OperatorAndNetworkFieldsUnderTheirLabelsTopToBottom)
{
    using Row = std::pair<TcxLabel*, QWidget*>;
    using Dialog = std::tuple<TForm*, std::span<const Row>, TcxButton*>;
    // Both dialogs and their row arrays stay alive until the end of the test, because the tuples
    // in the loop hold only pointers and spans to them.
    TFmOFDParams ofd(nullptr);
    Settle(ofd);
    const std::pair<TcxLabel*, QWidget*> ofdRows[] = {
        {ofd.uiAddrLabel, ofd.uiAddr}, {ofd.uiPortLabel, ofd.uiPort}, {ofd.uiTimerQLabel, ofd.uiTimerQ},
        {ofd.uiTimerCLabel, ofd.uiTimerC}, {ofd.uiSiteLabel, ofd.uiSite}, {ofd.uiOFDInnLabel, ofd.uiOFDInn},
    };
    TFmNetConfig net(nullptr);
    Settle(net);
    const std::pair<TcxLabel*, QWidget*> netRows[] = {
        {net.uiAddrLabel, net.uiAddr}, {net.uiMaskLabel, net.uiMask}, {net.uiGateLabel, net.uiGate},
        {net.uiDNSLabel, net.uiDNS},
    };
    // Each tuple gives one dialog, its rows from top to bottom and its close button, so both
    // dialogs pass through the same checks.
    for (auto [form, rows, close] : {Dialog{&ofd, std::span<const Row>(ofdRows), ofd.uiClose},
                                     Dialog{&net, std::span<const Row>(netRows), net.uiClose}}) {
        EXPECT_EQ(form->minimumSize(), form->maximumSize()) << "a fixed border";
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_TRUE(LabelAbove(*rows[i].first, *rows[i].second));
            if (i > 0) {
                // Labels sit above their fields here, so the next label, not the next field, is
                // what has to clear the previous field.
                EXPECT_TRUE(Below(*rows[i].first, *rows[i - 1].second)) << i;
            }
        }
        EXPECT_TRUE(Below(*close, *rows.back().second));
        EXPECT_EQ(close->ModalResult(), mrOk);
        EXPECT_TRUE(NothingClipped(*form));
        EnlargeFont(*form);
        EXPECT_TRUE(NothingClipped(*form));
    }
}

TEST(DialogLayout, MacrosMemoAboveTheSendButtonAboveTheLog)
{
    TFmMacros form(nullptr);
    Settle(form);
    EXPECT_EQ(form.windowTitle(), "Макросы");
    EXPECT_TRUE(Below(*form.uiBtnSend, *form.uiCmdMemo));
    EXPECT_TRUE(Below(*form.uiLogMemo, *form.uiBtnSend));
    EXPECT_EQ(form.uiBtnSend->text(), "Send");
    EXPECT_TRUE(form.uiLogMemo->isReadOnly());
    // Read after the first Settle, so it is the laid-out height and a sound base for the
    // comparison below.
    const int memoHeight = form.uiCmdMemo->height();
    form.resize(form.width() + 100, form.height() + 100);
    Settle(form);
    // If the command memo gains all 100 pixels, none are left for the button and the log, which
    // together keep their height.
    EXPECT_EQ(form.uiCmdMemo->height(), memoHeight + 100) << "the macro takes what the window gains";
}

TEST(DialogLayout, TabWalksTheFieldsTopToBottomThenTheButtonsLeftToRight)
{
    // Returns the widgets that held the focus, starting with the first, so `steps` counts widgets
    // and not key presses: ten expected widgets take nine Tabs.
    auto walk = [](TForm& form, QWidget* first, int steps) {
        Settle(form);
        // Focus exists only in the active window, and dialogs from earlier walks are still open,
        // so each walk has to bring its own form forward before setting the focus.
        form.activateWindow();
        first->setFocus();
        QCoreApplication::processEvents();
        // Records what really has the focus instead of `first`, because a compound control may
        // pass it on to a child.
        std::vector<QWidget*> order{QApplication::focusWidget()};
        for (int i = 1; i < steps; ++i) {
            // The key goes to the current focus holder, as a real key press would, so each step
            // depends on where the last one landed.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            order.push_back(QApplication::focusWidget());
        }
        return order;
    };
    TFmLimits limits(nullptr);
    const std::vector<QWidget*> limitsOrder = {limits.uiMaxDept,    limits.uiDefDept,   limits.uiMaxPrice,
                                               limits.uiMaxDeposit, limits.uiMaxQuant,  limits.uiAutoIncass,
                                               limits.uiEditPrice,  limits.uiLoad,      limits.uiSave,
                                               limits.cxButton1};
    std::vector<QWidget*> got = walk(limits, limits.uiMaxDept, int(limitsOrder.size()));
    // a spin box gives the focus to its inner edit
    if (got[0] && got[0]->parentWidget() == limits.uiMaxDept) got[0] = limits.uiMaxDept;
    // Compares widget pointers, so both a skipped control and a swapped pair make the test fail.
    EXPECT_EQ(got, limitsOrder);

    TFmOFDParams ofd(nullptr);
    const std::vector<QWidget*> ofdOrder = {ofd.uiAddr, ofd.uiPort, ofd.uiTimerQ, ofd.uiTimerC, ofd.uiSite,
                                            ofd.uiOFDInn, ofd.uiLoad, ofd.uiSave, ofd.uiClose};
    EXPECT_EQ(walk(ofd, ofd.uiAddr, int(ofdOrder.size())), ofdOrder);

    TFmNetConfig net(nullptr);
    const std::vector<QWidget*> netOrder = {net.uiAddr, net.uiMask, net.uiGate, net.uiDNS, net.uiLoad, net.uiSave, net.uiClose};
    EXPECT_EQ(walk(net, net.uiAddr, int(netOrder.size())), netOrder);

    TFmText text(nullptr);
    // Covers only the start of the dialog: eight stops are enough to show that the clear button
    // follows its own five lines and comes before the first address line.
    const std::vector<QWidget*> textOrder = {text.uiOrgInn, text.uiOrgName1, text.uiOrgName2, text.uiOrgName3,
                                             text.uiOrgName4, text.uiOrgName5, text.uiClearNameBtn, text.uiOrgAddr1};
    EXPECT_EQ(walk(text, text.uiOrgInn, int(textOrder.size())), textOrder);
}
