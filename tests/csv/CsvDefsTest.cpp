/*
 * Checks ParseCsvFieldDef, which turns a column definition such as "A:$5;B:%" into entries with
 * name, kind, size, flag and byte budget. Definition text goes in with a separator, a record size
 * and a name that stands in front of some messages, and either the entries or an exception come
 * out. The tests cover accepted spellings, refused ones, and the limits on total budget and number
 * of columns.
 */
#include <gtest/gtest.h>

#include "csv/CsvDataDefs.h"

namespace {

const char* const GoodsDef = "INTCODE:$5,NAME:$84,BARCODE:$13,DEPT:%,PRICE:&";

// Builds numbered columns with a separator between them. "F" gives F0:!,F1:! and so on, at one
// byte each, and another name gives text columns such as S0:$84,S1:$84.
std::string Repeat(const std::string& item, int n, char sep)
{
    std::string s;
    for (int i = 0; i < n; ++i) s += (i ? std::string(1, sep) : "") + item + std::to_string(i) + (item == "F" ? ":!" : ":$84");
    return s;
}

}  // namespace

TEST(CsvFieldDef, ItemsGiveNameKindSizeAndBudget)
{
    struct Item {
        const char* name;
        char kind;
        int32_t size;
        TCsvColumnFlag flag;
        int32_t budget;
    };
    struct Case {
        std::string text;
        char16_t separator;
        std::vector<Item> items;
    };
    // Without a usable kind a column becomes text of size 80, so "A", "A:$" and "A:B" give the
    // same entry. In "A;%" the semicolon stands in for the colon, since the separator there is a
    // comma. Blanks and tabs around an item are dropped.
    const Case cases[] = {
        {GoodsDef, u';',
         {{"INTCODE", '$', 5, jcsvString, 5}, {"NAME", '$', 84, jcsvString, 84}, {"BARCODE", '$', 13, jcsvString, 13},
          {"DEPT", '%', 0, jcsvNumeric, 5}, {"PRICE", '&', 0, jcsvNumeric, 5}}},
        {"A:B", u',', {{"A", '$', 80, jcsvString, 80}}},
        {"A", u',', {{"A", '$', 80, jcsvString, 80}}},
        {"A:$", u',', {{"A", '$', 80, jcsvString, 80}}},
        {"A;%", u',', {{"A", '%', 0, jcsvNumeric, 5}}},
        {"A:$5;B:%", u';', {{"A", '$', 5, jcsvString, 5}, {"B", '%', 0, jcsvNumeric, 5}}},
        {" A:~20 ,\tB:!", u',', {{"A", '~', 20, jcsvStringUTF8, 20}, {"B", '!', 0, jcsvNumeric, 1}}},
        {"D:/,T:*,DT:@,G:#,Z:-", u',',
         {{"D", '/', 0, jcsvAsciiDate, 10}, {"T", '*', 0, jcsvAsciiTime, 10}, {"DT", '@', 0, jcsvAsciiDateTime, 20},
          {"G", '#', 0, jcsvGMTDateTime, 10}, {"Z", '-', 0, jcsvTZDateTime, 10}}},
    };
    for (const auto& c : cases) {
        const auto defs = ParseCsvFieldDef(c.text, c.separator, 2048, "goods.csv");
        // A wrong count must stop the test, because the loop below uses the same index for both
        // lists.
        ASSERT_EQ(defs.size(), c.items.size()) << c.text;
        for (size_t i = 0; i < defs.size(); ++i) {
            EXPECT_EQ(defs[i].Name, c.items[i].name) << c.text;
            EXPECT_EQ(defs[i].Kind, c.items[i].kind) << c.text;
            EXPECT_EQ(defs[i].Size, c.items[i].size) << c.text;
            EXPECT_EQ(defs[i].Flag, c.items[i].flag) << c.text;
            EXPECT_EQ(defs[i].Budget, c.items[i].budget) << c.text;
        }
    }
}

TEST(CsvFieldDef, BadDefinitionsRaiseTheirMessages)
{
    struct Case {
        std::string text;
        const char* message;
    };
    // The message names just the first character of a bad kind, so "10" is reported as 1, while a
    // Cyrillic letter is shown whole.
    const Case cases[] = {
        {"", "goods.csv: Field Definition Error. CsvFieldDef, FieldDefs, and file contents must match"},
        {"A:10", "goods.csv: Invalid field type character: 1"},
        {"A:$5,B:ж", "goods.csv: Invalid field type character: ж"},
        {":$5", "goods.csv: Unexpected error parsing CSV Field Definitions"},
        {"A:$5,,B:%", "goods.csv: Unexpected error parsing CSV Field Definitions"},
    };
    for (const auto& c : cases) {
        try {
            ParseCsvFieldDef(c.text, u',', 2048, "goods.csv");
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const ECsvDataSetError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
}

TEST(CsvFieldDef, BudgetAndColumnLimits)
{
    const std::string wide = Repeat("S", 25, ',');  // 25 x 84 = 2100 bytes
    try {
        ParseCsvFieldDef(wide, u',', 2048, "t");
        ADD_FAILURE() << "over budget accepted";
    } catch (const ECsvDataSetError&) {
        ADD_FAILURE() << "raised as a data set error";
    } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.what()), "Too many fields, or too many long string fields in this record. "
                                         "You must increase the internal record size of the CsvDataSet");
    }
    // The limit is inclusive: a sum of exactly 2100 bytes fits, where 2048 was 52 too few.
    EXPECT_EQ(ParseCsvFieldDef(wide, u',', 2100, "t").size(), 25u);

    // At one byte a column the budget is far from used up, so only the column count can refuse
    // here: 120 pass and 121 raise.
    EXPECT_EQ(ParseCsvFieldDef(Repeat("F", 120, ','), u',', 2048, "t").size(), 120u);
    EXPECT_THROW(ParseCsvFieldDef(Repeat("F", 121, ','), u',', 2048, "t"), ERangeError);
}
