// Field definitions, field objects and their conversions.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/db/DB.h"
#include "platform/rtl/Cp1251.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/FormatSettings.h"
#include "platform/rtl/Utf8.h"

// ---- Time stamps ----

TTimeStamp DateTimeToTimeStamp(TDateTime value)
{
    // Rounded to the millisecond first, so that 23:59:59.9996 is the next day's midnight.
    const double ms = std::nearbyint(value * MSecsPerDay);
    // The value is already a whole number after rounding, so the cast loses nothing, and the day
    // and time split below is exact integer arithmetic.
    const int64_t total = static_cast<int64_t>(ms);
    const int64_t days = total / MSecsPerDay;
    TTimeStamp ts;
    ts.Date = static_cast<int32_t>(DateDelta + days);
    // Integer division truncates toward zero, so the sign stays with the day count and the time is
    // kept as a magnitude. For -1.25 the total is -108000000 ms, which gives day -1 and a time of
    // 21600000 ms, or 06:00.
    ts.Time = static_cast<int32_t>((total < 0 ? -total : total) % MSecsPerDay);
    return ts;
}

TDateTime TimeStampToDateTime(const TTimeStamp& ts)
{
    // Subtracting DateDelta turns the stamp's day number back into days relative to 1899-12-30,
    // undoing the addition in DateTimeToTimeStamp.
    const double days = double(ts.Date) - DateDelta;
    const double frac = double(ts.Time) / MSecsPerDay;
    // Before 1899-12-30 the fraction counts away from zero.
    return days < 0 ? days - frac : days + frac;
}

// Packs both parts into one millisecond count, the form a date-time field keeps in its buffer. For
// dates up to the year 9999 the result is about 3.2e14, well below 2^53, so the double holds every
// millisecond exactly.
double TimeStampToMSecs(const TTimeStamp& ts)
{
    return double(ts.Date) * MSecsPerDay + ts.Time;
}

TTimeStamp MSecsToTimeStamp(double msecs)
{
    TTimeStamp ts;
    // Whole days come off first and the remainder is the time of day. This inverts
    // TimeStampToMSecs, so the two must keep the same day base.
    const double days = std::trunc(msecs / MSecsPerDay);
    ts.Date = static_cast<int32_t>(days);
    ts.Time = static_cast<int32_t>(msecs - days * MSecsPerDay);
    return ts;
}

// Throws on every path and never returns. Callers rely on this: they go on to use an index or
// pointer that would be invalid had the call come back. A component without a name adds no prefix
// to the message.
void DatabaseError(const String& message, const TComponent* component)
{
    if (component && !component->Name().empty()) throw EDatabaseError(Format("%s: %s", {component->Name(), message}));
    throw EDatabaseError(message);
}

bool ValidFieldSize(TFieldType type, int size)
{
    // Just the two string types have an upper limit. Other types merely need a size that is not
    // negative, and zero is accepted for all of them.
    if (type == ftString || type == ftWideString) return size >= 0 && size <= MaxStringFieldSize;
    return size >= 0;
}

// ---- Field definitions ----

TFieldDef::TFieldDef(TFieldDefs* owner, String name, TFieldType type, int size, bool required, int fieldNo)
    : FOwner(owner), FName(std::move(name)), FDataType(type), FSize(size), FRequired(required), FFieldNo(fieldNo)
{
}

// Passes the notice up the chain: the definition tells its collection, and the collection tells
// the dataset. A definition without an owner changes silently.
void TFieldDef::Changed()
{
    if (FOwner) FOwner->Changed();
}

// The setters store the new value before notifying, so whoever reacts to the notice already sees
// it. They notify even when the value is the same as before.
void TFieldDef::SetName(const String& v) { FName = v; Changed(); }
void TFieldDef::SetDataType(TFieldType v) { FDataType = v; Changed(); }
void TFieldDef::SetSize(int v) { FSize = v; Changed(); }
void TFieldDef::SetRequired(bool v) { FRequired = v; Changed(); }

// Builds a field object from this definition and hands ownership to the dataset. The returned
// pointer is for use, not for deletion. The dataset must not be null, since it is dereferenced at
// the end.
TField* TFieldDef::CreateField(TDataSet* dataSet) const
{
    std::unique_ptr<TField> f = CreateFieldOfType(FDataType, FName, FSize);
    // CreateFieldOfType returns null for a type that has no field class, and here that becomes an
    // error before the pointer is used.
    if (!f) DatabaseError(Format("Field '%s' is of an unknown type", {FName}), dataSet);
    f->SetRequired(FRequired);
    return dataSet->AddField(std::move(f));
}

// All checks come before the insertion, so a rejected definition leaves the list as it was and
// sends no notice. The collection owns the new item and the caller gets a plain pointer to it.
TFieldDef* TFieldDefs::Add(const String& name, TFieldType type, int size, bool required)
{
    if (name.empty()) DatabaseError("Field name missing", FDataSet);
    if (IndexOf(name) >= 0) DatabaseError(Format("Duplicate field name '%s'", {name}), FDataSet);
    if (!ValidFieldSize(type, size)) DatabaseError("Invalid field size", FDataSet);
    // Field numbers start at 1: Count() is read before the item goes in, so the first definition
    // gets 0 + 1 = 1.
    FItems.push_back(std::make_unique<TFieldDef>(this, name, type, size, required, Count() + 1));
    Changed();
    return FItems.back().get();
}

TFieldDef* TFieldDefs::operator[](int index) const
{
    if (index < 0 || index >= Count()) throw EListError(Format("List index out of bounds (%d)", {index}));
    return FItems[size_t(index)].get();
}

// Linear search ignoring letter case, so "Name" and "NAME" are the same field. Add uses it to
// refuse duplicates; -1 means not found.
int TFieldDefs::IndexOf(const String& name) const
{
    for (int i = 0; i < Count(); ++i)
        if (SameText(FItems[size_t(i)]->Name(), name)) return i;
    return -1;
}

