/*
 * Checks how fields convert, limit, format and refuse values, mostly by writing a value in one
 * type and reading it back in another. The GoodsFields tests share a fixture whose table already
 * holds an unposted new row, so they can write at once; the other tests build their own tables,
 * because they need other field types or settings. Refusals are checked by exception type and
 * often by exact message, through MessageOf. Many tests run a list of cases on one field, so a
 * value left by one case is the starting point of the next.
 */
#include <gtest/gtest.h>

#include "platform/db/DB.h"
#include "platform/db/MemTable.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/FormatSettings.h"
#include "tests/db/DbTestUtil.h"

namespace {

// FormatSettings is shared by the whole program. The destructor puts it back even when a test
// leaves early, so later tests do not inherit its separators.
struct SettingsGuard {
    // Copied when the guard is created, so the guard must come before the first change to the
    // settings.
    TFormatSettings saved = FormatSettings;
    ~SettingsGuard() { FormatSettings = saved; }
};

// A goods table, open, with one row in edit state.
class GoodsFields : public ::testing::Test {
protected:
    void SetUp() override
    {
        AddGoodsFields(t);
        t.Open();
        // Leaves the table in insert state, in which fields accept writes. A test that needs a
        // posted row has to cancel this one first.
        t.Append();
    }
    TField* F(const char* name) { return t.FieldByName(name); }
    TMemTable t;
};

// Catches E and types derived from it; anything else passes through and fails the test, so the
// template argument checks the type as well as the text.
template <class E>
std::string MessageOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const E& e) {
        return e.Message();
    }
    // Matches none of the expected messages, so a missing exception shows up as a plain mismatch.
    return "<no exception>";
}

}  // namespace

TEST_F(GoodsFields, TextIsCutToTheFieldSizeInCharacters)
{
    struct Case { const char* in; const char* out; };
    // INTCODE holds 5 characters. The euro sign takes several bytes in UTF-8 but counts as one
    // here, so "a€bcdef" keeps a, €, b, c and d.
    const Case cases[] = {
        {"123456", "12345"},
        {"12", "12"},
        {"Привет", "Приве"},    // Cyrillic is one byte a character in the single-byte code page
        {"a€bcdef", "a€bcd"},
        {"日本", "??"},          // not representable in the code page
    };
    for (const auto& c : cases) {
        F("INTCODE")->SetAsString(c.in);
        EXPECT_EQ(F("INTCODE")->AsString(), c.out) << c.in;
    }
}

// Three ways of writing, as string, as edited text and as variant, must all treat the empty text
// as no value.
TEST_F(GoodsFields, EmptyTextReadsBackAsNull)
{
    F("NAME")->SetAsString("x");
    EXPECT_FALSE(F("NAME")->IsNull());
    F("NAME")->SetAsString("");
    EXPECT_TRUE(F("NAME")->IsNull());
    EXPECT_TRUE(F("NAME")->AsVariant().IsNull());
    EXPECT_EQ(F("NAME")->AsString(), "");
    F("NAME")->SetText("");
    EXPECT_TRUE(F("NAME")->IsNull());
    F("NAME")->SetAsVariant(Variant(""));
    EXPECT_TRUE(F("NAME")->IsNull());
}

TEST(MemTableText, WithoutTheDefaultAnEmptyTextIsAValue)
{
    TMemTable t;
    // Set on the table, not on the field, and before the row is written.
    t.EmptyTextAsNull = false;
    t.AddField<TStringField>("NAME", 10);
    t.Open();
    t.Append();
    t.FieldByName("NAME")->SetAsString("");
    EXPECT_FALSE(t.FieldByName("NAME")->IsNull());
}

