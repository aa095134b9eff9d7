/*
 * Checks TStringList as a text container: splitting and joining by line breaks or delimiters,
 * sorted and case-blind lookup, objects attached to lines, name=value lines, and files in two
 * encodings. Parsing tests feed a text in and compare the resulting items as one vector; writing
 * tests compare the exact bytes produced. Several tests then send the output back through the
 * reader to show that nothing is lost on the way.
 */
#include <gtest/gtest.h>

#include "platform/rtl/Classes.h"
#include "tests/rtl/TempFolder.h"

namespace {

// Copies the lines into a vector so that one EXPECT_EQ compares count, order and content together.
std::vector<String> Items(const TStringList& l)
{
    return std::vector<String>(l.begin(), l.end());
}

}  // namespace

TEST(StringListText, SplitsOnEveryLineBreakAndJoinsWithCrLf)
{
    struct Case { const char* text; std::vector<String> items; };
    // A break ends a line and does not start a new one, so "a\n" is one item and "a\n\n" is two.
    // CR LF counts as one break, but LF CR counts as two.
    const Case cases[] = {
        {"a\r\nb\nc\rd", {"a", "b", "c", "d"}}, {"a\r\n\r\nb", {"a", "", "b"}}, {"a\n", {"a"}}, {"a\n\n", {"a", ""}},
        {"", {}}, {"\r\n", {""}}, {"\n\r", {"", ""}}, {"no break", {"no break"}},
    };
    for (const auto& c : cases) {
        TStringList l;
        l.SetText(c.text);
        EXPECT_EQ(Items(l), c.items) << c.text;
    }
    TStringList l;
    l.Add("a");
    l.Add("");
    l.Add("b");
    // The last line gets its CR LF as well, which is why reading such a text back adds no empty
    // item.
    EXPECT_EQ(l.Text(), "a\r\n\r\nb\r\n");
}

TEST(StringListDelimited, BlankDelimiterNotStrictSplitsAtAnyControlOrBlankRun)
{
    struct Case { const char* text; std::vector<String> items; };
    // A run of blanks or control characters is one separator. Quotes keep blanks inside an item, a
    // doubled quote stands for one, and a missing end quote lets the item run to the end of the
    // text.
    const Case cases[] = {
        {"12345 00:11:22:33:44:55 192.168.0.115", {"12345", "00:11:22:33:44:55", "192.168.0.115"}},
        {"  a  b\tc\r\n", {"a", "b", "c"}},
        {"\"x y\" z", {"x y", "z"}},
        {"a \"b\"\"c\"", {"a", "b\"c"}},
        {"\"open ended", {"open ended"}},
        {"", {}},
        {"a\x01" "b", {"a", "b"}},
    };
    for (const auto& c : cases) {
        TStringList l;
        l.Delimiter = ' ';
        l.SetDelimitedText(c.text);
        EXPECT_EQ(Items(l), c.items) << c.text;
    }
}

TEST(StringListDelimited, CommaTextBothWays)
{
    struct Case { const char* text; std::vector<String> items; };
    // Unlike blanks, each comma counts: one at the start or the end yields an empty item. Blanks
    // outside quotes still split, and a blank after a comma adds nothing.
    const Case cases[] = {
        {"a,b,", {"a", "b", ""}}, {",a", {"", "a"}}, {"a, b", {"a", "b"}}, {"a b,c", {"a", "b", "c"}},
        {"\"a,b\",c", {"a,b", "c"}},
    };
    for (const auto& c : cases) {
        TStringList l;
        l.SetCommaText(c.text);
        EXPECT_EQ(Items(l), c.items) << c.text;
    }
    TStringList l;
    for (const char* s : {"a", "b c", "d\"e", ""}) l.Add(s);
    EXPECT_EQ(l.CommaText(), "a,\"b c\",\"d\"\"e\",");
    TStringList back;
    back.SetCommaText(l.CommaText());
    EXPECT_EQ(Items(back), (std::vector<String>{"a", "b c", "d\"e", ""}));
    // A single empty item needs the quotes, since bare it would be empty text, which the delimited
    // reader above turns into no items at all.
    TStringList single;
    single.Add("");
    EXPECT_EQ(single.CommaText(), "\"\"");

    // In strict mode only the semicolon separates, so the blanks stay inside the items.
    TStringList strict;
    strict.Delimiter = ';';
    strict.StrictDelimiter = true;
    strict.SetDelimitedText(" a ;b c");
    EXPECT_EQ(Items(strict), (std::vector<String>{" a ", "b c"}));
}