TFieldDef* TFieldDefs::Find(const String& name) const
{
    const int i = IndexOf(name);
    // The throw here is what keeps a negative index from reaching the element access below.
    if (i < 0) DatabaseError(Format("Field '%s' not found", {name}), FDataSet);
    return FItems[size_t(i)].get();
}

// Destroys the definitions, so pointers obtained from Add, Find or the index operator are invalid
// afterwards. An empty list returns early and sends no notice.
void TFieldDefs::Clear()
{
    if (FItems.empty()) return;
    FItems.clear();
    Changed();
}

void TFieldDefs::Update()
{
    // An open dataset is left alone, since its definitions are in use. The dataset itself fills
    // the list; this method just asks it to.
    if (FDataSet && !FDataSet->Active()) FDataSet->InternalInitFieldDefs();
}

void TFieldDefs::Changed()
{
    if (FDataSet) FDataSet->DefChanged();
}

// ---- TFields ----

TField* TFields::operator[](int index) const
{
    if (index < 0 || index >= Count()) throw EListError(Format("List index out of bounds (%d)", {index}));
    return FList[size_t(index)].get();
}

// Returns null for an unknown name, which suits callers for whom a missing field is normal.
// FieldByName does the same search but throws instead.
TField* TFields::FindField(const String& name) const
{
    for (const auto& f : FList)
        if (SameText(f->FieldName(), name)) return f.get();
    return nullptr;
}

TField* TFields::FieldByName(const String& name) const
{
    TField* f = FindField(name);
    if (!f) DatabaseError(Format("Field '%s' not found", {name}), FDataSet);
    return f;
}

// Considers fields of kind fkData alone, so a field of another kind is skipped even if its number
// matches. Returns null when nothing fits.
TField* TFields::FieldByNumber(int fieldNo) const
{
    for (const auto& f : FList)
        if (f->FieldNo() == fieldNo && f->FieldKind() == fkData) return f.get();
    return nullptr;
}

// Compares addresses, not names, so it finds this very object or gives -1.
int TFields::IndexOf(const TField* field) const
{
    for (size_t i = 0; i < FList.size(); ++i)
        if (FList[i].get() == field) return int(i);
    return -1;
}

// ---- TField ----

TField::TField(String fieldName, TFieldType type, int size) : FFieldName(std::move(fieldName)), FDataType(type), FSize(size)
{
}

TField::~TField() = default;

void TField::SetFieldName(const String& v)
{
    // The name links the field to the dataset's data, so it may change just while the dataset is
    // closed or the field has no dataset. SetSize and SetFieldKind keep the same rule.
    if (FDataSet && FDataSet->Active()) DatabaseError("Cannot perform this operation on an open dataset", FDataSet);
    FFieldName = v;
}

int TField::DisplayWidth() const
{
    // A width set explicitly wins, and zero means none was set. Otherwise string fields use their
    // size, at least 1 so that a field of size 0 still has a column, and other types use 10.
    if (FDisplayWidth > 0) return FDisplayWidth;
    return FDataType == ftString || FDataType == ftWideString ? std::max(FSize, 1) : 10;
}

// Shared by the setters that affect presentation. With a closed dataset, or none, the new value is
// kept without raising an event.
void TField::LayoutChanged()
{
    if (FDataSet && FDataSet->Active()) FDataSet->DataEvent(deLayoutChange, 0);
}

void TField::SetVisible(bool v)
{
    // Returning early on an equal value avoids a needless layout event. The label and width
    // setters do the same.
    if (FVisible == v) return;
    FVisible = v;
    LayoutChanged();
}

void TField::SetDisplayLabel(const String& v)
{
    if (FDisplayLabel == v) return;
    FDisplayLabel = v;
    LayoutChanged();
}

void TField::SetDisplayWidth(int v)
{
    if (FDisplayWidth == v) return;
    FDisplayWidth = v;
    LayoutChanged();
}

void TField::SetSize(int v)
{
    if (FDataSet && FDataSet->Active()) DatabaseError("Cannot perform this operation on an open dataset", FDataSet);
    // The limit depends on the data type, so the check goes through the same function
    // TFieldDefs::Add uses.
    if (!ValidFieldSize(FDataType, v)) DatabaseError("Invalid field size", FDataSet);
    FSize = v;
}

void TField::SetFieldKind(TFieldKind v)
{
    if (FDataSet && FDataSet->Active()) DatabaseError("Cannot perform this operation on an open dataset", FDataSet);
    FFieldKind = v;
}

int TField::Index() const
{
    return FDataSet ? FDataSet->Fields().IndexOf(this) : -1;
}

// The index is the place the field has after the move. An index out of range is moved to the
// nearest end instead of raising an error.
void TField::SetIndex(int v)
{
    if (!FDataSet) return;
    auto& list = FDataSet->FFields.FList;
    const int cur = Index();
    v = std::clamp(v, 0, int(list.size()) - 1);
    if (cur == v) return;
    // The pointer is moved out before its slot is erased, because erasing a slot that still owned
    // the field would destroy this object. Moving A from 0 to 2 in A B C D gives B C D after the
    // erase and B C A D after the insert, so A ends at 2.
    std::unique_ptr<TField> self = std::move(list[size_t(cur)]);
    list.erase(list.begin() + cur);
    list.insert(list.begin() + v, std::move(self));
    LayoutChanged();
}

// Reads the native value into the buffer and returns false for null. With a null buffer it just
// reports whether there is a value. The caller's buffer must hold DataSize() bytes.
bool TField::GetData(void* buffer) const
{
    // While OnValidate runs, reads are answered from the value about to be stored, so the handler
    // sees the new value through the usual accessors. A null pending buffer means the field is
    // being set to null.
    if (FValidating) {
        if (!FValidateBuffer) return false;
        if (buffer) std::memcpy(buffer, FValidateBuffer, size_t(DataSize()));
        return true;
    }
    if (!FDataSet) return false;
    return FDataSet->GetFieldData(const_cast<TField*>(this), buffer);
}