TEST_F(GoodsFields, IntegerFieldConversions)
{
    TField* dept = F("DEPT");
    struct Case { const char* text; bool ok; int value; };
    // The empty text comes last on purpose: it leaves the field null, which the checks after the
    // loop rely on. A null integer reads as 0.
    const Case cases[] = {{"16", true, 16}, {" 7", true, 7}, {"-3", true, -3}, {"$10", true, 16}, {"", true, 0}};
    for (const auto& c : cases) {
        dept->SetAsString(c.text);
        EXPECT_EQ(dept->AsInteger(), c.value) << c.text;
    }
    EXPECT_TRUE(dept->IsNull()) << "the empty text clears the field";
    EXPECT_EQ(MessageOf<EConvertError>([&] { dept->SetAsString("12a"); }),
              "'12a' is not a valid integer value for field 'DEPT'");
    EXPECT_TRUE(dept->IsNull()) << "a refused text leaves the value";
    // 2.5 becomes 2, so a half is not rounded up here.
    dept->SetAsFloat(2.5);
    EXPECT_EQ(dept->AsInteger(), 2);
    dept->SetAsVariant(Variant("9"));
    EXPECT_EQ(dept->AsString(), "9");
    // Unreadable text raises a different exception type when it arrives in a variant than through
    // SetAsString.
    EXPECT_THROW(dept->SetAsVariant(Variant("nine")), EVariantError);
    // 2^40 does not fit 32 bits. Cutting it down would store 0, so it must be refused, and the 9
    // from before stays.
    EXPECT_THROW(dept->SetAsLargeInt(int64_t{1} << 40), EDatabaseError);
    EXPECT_EQ(dept->AsInteger(), 9);
    auto* ranged = static_cast<TIntegerField*>(dept);
    ranged->MinValue = 1;
    ranged->MaxValue = 16;
    // The limits apply at the write, and both ends belong to the range: 17 is refused, 16 is
    // accepted below.
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { dept->SetAsInteger(17); }),
              "17 is not a valid value for field 'DEPT'. The allowed range is 1 to 16");
    dept->SetAsInteger(16);
    EXPECT_EQ(dept->AsInteger(), 16);
}

TEST_F(GoodsFields, TextFieldsConvertWithTheRuntimeConversions)
{
    TField* intcode = F("INTCODE");
    intcode->SetAsString("00012");
    EXPECT_EQ(intcode->AsInteger(), 12);
    intcode->SetAsString("1a");
    // Here the conversion happens on reading, and the message lacks the field name that an integer
    // field adds when it refuses a text.
    EXPECT_EQ(MessageOf<EConvertError>([&] { (void)intcode->AsInteger(); }), "'1a' is not a valid integer value");
    intcode->Clear();
    // Unlike a null integer field, which reads as 0, a null text field raises when read as a
    // number.
    EXPECT_THROW((void)intcode->AsInteger(), EConvertError) << "no value is the empty text";
    intcode->SetAsInteger(77);
    EXPECT_EQ(intcode->AsString(), "77");
}

TEST_F(GoodsFields, CurrencyIsExactToFourDecimals)
{
    SettingsGuard guard;
    FormatSettings.DecimalSeparator = ',';
    FormatSettings.ThousandSeparator = ' ';
    auto* price = static_cast<TCurrencyField*>(F("PRICE"));
    price->SetAsString("999999,99");
    // Raw counts ten-thousandths, so 999999,99 is 999999.99 * 10000 = 9999999900.
    EXPECT_EQ(price->AsCurrency().Raw(), 9999999900);
    price->SetAsString("999999,9901");
    EXPECT_EQ(price->AsCurrency().Raw(), 9999999901);
    // 0,00006 is 0.6 of the smallest unit and becomes 1.
    price->SetAsString("0,00006");   // rounded to four decimals
    EXPECT_EQ(price->AsCurrency().Raw(), 1);
    // The comma is the decimal separator in this test, so a point is not accepted in its place.
    EXPECT_EQ(MessageOf<EConvertError>([&] { price->SetAsString("12.5"); }),
              "'12.5' is not a valid floating point value for field 'PRICE'");
    price->SetAsFloat(1234.5);
    EXPECT_EQ(price->AsCurrency().Raw(), 12345000);
    EXPECT_EQ(price->AsVariant().VarType(), varCurrency);
    // The part behind the semicolon serves negative values, as the -7 below shows. A null value
    // gives an empty text and not 0,00.
    price->SetDisplayFormat(",0.00;-,0.00");
    EXPECT_EQ(price->DisplayText(), "1 234,50");
    EXPECT_EQ(price->Text(), "1 234,50") << "without an edit format the display format serves editing too";
    EXPECT_EQ(price->FormatValue(Variant(Currency(-7)), true), "-7,00");
    EXPECT_EQ(price->FormatValue(Null, true), "");
}