TEST(StringList, IndexErrorsNameTheIndex)
{
    TStringList l;
    l.Add("x");
    struct Case { std::function<void()> run; const char* message; };
    const Case cases[] = {
        {[&] { (void)l[5]; }, "List index out of bounds (5)"},
        {[&] { l.Delete(-1); }, "List index out of bounds (-1)"},
        {[&] { l.Insert(3, "y"); }, "List index out of bounds (3)"},
        {[&] { (void)l.Objects(1); }, "List index out of bounds (1)"},
    };
    for (const auto& c : cases) {
        try {
            c.run();
            ADD_FAILURE() << c.message;
        } catch (const EListError& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
    // The failed calls must leave the list as it was, with its one line.
    EXPECT_EQ(l.Count(), 1);
}

TEST(StringList, SortedListsIgnoreDuplicatesAndFindIgnoringCase)
{
    TStringList l;
    // Set before the adds, so each line goes to its sorted place and "B" is dropped as a repeat of
    // "b": five adds leave four items.
    l.SetSorted(true);
    for (const char* s : {"\xD1\x91\xD0\xB6", "b", "A", "B", "c"}) l.Add(s);   // "ёж"
    EXPECT_EQ(Items(l), (std::vector<String>{"A", "b", "c", "\xD1\x91\xD0\xB6"}));
    // Case is ignored for Cyrillic too, not just for ASCII letters.
    EXPECT_EQ(l.IndexOf("\xD0\x81\xD0\x96"), 3);   // "ЁЖ"
    EXPECT_EQ(l.IndexOf("C"), 2);
    EXPECT_EQ(l.IndexOf("d"), -1);
    // A caller-chosen position could break the order, so a sorted list refuses Insert even where
    // the index is in range.
    EXPECT_THROW(l.Insert(0, "z"), EListError);

    TStringList exact;
    exact.SetCaseSensitive(true);
    exact.Add("\xD1\x91\xD0\xB6");
    EXPECT_EQ(exact.IndexOf("\xD0\x81\xD0\x96"), -1);
    EXPECT_EQ(exact.IndexOf("\xD1\x91\xD0\xB6"), 0);
}

TEST(StringList, ObjectsTravelWithTheirLines)
{
    TStringList l;
    l.AddObject("c", 3);
    l.AddObject("a", 1);
    l.AddObject("b", 2);
    l.Sort();
    // Each object was given the rank of its letter, so after the sort line i must carry i + 1.
    for (int i = 0; i < l.Count(); ++i) EXPECT_EQ(l.Objects(i), i + 1) << l[i];
    l.Exchange(0, 2);
    EXPECT_EQ(l[0], "c");
    EXPECT_EQ(l.Objects(0), 3);
    l.Delete(0);
    EXPECT_EQ(l.Objects(0), 2);
}

TEST(StringList, NameValuePairs)
{
    TStringList l;
    l.SetValues("port", "8080");
    l.SetValues("address", "1.2.3.4");
    // The name is found whatever its case and the whole line is replaced in place, so the new
    // spelling PORT stays in first position.
    l.SetValues("PORT", "9000");
    EXPECT_EQ(l.Text(), "PORT=9000\r\naddress=1.2.3.4\r\n");
    EXPECT_EQ(l.Values("Address"), "1.2.3.4");
    EXPECT_EQ(l.Names(1), "address");
    // Setting an empty value removes the line.
    l.SetValues("port", "");
    EXPECT_EQ(l.Count(), 1);
    EXPECT_EQ(l.Values("none"), "");
}

TEST(StringListFiles, SavesCp1251WithCrLfAndLoadsBothEncodings)
{
    TempFolder dir;
    TStringList l;
    l.Add("\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82");   // "Привет"
    l.Add("x;y");
    l.SaveToFile(dir.file("a.txt"));
    // Saving defaults to cp1251: the six letters take one byte each instead of the two they have
    // in UTF-8.
    EXPECT_EQ(dir.read("a.txt"), "\xCF\xF0\xE8\xE2\xE5\xF2\r\nx;y\r\n");

    TStringList back;
    back.LoadFromFile(dir.file("a.txt"));
    EXPECT_EQ(Items(back), Items(l));

    l.SaveToFile(dir.file("u.txt"), TTextEncoding::Utf8);
    EXPECT_EQ(dir.read("u.txt"), "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\r\nx;y\r\n");

    // The three leading bytes are the UTF-8 byte order mark. It selects the encoding and must not
    // end up in the first line.
    dir.write("bom.txt", "\xEF\xBB\xBF\xD0\x81\n");
    back.LoadFromFile(dir.file("bom.txt"));
    EXPECT_EQ(Items(back), (std::vector<String>{"\xD0\x81"}));

    EXPECT_THROW(back.LoadFromFile(dir.file("missing.txt")), EInOutError);
    EXPECT_THROW(l.SaveToFile(dir.file("no/such/a.txt")), EInOutError);
    // Just a.txt, u.txt and bom.txt: neither the failed load nor the failed save may leave a file
    // behind.
    EXPECT_EQ(dir.entries(), 3u);
}
