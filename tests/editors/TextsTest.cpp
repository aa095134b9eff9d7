/*
 * Tests the dialog for the organisation data and the receipt header and footer, whose multi-line
 * texts are spread over single-line edits. Loading splits a text at its line breaks with
 * SplitLines, and exporting joins the edits with JoinLines and writes organisation, header and
 * footer over one connection. The two helpers are not exact inverses: splitting keeps a line as it
 * stands but drops the surplus lines, and joining strips trailing blanks. The first two tests
 * check them without a form; the rest go through the fixture's dialog and simulated register.
 */
#include <QFontInfo>

#include "editors/Ftext.h"
#include "platform/ui/cxButton.h"
#include "platform/ui/cxDeviceText.h"
#include "platform/ui/cxTextEdit.h"
#include "tests/editors/EditorsFixture.h"

namespace {

KestrelSimTables TextTables()
{
    KestrelSimTables t = KestrelSimTables::Factory();
    t.org = {"7701234567", Cp("ООО Ромашка\nМагазин"), Cp("Москва")};
    t.header = "H1\nH2\nH3\nH4\nH5\nH6\nH7\nH8";   // eight lines: the dialog holds six
    t.footer = Cp("Спасибо за покупку");           // no line break: line 1 only
    return t;
}

class TextsTest : public LoadedDialogTest<TFmText, &TFmText::LoadTexts> {
protected:
    TextsTest() : LoadedDialogTest(TextTables()) {}

    // N is deduced from the array, so one helper serves the five edits of name and address and the
    // six of header and footer.
    template <size_t N>
    static QStringList Texts(const std::array<TcxTextEdit*, N>& edits)
    {
        QStringList lines;
        for (TcxTextEdit* e : edits) lines << e->Text();
        return lines;
    }
};

}  // namespace

TEST(TextLines, JoinKeepsLinesUpToTheLastNonBlankOneWithoutTheirTrailingBlanks)
{
    struct Case { std::vector<std::string> lines; std::string joined; };
    // Trailing blanks go from each line, and blank lines at the end go altogether, but a blank
    // line between others stays as an empty one to keep the layout. Control characters count as
    // blanks here: "a\r" becomes "a" and "b\x01" becomes "b". Leading blanks stay, since they
    // position the text.
    const Case cases[] = {
        {{"one", "", "three", "", ""}, "one\n\nthree"},
        {{"  lead and trail  ", "", "", "", ""}, "  lead and trail"},
        {{"", " ", "\t", "\r", "  "}, ""},
        {{"a\r", "b\x01", "", " ", "c"}, "a\nb\n\n\nc"},
        {{"", "", "", "", "last"}, "\n\n\n\nlast"},
        {{"\xC0\xE1\xE2 ", "", "", "", ""}, "\xC0\xE1\xE2"},   // cp1251 letters are no blanks
    };
    for (const Case& c : cases) EXPECT_EQ(TFmText::JoinLines(c.lines), c.joined) << c.joined;
}

TEST(TextLines, SplitTakesLinesAsTheyStandAndDropsWhatFollowsTheLast)
{
    struct Case { const char* text; int count; QStringList lines; };
    // The result has exactly count lines: a short text is padded with empty ones, and of eight
    // lines the last two are dropped, not joined to the sixth. A carriage return stays on its
    // line; it is JoinLines that removes it on the way back.
    const Case cases[] = {
        {"no break", 6, {"no break", "", "", "", "", ""}},
        {"1\n2\n3\n4\n5\n6\n7\n8", 6, {"1", "2", "3", "4", "5", "6"}},
        {"a\r\nb\r\n", 5, {"a\r", "b\r", "", "", ""}},
        {"  x  \n\n y", 5, {"  x  ", "", " y", "", ""}},
        {"", 5, {"", "", "", "", ""}},
    };
    for (const Case& c : cases) EXPECT_EQ(TFmText::SplitLines(QString::fromUtf8(c.text), c.count), c.lines) << c.text;
}