TEST_F(GoodsFields, OnSetTextDecidesWhatIsStored)
{
    TField* dept = F("DEPT");
    dept->SetAsInteger(5);
    // The handler takes the place of the normal text conversion: what it sets is stored, and when
    // it throws the old value stays. SetAsInteger does not come back through this handler, so
    // there is no recursion.
    dept->OnSetText = [](TField* sender, const String& text) {
        // The default 0 lies below the range, so "abc" and "" are refused by the same test as "0".
        const int v = StrToIntDef(text, 0);
        if (v < 1 || v > 16) throw Exception("Некорректное значение поля <Отдел>");
        sender->SetAsInteger(v);
    };
    struct Case { const char* text; bool stored; };
    const Case cases[] = {{"16", true}, {"0", false}, {"17", false}, {"-1", false}, {"abc", false}, {"", false}, {"1", true}};
    // Carries the last accepted value along: after "16" it stays 16 through five refusals, until
    // "1" is stored.
    int expected = 5;
    for (const auto& c : cases) {
        if (c.stored) {
            dept->SetText(c.text);
            expected = StrToInt(c.text);
        } else {
            EXPECT_EQ(MessageOf<Exception>([&] { dept->SetText(c.text); }), "Некорректное значение поля <Отдел>") << c.text;
        }
        EXPECT_EQ(dept->AsInteger(), expected) << c.text;
    }
}

TEST_F(GoodsFields, OnGetTextReplacesTextAndDisplayText)
{
    F("DEPT")->SetAsInteger(3);
    // Uses AsString because DisplayText and Text are what this handler serves; calling them here
    // would lead back into it.
    F("DEPT")->OnGetText = [](TField* sender, String& text, bool displayText) {
        text = (displayText ? "shown " : "edited ") + sender->AsString();
    };
    EXPECT_EQ(F("DEPT")->DisplayText(), "shown 3");
    EXPECT_EQ(F("DEPT")->Text(), "edited 3");
}

TEST_F(GoodsFields, OnValidateSeesTheNewValueAndCanRefuseIt)
{
    TField* name = F("NAME");
    name->SetAsString("old");
    std::vector<std::string> seen;
    // While the handler runs the field already reads as the new value. Throwing drops that value,
    // so "good" remains after "bad". "old" was written before the handler was attached and is not
    // in the list.
    name->OnValidate = [&](TField* sender) {
        seen.push_back(sender->AsString());
        if (sender->AsString() == "bad") throw EDatabaseError("refused");
    };
    name->SetAsString("good");
    EXPECT_THROW(name->SetAsString("bad"), EDatabaseError);
    EXPECT_EQ(name->AsString(), "good");
    EXPECT_EQ(seen, (std::vector<std::string>{"good", "bad"}));
}

// Clearing counts as a write, while the write to DEPT belongs to a field without a handler: two
// calls in all.
TEST_F(GoodsFields, OnChangeFiresOncePerWrite)
{
    int changes = 0;
    F("NAME")->OnChange = [&](TField*) { ++changes; };
    F("NAME")->SetAsString("a");
    F("NAME")->Clear();
    F("DEPT")->SetAsInteger(1);
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(t.Modified());
}

TEST_F(GoodsFields, WritesOutsideEditingAndToReadOnlyFieldsAreRefused)
{
    t.Cancel();
    // Posts the row, which leaves the table in browse state, where the first write must fail.
    AppendGoods(t, {{"1", "a", 1}});
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { F("NAME")->SetAsString("x"); }), "Dataset not in edit or insert mode");
    // With the state now right, the next refusal can come from the read-only flag alone.
    t.Edit();
    F("NAME")->SetReadOnly(true);
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { F("NAME")->SetAsString("x"); }), "Field 'NAME' cannot be modified");
    EXPECT_EQ(F("NAME")->AsString(), "a");
}