// The typed setters end here, with a buffer in the field's native format or null to store null. It
// checks that the dataset can be written, then read-only, then runs validation, and stores last,
// so an exception at any stage leaves the old value in place.
void TField::SetData(const void* buffer)
{
    if (!FDataSet) DatabaseError(Format("Field '%s' has no dataset", {DisplayName()}));
    const TDataSetState st = FDataSet->State();
    // In these two states computed values are being filled in, so they bypass both the read-only
    // check and validation.
    const bool calcState = st == dsCalcFields || st == dsInternalCalc;
    const bool writable = st == dsEdit || st == dsInsert || st == dsSetKey || st == dsFilter || st == dsNewValue || calcState;
    if (!writable) DatabaseError("Dataset not in edit or insert mode", FDataSet);
    // Key and filter values are search criteria, not changes to a record, so a read-only field
    // still accepts them.
    if (FReadOnly && FFieldKind == fkData && st != dsSetKey && st != dsFilter && !calcState)
        DatabaseError(Format("Field '%s' cannot be modified", {DisplayName()}), FDataSet);
    if (FFieldKind == fkData && !calcState) Validate(buffer);
    FDataSet->SetFieldData(this, buffer);
}

void TField::Validate(const void* buffer)
{
    if (!OnValidate) return;
    FValidateBuffer = buffer;
    FValidating = true;
    // The destructor ends validation mode even if the handler throws to refuse the value.
    // Otherwise later reads would keep returning the pending buffer, whose memory belongs to the
    // setter and is soon gone.
    struct Reset {
        TField* f;
        ~Reset() { f->FValidating = false; f->FValidateBuffer = nullptr; }
    } reset{this};
    OnValidate(this);
}

void TField::Change()
{
    if (OnChange) OnChange(this);
}

bool TField::IsNull() const
{
    // A null buffer asks GetData for the presence of a value without copying it. During validation
    // this reports on the pending value.
    return !GetData(nullptr);
}

void TField::Clear()
{
    SetData(nullptr);
}

// Null and empty variants are turned into Clear here, so the SetVarValue overrides receive a
// variant with a value to convert.
void TField::SetAsVariant(const Variant& v)
{
    if (v.IsClear()) Clear();
    else SetVarValue(v);
}

// A handler replaces the default conversion entirely, so it has to assign the field itself if the
// text is to be stored.
void TField::SetText(const String& text)
{
    if (OnSetText) OnSetText(this, text);
    else SetAsStringImpl(text);
}

// With a handler the text starts empty and the field's own formatting is not consulted. The flag
// tells whether the text is for display or for editing.
String TField::GetDisplayOrEditText(bool displayText) const
{
    if (OnGetText) {
        String text;
        OnGetText(const_cast<TField*>(this), text, displayText);
        return text;
    }
    return GetText(displayText);
}

String TField::GetText(bool displayText) const
{
    (void)displayText;
    return GetAsString();
}

String TField::FormatValue(const Variant& value, bool displayText) const
{
    (void)displayText;
    return VarToStr(value);
}

void TField::AccessError(const char* typeName) const
{
    DatabaseError(Format("Cannot access field '%s' as type %s", {DisplayName(), typeName}));
}

void TField::RangeError(double value, double min, double max) const
{
    DatabaseError(Format("%g is not a valid value for field '%s'. The allowed range is %g to %g",
                         {value, DisplayName(), min, max}));
}

// These base accessors are the fallback for conversions a field class does not override, and each
// raises an error naming the requested type. The value-returning ones need no return statement
// because AccessError never comes back.
String TField::GetAsString() const { AccessError("String"); }
void TField::SetAsStringImpl(const String&) { AccessError("String"); }
int32_t TField::GetAsInteger() const { AccessError("Integer"); }
void TField::SetAsIntegerImpl(int32_t) { AccessError("Integer"); }
int64_t TField::GetAsLargeInt() const { AccessError("LargeInt"); }
void TField::SetAsLargeIntImpl(int64_t) { AccessError("LargeInt"); }
double TField::GetAsFloat() const { AccessError("Float"); }
void TField::SetAsFloatImpl(double) { AccessError("Float"); }
Currency TField::GetAsCurrency() const { AccessError("Currency"); }
void TField::SetAsCurrencyImpl(Currency) { AccessError("Currency"); }
bool TField::GetAsBoolean() const { AccessError("Boolean"); }
void TField::SetAsBooleanImpl(bool) { AccessError("Boolean"); }
TDateTime TField::GetAsDateTime() const { AccessError("DateTime"); }
void TField::SetAsDateTimeImpl(TDateTime) { AccessError("DateTime"); }
Variant TField::GetAsVariant() const { AccessError("Variant"); }
void TField::SetVarValue(const Variant&) { AccessError("Variant"); }

namespace {

[[noreturn]] void InvalidInteger(const String& text, const TField* f)
{
    throw EConvertError(Format("'%s' is not a valid integer value for field '%s'", {text, f->DisplayName()}));
}

[[noreturn]] void InvalidFloat(const String& text, const TField* f)
{
    throw EConvertError(Format("'%s' is not a valid floating point value for field '%s'", {text, f->DisplayName()}));
}

}  // namespace

// ---- TStringField ----

TStringField::TStringField(String fieldName, int size) : TField(std::move(fieldName), ftString, size) {}
TStringField::TStringField(String fieldName, TFieldType type, int size) : TField(std::move(fieldName), type, size) {}

Variant TStringField::NativeToVariant(const void* buffer) const
{
    const char* p = static_cast<const char*>(buffer);
    // The scan stops at Size(), because text that fills the field completely may have no
    // terminator within it.
    return Variant(Cp1251ToUtf8(std::string_view(p, strnlen(p, size_t(Size())))));
}

