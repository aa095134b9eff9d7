#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include "editors/Fdepts.h"
#include "editors/Ftaxes.h"
#include "editors/Fusers.h"
#include "platform/ui/cxButton.h"
#include "platform/ui/cxCalcEdit.h"
#include "platform/ui/cxCheckBox.h"
#include "platform/ui/cxComboBox.h"
#include "platform/ui/cxLabel.h"
#include "platform/ui/cxListBox.h"
#include "platform/ui/cxListView.h"
#include "platform/ui/cxTextEdit.h"
#include "tests/editors/LayoutChecks.h"

namespace {

void Settle(QWidget& form)
{
    form.show();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// The dialog at twice the form font: it must grow instead of clipping a control.
void EnlargeFont(QWidget& form)
{
    QFont font = form.font();
    font.setPixelSize(22);
    form.setFont(font);
    Settle(form);
}

}  // namespace

TEST(DialogLayout, DepartmentsListBesideLabelledFieldsAboveTheButtonBar)
{
    TFmDepts form(nullptr);
    Settle(form);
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
    EXPECT_TRUE(LeftOf(*form.uiTax, *form.uiTaxValue));
}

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
    EXPECT_EQ(form.minimumSize(), form.maximumSize()) << "a fixed border";
    EXPECT_EQ(form.uiUserList->width(), 169);
    EXPECT_TRUE(LabelLeftOf(*form.uiNameLabel, *form.uiName));
    EXPECT_TRUE(LabelLeftOf(*form.uiBarcodeLabel, *form.uiBarcode));
    EXPECT_TRUE(LabelLeftOf(*form.uiPasswordLabel, *form.uiPassword));
    EXPECT_EQ(InWindow(*form.uiName).left(), InWindow(*form.uiPassword).left());
    EXPECT_TRUE(LeftOf(*form.uiPassword, *form.uiPwdBtn));
    EXPECT_TRUE(Below(*form.uiBarcode, *form.uiName));
    EXPECT_TRUE(Below(*form.uiAutoStart, *form.uiPassword));
    EXPECT_TRUE(Below(*form.uiActive, *form.uiAutoStart));
    EXPECT_EQ(InWindow(*form.uiActive).right(), InWindow(*form.uiAutoStart).right()) << "the boxes line up";
    EXPECT_TRUE(Below(*form.uiApply, *form.uiActive));
    EXPECT_TRUE(LeftOf(*form.uiLoad, *form.uiSave));
    EXPECT_TRUE(NothingClipped(form));
    EnlargeFont(form);
    EXPECT_TRUE(NothingClipped(form));
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
}