TEST_F(GoodsFields, AccessAsAnUnsupportedTypeNamesTheFieldAndType)
{
    t.Cancel();
    TMemTable b;
    b.AddField<TBooleanField>("FLAG");
    b.Open();
    b.Append();
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { (void)b.FieldByName("FLAG")->AsDateTime(); }),
              "Cannot access field 'FLAG' as type DateTime");
    // A leading part of the word is enough and case does not matter, but "yes" is not accepted.
    b.FieldByName("FLAG")->SetAsString("t");
    EXPECT_TRUE(b.FieldByName("FLAG")->AsBoolean());
    EXPECT_EQ(b.FieldByName("FLAG")->AsString(), "True");
    b.FieldByName("FLAG")->SetAsString("FALSE");
    EXPECT_FALSE(b.FieldByName("FLAG")->AsBoolean());
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { b.FieldByName("FLAG")->SetAsString("yes"); }),
              "'yes' is not a valid boolean value for field 'FLAG'");
}

TEST(FieldLookup, UnknownNamesRaiseWithTheDataSetName)
{
    TMemTable t;
    AddGoodsFields(t);
    t.Open();
    // FindField answers null for an unknown name, where FieldByName raises.
    EXPECT_EQ(t.FindField("nope"), nullptr);
    EXPECT_EQ(t.FindField("name"), t.FieldByName("NAME")) << "names compare case-blind";
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { t.FieldByName("NOPE"); }), "Field 'NOPE' not found");
    // A named data set puts its name in front of the message; without one there is no prefix.
    t.SetName("dsMemTable");
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { t.FieldByName("NOPE"); }), "dsMemTable: Field 'NOPE' not found");
}

// Date counts days with 1 for the first day of year 1, and Time counts milliseconds since
// midnight. DateDelta is the count for 30 December 1899, the zero of TDateTime. 6:00 on the day
// before is -1.25 there, yet must give DateDelta - 1 and a positive 21600000.
TEST(TimeStamps, NativeDateAndTimeValues)
{
    struct Case { int y, mo, d, h, mi, s, ms; int32_t date; int32_t time; };
    const Case cases[] = {
        {1, 1, 1, 0, 0, 0, 0, 1, 0},
        {1899, 12, 30, 0, 0, 0, 0, DateDelta, 0},
        {1899, 12, 29, 6, 0, 0, 0, DateDelta - 1, 6 * 3600000},   // before the zero date the fraction counts away
        {2024, 2, 29, 23, 59, 59, 999, DateDelta + 45351, 86399999},
    };
    for (const auto& c : cases) {
        const TDateTime dt = EncodeDateTime(c.y, c.mo, c.d, c.h, c.mi, c.s, c.ms);
        const TTimeStamp ts = DateTimeToTimeStamp(dt);
        EXPECT_EQ(ts.Date, c.date) << c.y;
        EXPECT_EQ(ts.Time, c.time) << c.y;
        // The tolerance is in days: 1e-9 of a day is about 0.09 ms, less than the smallest step of
        // a time stamp.
        EXPECT_NEAR(TimeStampToDateTime(ts), dt, 1e-9) << c.y;
        const TTimeStamp back = MSecsToTimeStamp(TimeStampToMSecs(ts));
        EXPECT_EQ(back.Date, ts.Date);
        EXPECT_EQ(back.Time, ts.Time);
    }
}

TEST(DateFields, StoreTheirPartOfTheValue)
{
    TMemTable t;
    auto* d = t.AddField<TDateField>("D");
    auto* tm = t.AddField<TTimeField>("T");
    auto* dt = t.AddField<TDateTimeField>("DT");
    t.Open();
    t.Append();
    const TDateTime value = EncodeDateTime(2023, 7, 14, 10, 30, 15, 250);
    // All three get the same moment: the date field keeps the day, the time field the fraction,
    // and the third both.
    for (TField* f : {static_cast<TField*>(d), static_cast<TField*>(tm), static_cast<TField*>(dt)}) f->SetAsDateTime(value);
    EXPECT_DOUBLE_EQ(d->AsDateTime(), EncodeDate(2023, 7, 14));
    EXPECT_NEAR(tm->AsDateTime(), EncodeTime(10, 30, 15, 250), 1e-9);
    EXPECT_NEAR(dt->AsDateTime(), value, 1e-9);
    EXPECT_EQ(dt->AsVariant().VarType(), varDate);
    // In this format mm is the month and nn the minutes.
    dt->SetDisplayFormat("yyyy-mm-dd hh:nn");
    EXPECT_EQ(dt->DisplayText(), "2023-07-14 10:30");
    // 1e9 days is more than two million years, beyond any date that can be stored.
    EXPECT_THROW(dt->SetAsFloat(1e9), EConvertError);
    dt->SetAsString("");
    EXPECT_TRUE(dt->IsNull());
}