String TStringField::GetAsString() const
{
    std::vector<char> buf(size_t(DataSize()), '\0');
    // Null reads as an empty string, so telling null from empty text takes IsNull or the variant
    // accessor.
    if (!GetData(buf.data())) return String();
    return Cp1251ToUtf8(std::string_view(buf.data(), strnlen(buf.data(), size_t(Size()))));
}

void TStringField::SetAsStringImpl(const String& v)
{
    std::vector<char> buf(size_t(DataSize()), '\0');
    // Conversion to the single-byte code page comes before the cut, so cutting at a byte count
    // cannot split a character as it could in UTF-8. The buffer starts zeroed, which terminates
    // and pads shorter text.
    const std::string bytes = Utf8ToCp1251(v);
    std::memcpy(buf.data(), bytes.data(), std::min(bytes.size(), size_t(Size())));   // cut to the field's size
    SetData(buf.data());
}

// The other conversions all pass through the text form, so they follow the parsing rules and
// errors of the string functions. The wide string class inherits them and changes just the text
// accessors.
int32_t TStringField::GetAsInteger() const { return StrToInt(GetAsString()); }
void TStringField::SetAsIntegerImpl(int32_t v) { SetAsStringImpl(IntToStr(v)); }
int64_t TStringField::GetAsLargeInt() const { return StrToInt64(GetAsString()); }
void TStringField::SetAsLargeIntImpl(int64_t v) { SetAsStringImpl(IntToStr(v)); }
double TStringField::GetAsFloat() const { return StrToFloat(GetAsString()); }
void TStringField::SetAsFloatImpl(double v) { SetAsStringImpl(FloatToStr(v)); }
Currency TStringField::GetAsCurrency() const { return StrToCurr(GetAsString()); }
void TStringField::SetAsCurrencyImpl(Currency v) { SetAsStringImpl(CurrToStr(v)); }

bool TStringField::GetAsBoolean() const
{
    const String s = GetAsString();
    // The first character decides, so "Yes", "true" and "1" are true and anything else is false.
    // The empty check is needed because strchr also matches the terminating zero, which would make
    // an empty or null field true.
    return !s.empty() && std::strchr("YyTt1", s[0]) != nullptr;
}

void TStringField::SetAsBooleanImpl(bool v) { SetAsStringImpl(v ? "True" : "False"); }
TDateTime TStringField::GetAsDateTime() const { return StrToDateTime(GetAsString()); }
void TStringField::SetAsDateTimeImpl(TDateTime v) { SetAsStringImpl(DateTimeToStr(v)); }

Variant TStringField::GetAsVariant() const
{
    // Null is tested separately, since GetAsString would turn it into an ordinary empty string.
    if (IsNull()) return Variant::Null();
    return Variant(GetAsString());
}

void TStringField::SetVarValue(const Variant& v) { SetAsStringImpl(v.AsString()); }

// ---- TWideStringField ----

TWideStringField::TWideStringField(String fieldName, int size) : TStringField(std::move(fieldName), ftWideString, size) {}

namespace {

String Utf16ToUtf8(const std::u16string& s)
{
    String out;
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t cp = s[i];
        // A high surrogate counts as half of a pair just when a low one follows; the bound on i
        // keeps the look-ahead inside the string.
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            // Each half carries ten bits above the base 0x10000. For D83D DE00 this is 0x10000 +
            // 0xF400 + 0x200 = 0x1F600. The extra increment then skips the low half.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp < 0xE000) {
            cp = kx::utf8::Replacement;   // an unpaired surrogate
        }
        kx::utf8::Append(out, cp);
    }
    return out;
}