TEST_F(TextsTest, ShowsEachTextLineByLineInItsGroup)
{
    EXPECT_EQ(form.windowTitle(), "Тексты");
    EXPECT_EQ(form.uiOrgInn->Text(), "7701234567");
    EXPECT_EQ(Texts(form.NameEdits()), QStringList({"ООО Ромашка", "Магазин", "", "", ""}));
    EXPECT_EQ(Texts(form.AddrEdits()), QStringList({"Москва", "", "", "", ""}));
    EXPECT_EQ(Texts(form.HeaderEdits()), QStringList({"H1", "H2", "H3", "H4", "H5", "H6"}));
    EXPECT_EQ(Texts(form.FooterEdits()), QStringList({"Спасибо за покупку", "", "", "", "", ""}));
    EXPECT_EQ(form.uiOrgInn->MaxLength(), 12);
    for (TcxTextEdit* e : form.HeaderEdits()) EXPECT_EQ(e->MaxLength(), 22);
    // the lines are set in a fixed-pitch font, so 22 characters line up as on the receipt
    EXPECT_TRUE(QFontInfo(form.uiOrgName1->font()).fixedPitch());
    EXPECT_FALSE(QFontInfo(form.uiOrgInn->font()).fixedPitch());
}

TEST_F(TextsTest, LinesTheRegisterSentAreShownAsTheyStand)
{
    // a carriage return before each line break stays at the end of its line, and a line longer than
    // can be typed is shown whole
    sim.Update([](KestrelSimTables& t) {
        t.header = "H1\r\nH2\r\n";
        t.org.inn = "12345678901234";
    });
    form.LoadTexts();
    EXPECT_EQ(Texts(form.HeaderEdits()), QStringList({"H1\r", "H2\r", "", "", "", ""}));
    // Fourteen characters are shown although the edit takes twelve from the keyboard. The limit
    // must not cut what the program sets, or the export below would shorten the stored INN.
    EXPECT_EQ(form.uiOrgInn->Text(), "12345678901234");
    messages.Clear();
    form.uiExportBtn->click();
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Выгрузка завершена"});
    EXPECT_EQ(sim.Tables().header, "H1\nH2") << "written back without the trailing carriage returns";
    EXPECT_EQ(sim.Tables().org.inn, "12345678901234");
}

TEST_F(TextsTest, WritesTheJoinedTextsOrganisationFirstThenHeaderThenFooter)
{
    // The INN is trimmed on both sides when written, whereas the name lines keep their leading
    // blanks.
    TypeInto(*form.uiOrgInn, " 1234567890 ");
    form.uiClearNameBtn->click();
    TypeInto(*form.uiOrgName1, "  First  ");
    TypeInto(*form.uiOrgName3, "Third");
    form.uiClearAddrBtn->click();
    // A line of blanks alone counts as empty, so the address is written as an empty text.
    TypeInto(*form.uiOrgAddr2, "   ");
    form.uiClearFooterBtn->click();
    messages.Clear();
    // Drops the Hello of the initial load from the count, so the single one expected below belongs
    // to the export.
    sim.ResetCalls();
    form.uiExportBtn->click();
    EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Выгрузка завершена"});
    const KestrelSimTables t = sim.Tables();
    EXPECT_EQ(t.org.inn, "1234567890");
    EXPECT_EQ(t.org.name, "  First\n\nThird");
    EXPECT_EQ(t.org.address, "");
    EXPECT_EQ(t.header, "H1\nH2\nH3\nH4\nH5\nH6") << "the lines beyond six are lost";
    EXPECT_EQ(t.footer, "");
    EXPECT_EQ(form.uiOrgInn->Text(), " 1234567890 ") << "the edit keeps its blanks";
    EXPECT_EQ(sim.Calls(Kind::Hello), 1) << "one connection";
}

TEST_F(TextsTest, TextsThatDoNotFitTheirBuffersAreRefusedBeforeConnecting)
{
    // A pointer to member lets the table name a control before it is applied to the form of the
    // running test.
    struct Case { TcxTextEdit* TFmText::*edit; int length; const char* message; };
    const Case cases[] = {
        {&TFmText::uiHeader1, 256, "Заголовок чека длиннее 255 байт"},
        {&TFmText::uiFooter6, 251, "Подвал чека длиннее 255 байт"},   // with the five empty lines before it: 256
        {&TFmText::uiOrgName1, 2048, "Наименование предприятия длиннее 2047 байт"},
        {&TFmText::uiOrgAddr5, 2044, "Адрес предприятия длиннее 2047 байт"},
        {&TFmText::uiOrgInn, 2048, "ИНН предприятия длиннее 2047 байт"},
    };
    const KestrelSimTables before = sim.Tables();
    for (const Case& c : cases) {
        form.LoadTexts();
        // The register may still hold the long text of the case before, so the groups are emptied
        // after loading; then the edit under test alone decides the length.
        for (TcxButton* clear : {form.uiClearNameBtn, form.uiClearAddrBtn, form.uiClearHeaderBtn, form.uiClearFooterBtn})
            clear->click();
        // such lines only arrive from the register; the program may set them, the user cannot type them
        (form.*c.edit)->SetText(QString(c.length, u'Ж'));
        messages.Clear();
        sim.ResetCalls();
        form.uiExportBtn->click();
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{c.message}) << c.message;
        // The lengths are checked before anything is sent, so a text that is too long cannot leave
        // the register half written.
        EXPECT_EQ(sim.Calls(Kind::Hello), 0) << c.message;
        // one byte less fits and is written whole
        (form.*c.edit)->SetText(QString(c.length - 1, u'Ж'));
        messages.Clear();
        form.uiExportBtn->click();
        EXPECT_EQ(messages.Texts(), std::vector<std::string>{"Выгрузка завершена"}) << c.message;
    }
    // The INN case runs last, so its accepted text is what remains: 2047 times the single cp1251
    // byte of the letter typed, which is also why characters and bytes can be counted alike here.
    EXPECT_EQ(sim.Tables().org.inn, std::string(2047, '\xC6'));
    EXPECT_EQ(before.org.inn, "7701234567");
}