// The size counts UTF-16 units, and an emoji takes two. "ab😀" fills all 4, so the c is dropped.
// "abc😀" would need 5, and a cut at 4 would split the pair, so the whole emoji goes.
TEST(WideStringFields, HoldUtf16UnitsUpToTheirSize)
{
    TMemTable t;
    auto* w = t.AddField<TWideStringField>("W", 4);
    t.Open();
    t.Append();
    struct Case { const char* in; const char* out; };
    const Case cases[] = {{"日本語です", "日本語で"}, {"ab😀c", "ab😀"}, {"abc😀", "abc"}, {"", ""}};
    for (const auto& c : cases) {
        w->SetAsString(c.in);
        EXPECT_EQ(w->AsString(), c.out) << c.in;
    }
    EXPECT_TRUE(w->IsNull());
}

TEST(FieldDefinitions, DefaultFieldsComeFromTheDefinitionsAndGoAtClose)
{
    TMemTable t;
    // The last argument marks the field as required, which Post checks further down.
    t.FieldDefs().Add("ID", ftInteger, 0, true);
    t.FieldDefs().Add("CAPTION", ftString, 12);
    t.FieldDefs().Add("AMOUNT", ftCurrency);
    // Names are compared without regard to case, so "id" is a duplicate of "ID".
    EXPECT_THROW(t.FieldDefs().Add("id", ftInteger), EDatabaseError);
    t.Open();
    ASSERT_EQ(t.FieldCount(), 3);
    EXPECT_TRUE(t.DefaultFields());
    EXPECT_NE(dynamic_cast<TIntegerField*>(t.Fields()[0]), nullptr);
    EXPECT_NE(dynamic_cast<TCurrencyField*>(t.Fields()[2]), nullptr);
    EXPECT_EQ(t.Fields()[1]->Size(), 12);
    // FieldNo counts from 1 while Fields() counts from 0.
    EXPECT_EQ(t.Fields()[1]->FieldNo(), 2);
    t.Append();
    // A refused post leaves the new row in insert state, so ID can be filled in and the same row
    // posted.
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { t.Post(); }), "Field 'ID' must have a value");
    t.FieldByName("ID")->SetAsInteger(1);
    t.Post();
    t.Close();
    // The fields made at opening go away with the close; the definitions stay for the next
    // opening.
    EXPECT_EQ(t.FieldCount(), 0);
    EXPECT_EQ(t.FieldDefs().Count(), 3);
}

// 8192 is the last accepted text size and 8193 the first refused one. Size 0 passes for text as
// well as for integers.
TEST(FieldDefinitions, TextSizesOutsideTheLimitsAreRefused)
{
    struct Case { TFieldType type; int size; bool ok; };
    const Case cases[] = {{ftString, 0, true}, {ftString, 1, true}, {ftString, 8192, true}, {ftString, 8193, false},
                          {ftWideString, 2000000000, false}, {ftString, -1, false}, {ftInteger, 0, true}};
    for (const auto& c : cases) {
        TMemTable t;
        if (c.ok) {
            EXPECT_NO_THROW(t.FieldDefs().Add("F", c.type, c.size)) << c.size;
        } else {
            EXPECT_THROW(t.FieldDefs().Add("F", c.type, c.size), EDatabaseError) << c.size;
            // Building a field directly must meet the same limits as adding a definition.
            EXPECT_THROW(t.AddField(CreateFieldOfType(c.type, "F", c.size)), EDatabaseError) << c.size;
        }
    }
}