std::u16string Utf8ToUtf16(std::string_view s)
{
    std::u16string out;
    size_t pos = 0;
    while (pos < s.size()) {
        const char32_t cp = kx::utf8::Next(s, pos);
        // The inverse of the pairing above: 0x1F600 - 0x10000 = 0xF600, whose upper bits 0x3D give
        // D83D and lower ten bits 0x200 give DE00. Next moves the position forward, which is what
        // ends the loop.
        if (cp >= 0x10000) {
            out.push_back(char16_t(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(char16_t(cp));
        }
    }
    return out;
}

// Takes its length in 16-bit units, not bytes, and stops at the first zero unit or at the limit.
// Reading byte by byte makes it independent of the buffer's alignment and the machine's byte
// order.
String Utf16BufferToUtf8(const void* buffer, int units)
{
    std::u16string s;
    const auto* p = static_cast<const unsigned char*>(buffer);
    for (int i = 0; i < units; ++i) {
        const char16_t c = char16_t(p[2 * i] | (p[2 * i + 1] << 8));   // little-endian units
        if (c == 0) break;
        s.push_back(c);
    }
    return Utf16ToUtf8(s);
}

}  // namespace

Variant TWideStringField::NativeToVariant(const void* buffer) const
{
    return Variant(Utf16BufferToUtf8(buffer, Size()));
}

String TWideStringField::GetAsString() const
{
    std::vector<unsigned char> buf(size_t(DataSize()), 0);
    if (!GetData(buf.data())) return String();
    return Utf16BufferToUtf8(buf.data(), Size());
}

// The size limit counts UTF-16 units, so a character above U+FFFF uses up two of them. Units are
// written low byte first, matching Utf16BufferToUtf8, and the zeroed buffer ends shorter text.
void TWideStringField::SetAsStringImpl(const String& v)
{
    std::vector<unsigned char> buf(size_t(DataSize()), 0);
    const std::u16string units = Utf8ToUtf16(Utf16Left(v, size_t(Size())));
    const size_t n = std::min(units.size(), size_t(Size()));
    for (size_t i = 0; i < n; ++i) {
        buf[2 * i] = static_cast<unsigned char>(units[i] & 0xFF);
        buf[2 * i + 1] = static_cast<unsigned char>(units[i] >> 8);
    }
    SetData(buf.data());
}

// ---- TIntegerField and kin ----

TIntegerField::TIntegerField(String fieldName) : TIntegerField(std::move(fieldName), ftInteger) {}
TIntegerField::TIntegerField(String fieldName, TFieldType type) : TNumericField(std::move(fieldName), type, 0)
{
    SetAlignment(TAlignment::taRightJustify);
}
TSmallintField::TSmallintField(String fieldName) : TIntegerField(std::move(fieldName), ftSmallint) {}
TWordField::TWordField(String fieldName) : TIntegerField(std::move(fieldName), ftWord) {}
TLargeintField::TLargeintField(String fieldName) : TIntegerField(std::move(fieldName), ftLargeint) {}

// Each integer class reads its own native width. Copying with memcpy is needed because a value
// inside a record buffer may not be aligned for its type.
Variant TIntegerField::NativeToVariant(const void* buffer) const
{
    int32_t v;
    std::memcpy(&v, buffer, sizeof v);
    return Variant(int{v});
}

Variant TSmallintField::NativeToVariant(const void* buffer) const
{
    int16_t v;
    std::memcpy(&v, buffer, sizeof v);
    return Variant(int{v});
}

Variant TWordField::NativeToVariant(const void* buffer) const
{
    uint16_t v;
    std::memcpy(&v, buffer, sizeof v);
    return Variant(int{v});
}

Variant TLargeintField::NativeToVariant(const void* buffer) const
{
    int64_t v;
    std::memcpy(&v, buffer, sizeof v);
    return Variant(v);
}

// One reader serves all integer widths. Null is reported through the flag and yields 0, so
// accessors that ignore the flag return 0 for a null field.
int64_t TIntegerField::ReadInteger(bool& isNull) const
{
    unsigned char buf[8] = {};
    isNull = !GetData(buf);
    if (isNull) return 0;
    switch (DataSize()) {
    case 2:
        // Both 2-byte types share a width but not a sign: the bytes FF FF are 65535 in a word
        // field and -1 in a smallint field.
        if (DataType() == ftWord) { uint16_t w; std::memcpy(&w, buf, 2); return w; }
        else { int16_t s; std::memcpy(&s, buf, 2); return s; }
    case 8: { int64_t l; std::memcpy(&l, buf, 8); return l; }
    default: { int32_t i; std::memcpy(&i, buf, 4); return i; }
    }
}

void TIntegerField::StoreInteger(int64_t v)
{
    // Both limits at zero means no limits were set, and the range of the type applies. Setting
    // MaxValue to 100 alone gives a range of 0 to 100, because MinValue then counts as a real
    // limit of 0.
    const bool ranged = MinValue != 0 || MaxValue != 0;
    const int64_t lo = ranged ? MinValue : TypeMin();
    const int64_t hi = ranged ? MaxValue : TypeMax();
    // The check is made on the full 64-bit value, before the narrowing casts below can drop bits.
    if (v < lo || v > hi) RangeError(double(v), double(lo), double(hi));
    unsigned char buf[8] = {};
    switch (DataSize()) {
    case 2:
        if (DataType() == ftWord) { const uint16_t w = uint16_t(v); std::memcpy(buf, &w, 2); }
        else { const int16_t s = int16_t(v); std::memcpy(buf, &s, 2); }
        break;
    case 8: std::memcpy(buf, &v, 8); break;
    default: { const int32_t i = int32_t(v); std::memcpy(buf, &i, 4); }
    }
    SetData(buf);
}

String TIntegerField::GetAsString() const
{
    bool isNull;
    const int64_t v = ReadInteger(isNull);
    return isNull ? String() : IntToStr(v);
}

void TIntegerField::SetAsStringImpl(const String& v)
{
    // Empty text means null for the number, boolean and date fields, whereas a string field stores
    // it as text.
    if (v.empty()) { Clear(); return; }
    int64_t i = 0;
    if (!TryStrToInt64(v, i)) InvalidInteger(v, this);
    StoreInteger(i);
}

int32_t TIntegerField::GetAsInteger() const
{
    bool isNull;
    // The narrower integer types fit in 32 bits, so a cast is enough. The 64-bit class overrides
    // this method with a range check.
    return int32_t(ReadInteger(isNull));
}

int32_t TLargeintField::GetAsInteger() const
{
    bool isNull;
    const int64_t v = ReadInteger(isNull);
    if (v < INT32_MIN || v > INT32_MAX) throw ERangeError(Format("Value of field '%s' out of range", {DisplayName()}));
    return int32_t(v);
}

void TIntegerField::SetAsIntegerImpl(int32_t v) { StoreInteger(v); }
int64_t TIntegerField::GetAsLargeInt() const { bool isNull; return ReadInteger(isNull); }
void TIntegerField::SetAsLargeIntImpl(int64_t v) { StoreInteger(v); }
double TIntegerField::GetAsFloat() const { bool isNull; return double(ReadInteger(isNull)); }

void TIntegerField::SetAsFloatImpl(double v)
{
    // The bounds lie just inside the 64-bit range, about 9.223e18, because converting a double
    // outside it to an integer is undefined. Infinity and NaN are refused for the same reason.
    // StoreInteger then applies the field's own limits.
    if (!std::isfinite(v) || v >= 9.2e18 || v <= -9.2e18) RangeError(v, double(TypeMin()), double(TypeMax()));
    // In the default rounding mode halves go to the even neighbour, so 2.5 is stored as 2 and 3.5
    // as 4.
    StoreInteger(int64_t(std::nearbyint(v)));
}

Currency TIntegerField::GetAsCurrency() const { bool isNull; return Currency(static_cast<long long>(ReadInteger(isNull))); }
void TIntegerField::SetAsCurrencyImpl(Currency v) { StoreInteger(v.Round()); }

Variant TIntegerField::GetAsVariant() const
{
    bool isNull;
    const int64_t v = ReadInteger(isNull);
    if (isNull) return Variant::Null();
    // The variant's type follows the field's: 64-bit for large integers and int for the others,
    // the same as NativeToVariant produces.
    if (DataType() == ftLargeint) return Variant(v);
    return Variant(int(v));
}

void TIntegerField::SetVarValue(const Variant& v) { StoreInteger(v.AsInt64()); }

String TIntegerField::FormatValue(const Variant& value, bool displayText) const
{
    if (value.IsClear()) return String();
    // Edit text uses the edit format and falls back to the display format when there is none.
    // Display text never uses the edit format.
    const String& fmt = displayText || EditFormat().empty() ? DisplayFormat() : EditFormat();
    if (fmt.empty()) return IntToStr(value.AsInt64());
    return FormatFloat(fmt, double(value.AsInt64()));
}

// Formats the current value through FormatValue, which also accepts values that do not come from
// the current record, so both look alike.
String TIntegerField::GetText(bool displayText) const
{
    return FormatValue(GetAsVariant(), displayText);
}

// ---- TFloatField ----

TFloatField::TFloatField(String fieldName) : TFloatField(std::move(fieldName), ftFloat) {}
TFloatField::TFloatField(String fieldName, TFieldType type) : TNumericField(std::move(fieldName), type, 0)
{
    SetAlignment(TAlignment::taRightJustify);
}

Variant TFloatField::NativeToVariant(const void* buffer) const
{
    double v;
    std::memcpy(&v, buffer, sizeof v);
    return Variant(v);
}

double TFloatField::GetAsFloat() const
{
    double v = 0;
    return GetData(&v) ? v : 0.0;
}

void TFloatField::SetAsFloatImpl(double v)
{
    // This comes before the range test because NaN compares false with both limits and would pass
    // it.
    if (!std::isfinite(v)) InvalidFloat(FloatToStr(v), this);
    // As with integers, limits that are both zero mean no restriction.
    if ((MinValue != 0 || MaxValue != 0) && (v < MinValue || v > MaxValue)) RangeError(v, MinValue, MaxValue);
    SetData(&v);
}

// Gives the plain number without the display or edit format, while GetText applies them.
String TFloatField::GetAsString() const
{
    double v = 0;
    return GetData(&v) ? FloatToStr(v) : String();
}

void TFloatField::SetAsStringImpl(const String& v)
{
    if (v.empty()) { Clear(); return; }
    double d = 0;
    if (!TryStrToFloat(v, d)) InvalidFloat(v, this);
    SetAsFloatImpl(d);
}

int32_t TFloatField::GetAsInteger() const
{
    const double v = GetAsFloat();
    // Written as a negated condition so that NaN, which fails both comparisons, is rejected too.
    // The test precedes rounding, so 2147483647.4 is already out of range.
    if (!(v >= INT32_MIN && v <= INT32_MAX)) throw ERangeError(Format("Value of field '%s' out of range", {DisplayName()}));
    return int32_t(std::nearbyint(v));
}

void TFloatField::SetAsIntegerImpl(int32_t v) { SetAsFloatImpl(v); }

int64_t TFloatField::GetAsLargeInt() const
{
    const double v = GetAsFloat();
    if (!(v >= -9.2e18 && v <= 9.2e18)) throw ERangeError(Format("Value of field '%s' out of range", {DisplayName()}));
    return int64_t(std::nearbyint(v));
}

void TFloatField::SetAsLargeIntImpl(int64_t v) { SetAsFloatImpl(double(v)); }
Currency TFloatField::GetAsCurrency() const { return Currency(GetAsFloat()); }
void TFloatField::SetAsCurrencyImpl(Currency v) { SetAsFloatImpl(v.ToDouble()); }

Variant TFloatField::GetAsVariant() const
{
    double v = 0;
    if (!GetData(&v)) return Variant::Null();
    return Variant(v);
}

void TFloatField::SetVarValue(const Variant& v) { SetAsFloatImpl(v.AsDouble()); }

String TFloatField::FormatValue(const Variant& value, bool displayText) const
{
    if (value.IsClear()) return String();
    const String& fmt = displayText || EditFormat().empty() ? DisplayFormat() : EditFormat();
    const double d = value.AsDouble();
    // An explicit format has priority over the currency style, and general notation is the last
    // resort. For editing, the currency style becomes fixed notation, which leaves out the
    // currency symbol.
    if (!fmt.empty()) return FormatFloat(fmt, d);
    if (ShowAsCurrency)
        return FloatToStrF(d, displayText ? TFloatFormat::ffCurrency : TFloatFormat::ffFixed, Precision,
                           FormatSettings.CurrencyDecimals);
    return FloatToStrF(d, TFloatFormat::ffGeneral, Precision, 0);
}

String TFloatField::GetText(bool displayText) const
{
    return FormatValue(GetAsVariant(), displayText);
}

// ---- TCurrencyField ----

TCurrencyField::TCurrencyField(String fieldName) : TFloatField(std::move(fieldName), ftCurrency)
{
    ShowAsCurrency = true;
}

// This class keeps a raw 64-bit integer where its base keeps a double. The accessors that touch
// the buffer are therefore overridden, since an inherited one would read the integer's bits as a
// floating point number.
Variant TCurrencyField::NativeToVariant(const void* buffer) const
{
    int64_t raw;
    std::memcpy(&raw, buffer, sizeof raw);
    return Variant(Currency::FromRaw(raw));
}

Currency TCurrencyField::GetAsCurrency() const
{
    int64_t raw = 0;
    return GetData(&raw) ? Currency::FromRaw(raw) : Currency();
}

void TCurrencyField::SetAsCurrencyImpl(Currency v)
{
    // The limits are declared as doubles and converted to Currency first, so the comparison is
    // made in the same fixed-point units as the value.
    if ((MinValue != 0 || MaxValue != 0) && (v < Currency(MinValue) || v > Currency(MaxValue)))
        RangeError(v.ToDouble(), MinValue, MaxValue);
    // The raw form goes straight into the buffer without passing through double, so no digits are
    // lost on the way.
    const int64_t raw = v.Raw();
    SetData(&raw);
}

String TCurrencyField::GetAsString() const
{
    int64_t raw = 0;
    return GetData(&raw) ? CurrToStr(Currency::FromRaw(raw)) : String();
}

void TCurrencyField::SetAsStringImpl(const String& v)
{
    if (v.empty()) { Clear(); return; }
    Currency c;
    if (!TryStrToCurr(v, c)) InvalidFloat(v, this);
    SetAsCurrencyImpl(c);
}

int32_t TCurrencyField::GetAsInteger() const
{
    // The amount is rounded to a whole number before the check, so what is tested is the number
    // returned.
    const int64_t v = GetAsCurrency().Round();
    if (v < INT32_MIN || v > INT32_MAX) throw ERangeError(Format("Value of field '%s' out of range", {DisplayName()}));
    return int32_t(v);
}

void TCurrencyField::SetAsIntegerImpl(int32_t v) { SetAsCurrencyImpl(Currency(v)); }
int64_t TCurrencyField::GetAsLargeInt() const { return GetAsCurrency().Round(); }
void TCurrencyField::SetAsLargeIntImpl(int64_t v) { SetAsCurrencyImpl(Currency(static_cast<long long>(v))); }
double TCurrencyField::GetAsFloat() const { return GetAsCurrency().ToDouble(); }

void TCurrencyField::SetAsFloatImpl(double v)
{
    if (!std::isfinite(v)) InvalidFloat(FloatToStr(v), this);
    SetAsCurrencyImpl(Currency(v));
}

Variant TCurrencyField::GetAsVariant() const
{
    int64_t raw = 0;
    if (!GetData(&raw)) return Variant::Null();
    return Variant(Currency::FromRaw(raw));
}

void TCurrencyField::SetVarValue(const Variant& v) { SetAsCurrencyImpl(v.AsCurrency()); }

String TCurrencyField::FormatValue(const Variant& value, bool displayText) const
{
    if (value.IsClear()) return String();
    const String& fmt = displayText || EditFormat().empty() ? DisplayFormat() : EditFormat();
    const Currency c = value.AsCurrency();
    if (!fmt.empty()) return FormatCurr(fmt, c);
    return FloatToStrF(c.ToDouble(), displayText ? TFloatFormat::ffCurrency : TFloatFormat::ffFixed, Precision,
                       FormatSettings.CurrencyDecimals);
}

// ---- TBooleanField ----

TBooleanField::TBooleanField(String fieldName) : TField(std::move(fieldName), ftBoolean, 0) {}

Variant TBooleanField::NativeToVariant(const void* buffer) const
{
    int16_t v;
    std::memcpy(&v, buffer, sizeof v);
    return Variant(v != 0);
}

namespace {

void SplitBoolTexts(const String& values, String& t, String& f)
{
    // Splits at the first semicolon: "Yes;No" gives "Yes" for true and "No" for false. Without a
    // semicolon the whole string is the true text and the false text is empty.
    const size_t semi = values.find(';');
    t = values.substr(0, semi);
    f = semi == String::npos ? String() : values.substr(semi + 1);
}

}  // namespace

bool TBooleanField::GetAsBoolean() const
{
    int16_t v = 0;
    return GetData(&v) && v != 0;
}

void TBooleanField::SetAsBooleanImpl(bool v)
{
    // The native form is a 16-bit word with all bits set for true. Readers accept any nonzero
    // value as true, so data written with 1 works too.
    const int16_t w = v ? -1 : 0;
    SetData(&w);
}

String TBooleanField::GetAsString() const
{
    int16_t v = 0;
    // Null gives an empty string, not the text for false.
    if (!GetData(&v)) return String();
    String t, f;
    SplitBoolTexts(DisplayValues, t, f);
    return v != 0 ? t : f;
}

void TBooleanField::SetAsStringImpl(const String& v)
{
    if (v.empty()) { Clear(); return; }
    String t, f;
    // The false text is compared first, so it wins when both begin alike: with "On;Off", the input
    // "O" stores false. Empty input has already become null above; it would otherwise match the
    // empty beginning of the false text.
    SplitBoolTexts(DisplayValues, t, f);
    // A beginning of either text is enough, as the class library accepts "T" for "True".
    if (AnsiSameText(v, f.substr(0, v.size()))) SetAsBooleanImpl(false);
    else if (AnsiSameText(v, t.substr(0, v.size()))) SetAsBooleanImpl(true);
    else DatabaseError(Format("'%s' is not a valid boolean value for field '%s'", {v, DisplayName()}));
}

int32_t TBooleanField::GetAsInteger() const { return GetAsBoolean() ? 1 : 0; }
void TBooleanField::SetAsIntegerImpl(int32_t v) { SetAsBooleanImpl(v != 0); }

Variant TBooleanField::GetAsVariant() const
{
    int16_t v = 0;
    if (!GetData(&v)) return Variant::Null();
    return Variant(v != 0);
}

void TBooleanField::SetVarValue(const Variant& v) { SetAsBooleanImpl(v.AsBoolean()); }

// ---- Date and time fields ----

TDateTimeField::TDateTimeField(String fieldName) : TDateTimeField(std::move(fieldName), ftDateTime) {}
TDateTimeField::TDateTimeField(String fieldName, TFieldType type) : TField(std::move(fieldName), type, 0) {}
TDateField::TDateField(String fieldName) : TDateTimeField(std::move(fieldName), ftDate) {}
TTimeField::TTimeField(String fieldName) : TDateTimeField(std::move(fieldName), ftTime) {}

// Decodes the three native layouts: a 4-byte day number, a 4-byte count of milliseconds since
// midnight, and an 8-byte double holding the full millisecond count. StoreDateTime writes the same
// layouts, so the two must change together.
TDateTime TDateTimeField::NativeToDateTime(const void* buffer) const
{
    switch (DataType()) {
    case ftDate: {
        int32_t days;
        std::memcpy(&days, buffer, 4);
        return TimeStampToDateTime(TTimeStamp{0, days});
    }
    case ftTime: {
        int32_t ms;
        std::memcpy(&ms, buffer, 4);
        // Using DateDelta as the date makes the day part zero, leaving a pure fraction: 21600000
        // ms becomes 0.25, or 06:00.
        return TimeStampToDateTime(TTimeStamp{ms, DateDelta});
    }
    default: {
        double ms;
        std::memcpy(&ms, buffer, 8);
        return TimeStampToDateTime(MSecsToTimeStamp(ms));
    }
    }
}

// All date and time setters come through here. A date field keeps just the day and a time field
// just the time, so the other half of the value is dropped without an error.
void TDateTimeField::StoreDateTime(TDateTime v)
{
    // The finite test is needed because NaN would slip past both comparisons. The upper bound is
    // exclusive so that times during the last day are still accepted.
    if (!std::isfinite(v) || v < -693593.0 || v >= 2958466.0)   // 0001-01-01 .. 9999-12-31
        throw EConvertError(Format("Invalid value for field '%s'", {DisplayName()}));
    const TTimeStamp ts = DateTimeToTimeStamp(v);
    unsigned char buf[8] = {};
    switch (DataType()) {
    case ftDate: std::memcpy(buf, &ts.Date, 4); break;
    case ftTime: std::memcpy(buf, &ts.Time, 4); break;
    default: { const double ms = TimeStampToMSecs(ts); std::memcpy(buf, &ms, 8); }
    }
    SetData(buf);
}

Variant TDateTimeField::NativeToVariant(const void* buffer) const
{
    return Variant::FromDateTime(NativeToDateTime(buffer));
}

TDateTime TDateTimeField::GetAsDateTime() const
{
    unsigned char buf[8] = {};
    // Null reads as 0.0, which is also midnight of 1899-12-30; the variant accessor keeps the two
    // apart.
    return GetData(buf) ? NativeToDateTime(buf) : 0.0;
}

void TDateTimeField::SetAsDateTimeImpl(TDateTime v) { StoreDateTime(v); }
double TDateTimeField::GetAsFloat() const { return GetAsDateTime(); }
void TDateTimeField::SetAsFloatImpl(double v) { StoreDateTime(v); }

Variant TDateTimeField::GetAsVariant() const
{
    unsigned char buf[8] = {};
    if (!GetData(buf)) return Variant::Null();
    return Variant::FromDateTime(NativeToDateTime(buf));
}

void TDateTimeField::SetVarValue(const Variant& v) { StoreDateTime(v.AsDateTime()); }

String TDateTimeField::FormatValue(const Variant& value, bool displayText) const
{
    if (value.IsClear()) return String();
    const TDateTime d = value.AsDateTime();
    // The display format is for showing alone. Edit text keeps the standard form for the type, the
    // kind that SetAsStringImpl parses.
    if (displayText && !FDisplayFormat.empty()) return FormatDateTime(FDisplayFormat, d);
    switch (DataType()) {
    case ftDate: return DateToStr(d);
    case ftTime: return TimeToStr(d);
    default: return DateTimeToStr(d);
    }
}

String TDateTimeField::GetText(bool displayText) const
{
    return FormatValue(GetAsVariant(), displayText);
}

String TDateTimeField::GetAsString() const
{
    // Asks for the edit form, so the string does not depend on the display format.
    return FormatValue(GetAsVariant(), false);
}

void TDateTimeField::SetAsStringImpl(const String& v)
{
    if (v.empty()) { Clear(); return; }
    // The parser follows the field's type, so a date field expects a date and a time field a time.
    // The result still passes the range check in StoreDateTime.
    switch (DataType()) {
    case ftDate: StoreDateTime(StrToDate(v)); break;
    case ftTime: StoreDateTime(StrToTime(v)); break;
    default: StoreDateTime(StrToDateTime(v)); break;
    }
}

// ---- Field classes by type ----

std::unique_ptr<TField> CreateFieldOfType(TFieldType type, const String& name, int size)
{
    // The size matters to the string types alone, as the others have a fixed width. A type without
    // a field class yields null, which the caller must test. A new field class needs a case here
    // before definitions can create it.
    switch (type) {
    case ftString: return std::make_unique<TStringField>(name, size);
    case ftWideString: return std::make_unique<TWideStringField>(name, size);
    case ftSmallint: return std::make_unique<TSmallintField>(name);
    case ftInteger: return std::make_unique<TIntegerField>(name);
    case ftWord: return std::make_unique<TWordField>(name);
    case ftLargeint: return std::make_unique<TLargeintField>(name);
    case ftBoolean: return std::make_unique<TBooleanField>(name);
    case ftFloat: return std::make_unique<TFloatField>(name);
    case ftCurrency: return std::make_unique<TCurrencyField>(name);
    case ftDate: return std::make_unique<TDateField>(name);
    case ftTime: return std::make_unique<TTimeField>(name);
    case ftDateTime: return std::make_unique<TDateTimeField>(name);
    default: return nullptr;
    }
}

const char* FieldTypeName(TFieldType type)
{
    // The type's numeric value is the index, so the names must stay in the order of the
    // enumeration. A value past the end gives "Unknown".
    static const char* const names[] = {
        "Unknown", "String", "SmallInt", "Integer", "Word", "Boolean", "Float", "Currency", "BCD", "Date", "Time",
        "DateTime", "Bytes", "VarBytes", "AutoInc", "Blob", "Memo", "Graphic", "FmtMemo", "ParadoxOle", "DBaseOle",
        "TypedBinary", "Cursor", "FixedChar", "WideString", "LargeInt"};
    return type < std::size(names) ? names[type] : "Unknown";
}