TEST_F(TextsTest, ClearButtonsEmptyTheirOwnGroupOnly)
{
    sim.ResetCalls();
    form.uiClearHeaderBtn->click();
    EXPECT_EQ(Texts(form.HeaderEdits()), QStringList({"", "", "", "", "", ""}));
    EXPECT_EQ(form.uiOrgName1->Text(), "ООО Ромашка");
    EXPECT_EQ(form.uiFooter1->Text(), "Спасибо за покупку");
    // Clearing works on the edits alone; the register keeps its header until the export.
    EXPECT_EQ(sim.Calls(Kind::Hello), 0);
}

TEST_F(TextsTest, FailuresStopTheSequenceWithTheirMessageAndCloseOnce)
{
    struct Case {
        const char* what; bool refuse; Kind fault; bool save; std::string message; int openAtMessage;
        int headerWrites, footerWrites;
    };
    // Failed reads and the failed footer write are reported after closing, the other failures with
    // the session still open. The write counts include the failing command itself, so a failed
    // header write gives 1 and 0.
    const Case cases[] = {
        {"connection on load", true, Kind::Hello, false, "Ошибка подключения 1", 1, 0, 0},
        {"organisation read", false, Kind::ReadOrgInfo, false, "Ошибка загрузки данных 1004", 0, 0, 0},
        {"header read", false, Kind::ReadHeader, false, "Ошибка загрузки данных 1004", 0, 0, 0},
        {"footer read", false, Kind::ReadFooter, false, "Ошибка загрузки данных 1004", 0, 0, 0},
        // this command reports a failed connection with the write message
        {"connection on save", true, Kind::Hello, true, "Ошибка выгрузки данных 1", 1, 0, 0},
        {"organisation write", false, Kind::WriteOrgInfo, true, "Ошибка выгрузки данных 1004", 1, 0, 0},
        {"header write", false, Kind::WriteHeader, true, "Ошибка выгрузки данных 1004", 1, 1, 0},
        {"footer write", false, Kind::WriteFooter, true, "Ошибка выгрузки данных 1004", 0, 1, 1},
    };
    // Typed but not exported, so a failed load that refilled the edits part of the way would be
    // noticed.
    TypeInto(*form.uiHeader1, "New header");
    for (const Case& c : cases) {
        messages.Clear();
        // Puts the header back, so that a changed header found after a case was written by that
        // case.
        sim.Update([](KestrelSimTables& t) { t.header = "H1\nH2\nH3\nH4\nH5\nH6\nH7\nH8"; });
        Failing(c.refuse, c.fault, 1, [&] { (c.save ? form.uiExportBtn : form.uiImportBtn)->click(); });
        ExpectOneFailure(c.message, c.openAtMessage, c.what);
        EXPECT_EQ(sim.Calls(Kind::WriteHeader), c.headerWrites) << c.what;
        EXPECT_EQ(sim.Calls(Kind::WriteFooter), c.footerWrites) << c.what;
        // The reads run in the order organisation, header, footer, and the first failure ends
        // them, so the footer is not asked for.
        if (c.fault == Kind::ReadOrgInfo || c.fault == Kind::ReadHeader) {
            EXPECT_EQ(sim.Calls(Kind::ReadFooter), 0) << c.what;
        }
        if (c.fault == Kind::WriteFooter) {
            EXPECT_EQ(sim.Tables().header, "New header\nH2\nH3\nH4\nH5\nH6") << "what was written before stays";
        }
        EXPECT_EQ(form.uiHeader1->Text(), "New header") << c.what;
    }
}
