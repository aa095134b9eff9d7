#pragma once
// The data-set framework: TDataSet with its fields, field definitions, record buffers, bookmarks and states,
// and TDataSource/TDataLink through which views follow a data set. No Qt.
//
// A derived data set plugs in by overriding the record-buffer protocol (protected virtuals below):
//   AllocRecordBuffer/FreeRecordBuffer/InternalInitRecord/GetRecordSize  - its record buffers;
//   GetRecord(buffer, gmNext|gmPrior|gmCurrent, doCheck) -> grOK|grBOF|grEOF|grError - fill a buffer from its cursor
//     (and call ClearCalcFields + GetCalcFields(buffer) for the calculated fields);
//   Get/SetBookmarkData, Get/SetBookmarkFlag, InternalGotoBookmark, InternalSetToRecord, BookmarkValid,
//     CompareBookmarks (SetBookmarkSize in InternalOpen);
//   InternalFirst/InternalLast (cursor before the first / after the last record), InternalAddRecord,
//   InternalPost/InternalDelete/InternalCancel/InternalEdit/InternalInsert;
//   GetFieldData/SetFieldData(field, buffer) with the native layouts of TField::DataSize (null = no value);
//     SetFieldData ends with DataEvent(deFieldChange, field);
//   InternalInitFieldDefs, InternalOpen (defs, then CreateFields when DefaultFields(), then BindFields(true)),
//   InternalClose (BindFields(false), DestroyFields when DefaultFields()), IsCursorOpen, GetCanModify,
//   GetRecordCount, GetRecNo/SetRecNo, Locate/Lookup.
// A derived destructor calls CloseForDestruction() (the framework's virtuals are gone in ~TDataSet).
// The framework keeps one active buffer (the current record; it is also the edit buffer) and one spare buffer
// it fetches into, so a failed fetch leaves the current record intact.
//
// A view listens by deriving from TDataLink and attaching to a TDataSource (link.SetDataSource(&src)):
//   ActiveChanged (opened/closed), DataSetChanged (records changed wholesale: open, insert, delete, post, cancel,
//   resync), DataSetScrolled(distance) (the current record moved), RecordChanged(field or nullptr) (a field of the
//   current record changed), EditingChanged (edit/insert began or ended), LayoutChanged (fields changed),
//   UpdateData (post is coming: write pending edits into the fields). Nothing reaches links while
//   DisableControls is in force; EnableControls at count 0 sends one DataSetChanged (and state news).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <vector>

#include "platform/db/Component.h"
#include "platform/db/Variants.h"
#include "platform/rtl/Currency.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/SysUtils.h"

class TDataSet;
class TDataSource;
class TDataLink;
class TField;
class TFieldDefs;

// ---- Enumerations of the class library (same order, so their numbers match) ----

enum TDataSetState : uint8_t {
    dsInactive, dsBrowse, dsEdit, dsInsert, dsSetKey, dsCalcFields, dsFilter, dsNewValue, dsOldValue,
    dsCurValue, dsBlockRead, dsInternalCalc, dsOpening
};

enum TFieldType : uint8_t {
    ftUnknown, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, ftCurrency, ftBCD, ftDate, ftTime,
    ftDateTime, ftBytes, ftVarBytes, ftAutoInc, ftBlob, ftMemo, ftGraphic, ftFmtMemo, ftParadoxOle, ftDBaseOle,
    ftTypedBinary, ftCursor, ftFixedChar, ftWideString, ftLargeint
};

enum TFieldKind : uint8_t { fkData, fkCalculated, fkLookup, fkInternalCalc, fkAggregate };

enum TGetMode : uint8_t { gmCurrent, gmNext, gmPrior };
enum TGetResult : uint8_t { grOK, grBOF, grEOF, grError };

// Stored inside record buffers by derived data sets: one byte.
enum TBookmarkFlag : uint8_t { bfCurrent, bfBOF, bfEOF, bfInserted };

enum TDataEvent : uint8_t {
    deFieldChange, deRecordChange, deDataSetChange, deDataSetScroll, deLayoutChange, deUpdateRecord,
    deUpdateState, deCheckBrowseMode, dePropertyChange, deFieldListChange, deFocusControl, deParentScroll,
    deConnectChange, deReconcileError, deDisabledStateChange
};

enum TDataAction : uint8_t { daFail, daAbort, daRetry };

enum TResyncModeItem : uint8_t { rmExact = 1, rmCenter = 2 };
using TResyncMode = uint8_t;   // a set of TResyncModeItem bits

enum TLocateOption : uint8_t { loCaseInsensitive, loPartialKey };

// A set of TLocateOption: TLocateOptions{loCaseInsensitive, loPartialKey}.
class TLocateOptions {
public:
    TLocateOptions() = default;
    TLocateOptions(std::initializer_list<TLocateOption> items)
    {
        for (auto o : items) bits_ |= uint8_t(1u << o);
    }
    bool Contains(TLocateOption o) const { return bits_ & (1u << o); }
    bool Empty() const { return bits_ == 0; }

private:
    uint8_t bits_ = 0;
};

// A record buffer is a block of bytes owned by the data set that allocated it.
using TRecordBuffer = std::byte*;
// A bookmark is a value: the data set's bookmark data, BookmarkSize bytes; empty = none.
using TBookmark = std::vector<std::byte>;

// ---- Native field data (the layouts GetFieldData/SetFieldData exchange) ----
//   ftString      Size + 1 bytes, cp1251, NUL-terminated
//   ftWideString  (Size + 1) * 2 bytes, UTF-16 code units, terminated by a zero unit
//   ftSmallint int16, ftWord uint16, ftInteger int32, ftLargeint int64, ftBoolean int16 (0 or -1),
//   ftFloat double, ftCurrency int64 (the Currency raw value, value x 10000),
//   ftDate int32 (days, 0001-01-01 is 1), ftTime int32 (milliseconds since midnight),
//   ftDateTime double (milliseconds since 0001-01-01 00:00, that day counting as day 1)

struct TTimeStamp {
    int32_t Time;   // milliseconds since midnight
    int32_t Date;   // days, 0001-01-01 is 1
};
constexpr int32_t DateDelta = 693594;   // days from 0001-01-01 (day 1) to 1899-12-30
constexpr int32_t MSecsPerDay = 86400000;
TTimeStamp DateTimeToTimeStamp(TDateTime value);
TDateTime TimeStampToDateTime(const TTimeStamp& ts);
double TimeStampToMSecs(const TTimeStamp& ts);
TTimeStamp MSecsToTimeStamp(double msecs);

// Text fields hold at most 8192 characters; sizes are never negative.
constexpr int MaxStringFieldSize = 8192;
bool ValidFieldSize(TFieldType type, int size);

// Raises EDatabaseError with the message; with a named component the message reads "<Name>: <message>"
// (the class library's DatabaseError/DatabaseErrorFmt).
[[noreturn]] void DatabaseError(const String& message, const TComponent* component = nullptr);

// ---- Field definitions ----

class TFieldDef {
public:
    TFieldDef(TFieldDefs* owner, String name, TFieldType type, int size, bool required, int fieldNo);

    const String& Name() const { return FName; }
    TFieldType DataType() const { return FDataType; }
    int Size() const { return FSize; }
    bool Required() const { return FRequired; }
    int FieldNo() const { return FFieldNo; }   // 1-based position in the definitions
    void SetName(const String& v);
    void SetDataType(TFieldType v);
    void SetSize(int v);
    void SetRequired(bool v);

    // A field object of the class for the type, owned by the data set and appended to its fields.
    TField* CreateField(TDataSet* dataSet) const;

private:
    friend class TFieldDefs;
    void Changed();
    TFieldDefs* FOwner;
    String FName;
    TFieldType FDataType;
    int FSize;
    bool FRequired;
    int FFieldNo;
};

class TFieldDefs {
public:
    explicit TFieldDefs(TDataSet* dataSet) : FDataSet(dataSet) {}

    TFieldDef* Add(const String& name, TFieldType type, int size = 0, bool required = false);
    int Count() const { return int(FItems.size()); }
    TFieldDef* operator[](int index) const;   // raises EListError outside 0..Count-1
    TFieldDef* Items(int index) const { return (*this)[index]; }
    int IndexOf(const String& name) const;    // case-insensitive (ASCII), -1 when absent
    TFieldDef* Find(const String& name) const;   // raises EDatabaseError "Field '%s' not found"
    void Clear();
    // Update() is the class library's way to have the data set refresh its definitions.
    void Update();
    TDataSet* DataSet() const { return FDataSet; }

private:
    friend class TFieldDef;
    void Changed();
    TDataSet* FDataSet;
    std::vector<std::unique_ptr<TFieldDef>> FItems;
};

// ---- Fields ----

using TFieldNotifyEvent = std::function<void(TField* sender)>;
using TFieldGetTextEvent = std::function<void(TField* sender, String& text, bool displayText)>;
using TFieldSetTextEvent = std::function<void(TField* sender, const String& text)>;

enum class TAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter };

class TField {
public:
    TField(String fieldName, TFieldType type, int size = 0);
    virtual ~TField();
    TField(const TField&) = delete;
    TField& operator=(const TField&) = delete;

    // Identity and layout
    const String& FieldName() const { return FFieldName; }
    void SetFieldName(const String& v);
    // DisplayLabel falls back to FieldName.
    const String& DisplayLabel() const { return FDisplayLabel.empty() ? FFieldName : FDisplayLabel; }
    void SetDisplayLabel(const String& v);
    const String& DisplayName() const { return DisplayLabel(); }
    int DisplayWidth() const;
    void SetDisplayWidth(int v);
    bool Visible() const { return FVisible; }
    void SetVisible(bool v);
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment v) { FAlignment = v; }
    TFieldType DataType() const { return FDataType; }
    int Size() const { return FSize; }
    void SetSize(int v);
    TFieldKind FieldKind() const { return FFieldKind; }
    void SetFieldKind(TFieldKind v);
    bool Calculated() const { return FFieldKind == fkCalculated; }
    bool Lookup() const { return FFieldKind == fkLookup; }
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool v) { FReadOnly = v; }
    bool Required() const { return FRequired; }
    void SetRequired(bool v) { FRequired = v; }
    int FieldNo() const { return FFieldNo; }       // 1-based definition number of a data field, 0 otherwise
    int Offset() const { return FOffset; }         // calculated and lookup fields: place in the calculated area
    int Index() const;                             // position in the data set's Fields, -1 without a data set
    void SetIndex(int v);
    virtual int DataSize() const = 0;              // bytes of the native value
    // The data set owns its fields; a field joins one through TDataSet::AddField or TFieldDef::CreateField.
    TDataSet* DataSet() const { return FDataSet; }

    // Lookup fields: the value of LookupResultField of the LookupDataSet record whose LookupKeyFields equal this
    // data set's KeyFields.
    TDataSet* LookupDataSet = nullptr;
    String KeyFields;
    String LookupKeyFields;
    String LookupResultField;

    // Values. Reading a field of a data set without a current record gives null.
    bool IsNull() const;
    void Clear();                    // sets null
    Variant Value() const { return GetAsVariant(); }
    void SetValue(const Variant& v) { SetAsVariant(v); }
    Variant AsVariant() const { return GetAsVariant(); }
    void SetAsVariant(const Variant& v);
    String AsString() const { return GetAsString(); }
    void SetAsString(const String& v) { SetAsStringImpl(v); }
    int32_t AsInteger() const { return GetAsInteger(); }
    void SetAsInteger(int32_t v) { SetAsIntegerImpl(v); }
    int64_t AsLargeInt() const { return GetAsLargeInt(); }
    void SetAsLargeInt(int64_t v) { SetAsLargeIntImpl(v); }
    double AsFloat() const { return GetAsFloat(); }
    void SetAsFloat(double v) { SetAsFloatImpl(v); }
    Currency AsCurrency() const { return GetAsCurrency(); }
    void SetAsCurrency(Currency v) { SetAsCurrencyImpl(v); }
    bool AsBoolean() const { return GetAsBoolean(); }
    void SetAsBoolean(bool v) { SetAsBooleanImpl(v); }
    TDateTime AsDateTime() const { return GetAsDateTime(); }
    void SetAsDateTime(TDateTime v) { SetAsDateTimeImpl(v); }

    // Text as edited (Text) and as shown (DisplayText); OnGetText replaces both. Setting Text goes through
    // OnSetText when it is assigned (the handler decides whether and what to store), else through AsString.
    String Text() const { return GetDisplayOrEditText(false); }
    void SetText(const String& text);
    String DisplayText() const { return GetDisplayOrEditText(true); }
    // The text this field would show for a value of any record (DisplayFormat applied, OnGetText not called).
    virtual String FormatValue(const Variant& value, bool displayText) const;

    // Raw access: the native value; false when the field has no value. GetData with nullptr tests for a value.
    bool GetData(void* buffer) const;
    void SetData(const void* buffer);   // nullptr stores null
    // Converts a native value to a variant of the field's kind.
    virtual Variant NativeToVariant(const void* buffer) const = 0;

    // Events
    TFieldNotifyEvent OnChange;
    TFieldNotifyEvent OnValidate;   // may raise to refuse; reads of the field inside it see the new value
    TFieldGetTextEvent OnGetText;
    TFieldSetTextEvent OnSetText;

protected:
    virtual String GetAsString() const;
    virtual void SetAsStringImpl(const String& v);
    virtual int32_t GetAsInteger() const;
    virtual void SetAsIntegerImpl(int32_t v);
    virtual int64_t GetAsLargeInt() const;
    virtual void SetAsLargeIntImpl(int64_t v);
    virtual double GetAsFloat() const;
    virtual void SetAsFloatImpl(double v);
    virtual Currency GetAsCurrency() const;
    virtual void SetAsCurrencyImpl(Currency v);
    virtual bool GetAsBoolean() const;
    virtual void SetAsBooleanImpl(bool v);
    virtual TDateTime GetAsDateTime() const;
    virtual void SetAsDateTimeImpl(TDateTime v);
    virtual Variant GetAsVariant() const;
    virtual void SetVarValue(const Variant& v);   // non-null, non-empty values
    virtual String GetText(bool displayText) const;   // default: AsString

    // "Cannot access field '%s' as type %s"
    [[noreturn]] void AccessError(const char* typeName) const;
    // "%g is not a valid value for field '%s'. The allowed range is %g to %g"
    [[noreturn]] void RangeError(double value, double min, double max) const;

private:
    friend class TDataSet;
    friend class TFields;
    String GetDisplayOrEditText(bool displayText) const;
    void LayoutChanged();
    void Validate(const void* buffer);
    void Change();

    TDataSet* FDataSet = nullptr;
    String FFieldName;
    String FDisplayLabel;
    TFieldType FDataType;
    int FSize;
    TFieldKind FFieldKind = fkData;
    bool FReadOnly = false;
    bool FRequired = false;
    bool FVisible = true;
    TAlignment FAlignment = TAlignment::taLeftJustify;
    int FDisplayWidth = 0;
    int FFieldNo = 0;
    int FOffset = 0;
    // While OnValidate runs, reads see the value about to be stored.
    const void* FValidateBuffer = nullptr;
    bool FValidating = false;
};

// Single-byte (cp1251) text of at most Size characters; longer text is cut when stored.
class TStringField : public TField {
public:
    explicit TStringField(String fieldName, int size = 20);
    int DataSize() const override { return Size() + 1; }
    Variant NativeToVariant(const void* buffer) const override;

protected:
    TStringField(String fieldName, TFieldType type, int size);
    String GetAsString() const override;
    void SetAsStringImpl(const String& v) override;
    int32_t GetAsInteger() const override;
    void SetAsIntegerImpl(int32_t v) override;
    int64_t GetAsLargeInt() const override;
    void SetAsLargeIntImpl(int64_t v) override;
    double GetAsFloat() const override;
    void SetAsFloatImpl(double v) override;
    Currency GetAsCurrency() const override;
    void SetAsCurrencyImpl(Currency v) override;
    bool GetAsBoolean() const override;
    void SetAsBooleanImpl(bool v) override;
    TDateTime GetAsDateTime() const override;
    void SetAsDateTimeImpl(TDateTime v) override;
    Variant GetAsVariant() const override;
    void SetVarValue(const Variant& v) override;
};

// UTF-16 text of at most Size code units.
class TWideStringField : public TStringField {
public:
    explicit TWideStringField(String fieldName, int size = 20);
    int DataSize() const override { return (Size() + 1) * 2; }
    Variant NativeToVariant(const void* buffer) const override;

protected:
    String GetAsString() const override;
    void SetAsStringImpl(const String& v) override;
};

// Common base of the number fields: DisplayFormat / EditFormat pictures (FormatFloat).
class TNumericField : public TField {
public:
    using TField::TField;
    const String& DisplayFormat() const { return FDisplayFormat; }
    void SetDisplayFormat(const String& v) { FDisplayFormat = v; }
    const String& EditFormat() const { return FEditFormat; }
    void SetEditFormat(const String& v) { FEditFormat = v; }

private:
    String FDisplayFormat;
    String FEditFormat;
};

class TIntegerField : public TNumericField {
public:
    explicit TIntegerField(String fieldName);
    int DataSize() const override { return 4; }
    Variant NativeToVariant(const void* buffer) const override;
    String FormatValue(const Variant& value, bool displayText) const override;
    // 0/0 means the type's own range.
    int64_t MinValue = 0;
    int64_t MaxValue = 0;

protected:
    TIntegerField(String fieldName, TFieldType type);
    // The type's range of stored values.
    virtual int64_t TypeMin() const { return INT32_MIN; }
    virtual int64_t TypeMax() const { return INT32_MAX; }
    void StoreInteger(int64_t v);
    int64_t ReadInteger(bool& isNull) const;

    String GetAsString() const override;
    void SetAsStringImpl(const String& v) override;
    int32_t GetAsInteger() const override;
    void SetAsIntegerImpl(int32_t v) override;
    int64_t GetAsLargeInt() const override;
    void SetAsLargeIntImpl(int64_t v) override;
    double GetAsFloat() const override;
    void SetAsFloatImpl(double v) override;
    Currency GetAsCurrency() const override;
    void SetAsCurrencyImpl(Currency v) override;
    Variant GetAsVariant() const override;
    void SetVarValue(const Variant& v) override;
    String GetText(bool displayText) const override;
};

class TSmallintField : public TIntegerField {
public:
    explicit TSmallintField(String fieldName);
    int DataSize() const override { return 2; }
    Variant NativeToVariant(const void* buffer) const override;

protected:
    int64_t TypeMin() const override { return INT16_MIN; }
    int64_t TypeMax() const override { return INT16_MAX; }
};

class TWordField : public TIntegerField {
public:
    explicit TWordField(String fieldName);
    int DataSize() const override { return 2; }
    Variant NativeToVariant(const void* buffer) const override;

protected:
    int64_t TypeMin() const override { return 0; }
    int64_t TypeMax() const override { return UINT16_MAX; }
};

class TLargeintField : public TIntegerField {
public:
    explicit TLargeintField(String fieldName);
    int DataSize() const override { return 8; }
    Variant NativeToVariant(const void* buffer) const override;

protected:
    int64_t TypeMin() const override { return INT64_MIN; }
    int64_t TypeMax() const override { return INT64_MAX; }
    int32_t GetAsInteger() const override;   // raises when the value does not fit 32 bits
};

class TFloatField : public TNumericField {
public:
    explicit TFloatField(String fieldName);
    int DataSize() const override { return 8; }
    Variant NativeToVariant(const void* buffer) const override;
    String FormatValue(const Variant& value, bool displayText) const override;
    // Without a format picture: shown as money (the settings' currency form) rather than in general form.
    bool ShowAsCurrency = false;
    int Precision = 15;
    // 0/0 means no range check.
    double MinValue = 0;
    double MaxValue = 0;

protected:
    TFloatField(String fieldName, TFieldType type);
    String GetAsString() const override;
    void SetAsStringImpl(const String& v) override;
    int32_t GetAsInteger() const override;
    void SetAsIntegerImpl(int32_t v) override;
    int64_t GetAsLargeInt() const override;
    void SetAsLargeIntImpl(int64_t v) override;
    double GetAsFloat() const override;
    void SetAsFloatImpl(double v) override;
    Currency GetAsCurrency() const override;
    void SetAsCurrencyImpl(Currency v) override;
    Variant GetAsVariant() const override;
    void SetVarValue(const Variant& v) override;
    String GetText(bool displayText) const override;
};

// Money as an exact fixed-point amount (Currency, four decimals).
class TCurrencyField : public TFloatField {
public:
    explicit TCurrencyField(String fieldName);
    int DataSize() const override { return 8; }
    Variant NativeToVariant(const void* buffer) const override;
    String FormatValue(const Variant& value, bool displayText) const override;

protected:
    String GetAsString() const override;
    void SetAsStringImpl(const String& v) override;   // StrToCurr with the global FormatSettings
    int32_t GetAsInteger() const override;
    void SetAsIntegerImpl(int32_t v) override;
    int64_t GetAsLargeInt() const override;
    void SetAsLargeIntImpl(int64_t v) override;
    double GetAsFloat() const override;
    void SetAsFloatImpl(double v) override;
    Currency GetAsCurrency() const override;
    void SetAsCurrencyImpl(Currency v) override;
    Variant GetAsVariant() const override;
    void SetVarValue(const Variant& v) override;
};

class TBooleanField : public TField {
public:
    explicit TBooleanField(String fieldName);
    int DataSize() const override { return 2; }
    Variant NativeToVariant(const void* buffer) const override;
    // "True;False" by default: the texts for true and false.
    String DisplayValues = "True;False";

protected:
    String GetAsString() const override;
    void SetAsStringImpl(const String& v) override;
    bool GetAsBoolean() const override;
    void SetAsBooleanImpl(bool v) override;
    int32_t GetAsInteger() const override;
    void SetAsIntegerImpl(int32_t v) override;
    Variant GetAsVariant() const override;
    void SetVarValue(const Variant& v) override;
};

// Date and time fields; DisplayFormat as FormatDateTime pictures ("" = the settings' short forms).
class TDateTimeField : public TField {
public:
    explicit TDateTimeField(String fieldName);
    int DataSize() const override { return 8; }
    Variant NativeToVariant(const void* buffer) const override;
    String FormatValue(const Variant& value, bool displayText) const override;
    const String& DisplayFormat() const { return FDisplayFormat; }
    void SetDisplayFormat(const String& v) { FDisplayFormat = v; }

protected:
    TDateTimeField(String fieldName, TFieldType type);
    // Native <-> TDateTime by the field's type.
    TDateTime NativeToDateTime(const void* buffer) const;
    void StoreDateTime(TDateTime v);
    String GetAsString() const override;
    void SetAsStringImpl(const String& v) override;
    double GetAsFloat() const override;
    void SetAsFloatImpl(double v) override;
    TDateTime GetAsDateTime() const override;
    void SetAsDateTimeImpl(TDateTime v) override;
    Variant GetAsVariant() const override;
    void SetVarValue(const Variant& v) override;
    String GetText(bool displayText) const override;

private:
    String FDisplayFormat;
};

class TDateField : public TDateTimeField {
public:
    explicit TDateField(String fieldName);
    int DataSize() const override { return 4; }
};

class TTimeField : public TDateTimeField {
public:
    explicit TTimeField(String fieldName);
    int DataSize() const override { return 4; }
};

// The class for a field type (nullptr for types without one).
std::unique_ptr<TField> CreateFieldOfType(TFieldType type, const String& name, int size);
const char* FieldTypeName(TFieldType type);

// The data set's list of fields, in Index order.
class TFields {
public:
    explicit TFields(TDataSet* dataSet) : FDataSet(dataSet) {}
    int Count() const { return int(FList.size()); }
    TField* operator[](int index) const;   // raises EListError outside 0..Count-1
    TField* Fields(int index) const { return (*this)[index]; }
    TField* FindField(const String& name) const;    // case-insensitive (ASCII), nullptr when absent
    TField* FieldByName(const String& name) const;  // raises EDatabaseError "Field '%s' not found"
    TField* FieldByNumber(int fieldNo) const;       // nullptr when absent
    int IndexOf(const TField* field) const;

private:
    friend class TDataSet;
    friend class TField;
    TDataSet* FDataSet;
    std::vector<std::unique_ptr<TField>> FList;
};

// ---- Data set ----

using TDataSetNotifyEvent = std::function<void(TDataSet* dataSet)>;
using TFilterRecordEvent = std::function<void(TDataSet* dataSet, bool& accept)>;
using TDataSetErrorEvent = std::function<void(TDataSet* dataSet, EDatabaseError& e, TDataAction& action)>;

class TDataSet : public TComponent {
public:
    explicit TDataSet(TComponent* owner = nullptr);
    ~TDataSet() override;

    // Opening and state
    void Open() { SetActive(true); }
    void Close() { SetActive(false); }
    bool Active() const { return FState != dsInactive && FState != dsOpening; }
    virtual void SetActive(bool value);
    TDataSetState State() const { return FState; }
    bool Modified() const { return FModified; }
    bool CanModify() const { return GetCanModify(); }
    bool DefaultFields() const { return FDefaultFields; }

    // Navigation
    void First();
    void Last();
    void Next() { MoveBy(1); }
    void Prior() { MoveBy(-1); }
    int MoveBy(int distance);   // the distance actually moved
    bool Eof() const { return FEOF; }
    bool Bof() const { return FBOF; }
    bool IsEmpty() const;
    int RecordCount() const { return GetRecordCount(); }
    int RecNo() const { return GetRecNo(); }
    virtual void SetRecNo(int value);
    void Refresh();
    void Resync(TResyncMode mode);

    // Bookmarks
    TBookmark GetBookmark() const;    // empty when there is no current record
    void GotoBookmark(const TBookmark& bookmark);
    void FreeBookmark(TBookmark& bookmark) { bookmark.clear(); }
    TBookmark Bookmark() const { return GetBookmark(); }
    void SetBookmark(const TBookmark& bookmark) { GotoBookmark(bookmark); }
    bool BookmarkAvailable() const;
    virtual bool BookmarkValid(const TBookmark& bookmark);
    virtual int CompareBookmarks(const TBookmark& a, const TBookmark& b);
    int BookmarkSize() const { return FBookmarkSize; }

    // Editing
    void Append();
    void Insert();
    void Edit();
    void Post();
    void Cancel();
    void Delete();
    // A whole record at once, values in Fields order (unassigned leaves a field as it is, null clears it);
    // posts at once, without OnNewRecord and the insert events, as the class library does.
    void AppendRecord(std::initializer_list<Variant> values);
    void InsertRecord(std::initializer_list<Variant> values);
    void SetFields(std::initializer_list<Variant> values);
    void CheckBrowseMode();
    void UpdateRecord();
    void ClearFields();

    // Fields
    TFields& Fields() { return FFields; }
    const TFields& Fields() const { return FFields; }
    int FieldCount() const { return FFields.Count(); }
    TField* FieldByName(const String& name) const { return FFields.FieldByName(name); }
    TField* FindField(const String& name) const { return FFields.FindField(name); }
    TFieldDefs& FieldDefs() { return FFieldDefs; }
    const TFieldDefs& FieldDefs() const { return FFieldDefs; }
    // Appends a field object before opening; the data set owns it.
    TField* AddField(std::unique_ptr<TField> field);
    template <class F, class... A>
    F* AddField(A&&... args)
    {
        return static_cast<F*>(AddField(std::make_unique<F>(std::forward<A>(args)...)));
    }
    // The fields named in "A;B" (semicolon separated), in that order; raises for an unknown name.
    std::vector<TField*> GetFieldList(const String& fieldNames) const;
    int CalcFieldsSize() const { return FCalcFieldsSize; }

    // Search: Locate moves to the first record whose fields "A;B" equal the values (an array for several
    // fields); a null key value matches no record. Lookup gives the result fields ("X" or "X;Y" as an
    // array) of the first such record, or null, without moving.
    virtual bool Locate(const String& keyFields, const Variant& keyValues, TLocateOptions options);
    virtual Variant Lookup(const String& keyFields, const Variant& keyValues, const String& resultFields);

    // Filtering: the data set applies OnFilterRecord (and Filter where it supports it) while Filtered is on.
    bool Filtered() const { return FFiltered; }
    virtual void SetFiltered(bool value);
    const String& Filter() const { return FFilterText; }
    virtual void SetFilterText(const String& value);
    void SetOnFilterRecord(TFilterRecordEvent handler);
    // Asks the data set to apply its filter anew (a handler's conditions changed).
    void FilterChanged();
    const TFilterRecordEvent& OnFilterRecord() const { return FOnFilterRecord; }

    // Views
    void DisableControls();
    void EnableControls();
    bool ControlsDisabled() const { return FDisableCount != 0; }

    // Raw field access of the record the state selects (browse/edit/insert: the active buffer;
    // dsCalcFields: the buffer being calculated; dsFilter: the buffer being filtered).
    virtual bool GetFieldData(TField* field, void* buffer);
    virtual void SetFieldData(TField* field, const void* buffer);

    // Events
    TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;
    TDataSetNotifyEvent BeforeInsert, AfterInsert, BeforeEdit, AfterEdit, BeforePost, AfterPost;
    TDataSetNotifyEvent BeforeCancel, AfterCancel, BeforeDelete, AfterDelete, BeforeScroll, AfterScroll;
    TDataSetNotifyEvent OnNewRecord, OnCalcFields;
    TDataSetErrorEvent OnPostError, OnDeleteError, OnEditError;

    // ---- The record-buffer protocol (overridden by derived data sets) ----
protected:
    virtual TRecordBuffer AllocRecordBuffer() = 0;
    virtual void FreeRecordBuffer(TRecordBuffer& buffer) = 0;
    virtual void InternalInitRecord(TRecordBuffer buffer);
    virtual TGetResult GetRecord(TRecordBuffer buffer, TGetMode getMode, bool doCheck) = 0;
    virtual int GetRecordSize();
    virtual void GetBookmarkData(TRecordBuffer buffer, TBookmark& data);   // data arrives sized BookmarkSize
    virtual void SetBookmarkData(TRecordBuffer buffer, const TBookmark& data);
    virtual TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer);
    virtual void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag value);
    virtual void InternalGotoBookmark(const TBookmark& bookmark);
    virtual void InternalSetToRecord(TRecordBuffer buffer);
    virtual void InternalFirst() = 0;
    virtual void InternalLast() = 0;
    virtual void InternalAddRecord(TRecordBuffer buffer, bool append);
    virtual void InternalPost();
    virtual void InternalDelete();
    virtual void InternalCancel();
    virtual void InternalEdit();
    virtual void InternalInsert();
    virtual void InternalRefresh();
    virtual int GetRecordCount() const;   // -1 when the data set cannot tell
    virtual int GetRecNo() const;         // -1 when the data set cannot tell
    virtual bool IsCursorOpen() const = 0;
    virtual void InternalInitFieldDefs() = 0;
    virtual void InternalOpen() = 0;
    virtual void InternalClose() = 0;
    virtual void InternalHandleException();
    virtual bool GetCanModify() const;
    virtual void DataEvent(TDataEvent event, intptr_t info);
    virtual void ClearCalcFields(TRecordBuffer buffer);
    virtual void GetCalcFields(TRecordBuffer buffer);
    virtual void CalculateFields(TRecordBuffer buffer);
    virtual void CreateFields();
    virtual void DefChanged();
    virtual void DoOnNewRecord();
    // Called when Filtered, Filter or OnFilterRecord change (and by FilterChanged); default: First when active.
    virtual void DoFilterChanged();

    // Helpers for derived data sets
    void DestroyFields();                 // removes every field (used when they were created by CreateFields)
    void BindFields(bool binding);
    void SetBookmarkSize(int size) { FBookmarkSize = size; }
    TRecordBuffer ActiveBuffer() const { return FActiveBuffer; }
    TRecordBuffer CalcBuffer() const { return FCalcBuffer; }
    TRecordBuffer FilterBuffer() const { return FFilterBuffer; }
    // Whether the active buffer holds a record (false for an empty data set).
    bool HasActiveRecord() const { return FHasRecord; }
    // Runs OnFilterRecord for a fetched buffer in dsFilter state; true when the record is accepted.
    bool FilterRecord(TRecordBuffer buffer);
    TDataSetState SetTempState(TDataSetState value);
    void RestoreState(TDataSetState value);
    void SetState(TDataSetState value);
    void CheckActive() const;             // "Cannot perform this operation on a closed dataset"
    void CheckInactive() const;           // "Cannot perform this operation on an open dataset"
    void CursorPosChanged() { FCursorSynced = false; }
    void UpdateCursorPos();
    void ClearBuffers();
    void CheckRequiredFields();
    void CheckOperation(const std::function<void()>& operation, const TDataSetErrorEvent& errorEvent);
    void SetModified(bool value) { FModified = value; }
    void InitRecord(TRecordBuffer buffer);
    // Key matching shared by Locate and Lookup: the key values of n fields (one value, or an array of n);
    // false when the count does not match or a key value is null or unassigned.
    static bool SplitKeyValues(const Variant& keyValues, size_t count, std::vector<Variant>& keys);
    // A field value against a key value: text compares as text when options are given (case-blind, prefix);
    // otherwise variant equality, a failed conversion counting as no match; null matches nothing.
    static bool KeyMatches(const Variant& fieldValue, const Variant& key, TLocateOptions options);
    void DoBeforeScroll();
    void DoAfterScroll();
    // Closes without the Before/AfterClose events; for destructors of derived data sets.
    void CloseForDestruction();

private:
    friend class TDataSource;
    friend class TField;
    friend class TFieldDefs;
    void OpenCursor();
    void CloseCursor();
    void AllocateBuffers();
    void FreeBuffers();
    bool FetchInto(TGetMode mode);   // fetches into the spare buffer and makes it active on grOK
    void BeginInsertAppend();
    void EndInsertAppend();
    // The common end of AppendRecord and InsertRecord: fills the prepared record, adds it at once.
    void AddQuickRecord(std::initializer_list<Variant> values, bool append);
    void NotifyDataSources(TDataEvent event, intptr_t info);
    void AddDataSource(TDataSource* source);
    void RemoveDataSource(TDataSource* source);
    void RemoveField(TField* field);
    void UpdateCalcFields();
    class CandidateAsActive;

    TDataSetState FState = dsInactive;
    TFields FFields;
    TFieldDefs FFieldDefs;
    std::vector<TDataSource*> FDataSources;
    TRecordBuffer FActiveBuffer = nullptr;
    TRecordBuffer FSpareBuffer = nullptr;
    TRecordBuffer FCalcBuffer = nullptr;
    TRecordBuffer FFilterBuffer = nullptr;
    bool FHasRecord = false;
    bool FCursorSynced = false;   // the derived cursor stands on the active buffer's record
    bool FBOF = true;
    bool FEOF = true;
    bool FModified = false;
    bool FDefaultFields = false;
    bool FFiltered = false;
    String FFilterText;
    TFilterRecordEvent FOnFilterRecord;
    int FBookmarkSize = 0;
    int FCalcFieldsSize = 0;
    int FDisableCount = 0;
    TDataSetState FDisableState = dsInactive;
    TDataEvent FEnableEvent = deDataSetChange;
    bool FDestroying = false;
};

// ---- Data source and data link ----

class TDataSource : public TComponent {
public:
    explicit TDataSource(TComponent* owner = nullptr);
    ~TDataSource() override;

    TDataSet* DataSet() const { return FDataSet; }
    void SetDataSet(TDataSet* dataSet);
    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool value);
    bool AutoEdit() const { return FAutoEdit; }
    void SetAutoEdit(bool value) { FAutoEdit = value; }
    // The data set's state, dsInactive without a data set or while disabled.
    TDataSetState State() const { return FState; }
    // Puts the data set into edit mode when AutoEdit allows and it is browsing.
    void Edit();
    bool IsLinkedTo(const TDataSet* dataSet) const;

    std::function<void(TDataSource* sender, TField* field)> OnDataChange;   // field nullptr: the whole record
    std::function<void(TDataSource* sender)> OnStateChange;
    std::function<void(TDataSource* sender)> OnUpdateData;

private:
    friend class TDataSet;
    friend class TDataLink;
    void DataEvent(TDataEvent event, intptr_t info);
    void NotifyDataLinks(TDataEvent event, intptr_t info);
    void NotifyLinkTypes(TDataEvent event, intptr_t info, bool linkType);
    void UpdateState();
    void DataSetDestroyed();

    TDataSet* FDataSet = nullptr;
    bool FEnabled = true;
    bool FAutoEdit = true;
    TDataSetState FState = dsInactive;
    std::vector<TDataLink*> FDataLinks;
};

class TDataLink {
public:
    TDataLink();
    virtual ~TDataLink();
    TDataLink(const TDataLink&) = delete;
    TDataLink& operator=(const TDataLink&) = delete;

    TDataSource* DataSource() const { return FDataSource; }
    void SetDataSource(TDataSource* source);
    TDataSet* DataSet() const;
    bool Active() const { return FActive; }       // the data source is enabled and its data set open
    bool Editing() const { return FEditing; }     // the data set is in edit or insert state
    bool ReadOnly() const { return FReadOnly; }
    void SetReadOnly(bool value);
    // Puts the data set into edit state through the data source (AutoEdit); true when it is editing then.
    bool Edit();
    // Asks the link to write pending edits (UpdateData) now.
    void UpdateRecord();
    // One record window: the current record only.
    int ActiveRecord() const { return 0; }
    int BufferCount() const { return 1; }
    int RecordCount() const;   // 1 with a current record, else 0

protected:
    virtual void ActiveChanged() {}
    virtual void CheckBrowseMode() {}
    virtual void DataSetChanged() { RecordChanged(nullptr); }
    virtual void DataSetScrolled(int distance) { (void)distance; DataSetChanged(); }
    virtual void EditingChanged() {}
    virtual void FocusControl(TField* field) { (void)field; }
    virtual void LayoutChanged() { DataSetChanged(); }
    virtual void RecordChanged(TField* field) { (void)field; }
    virtual void UpdateData() {}

private:
    friend class TDataSource;
    void DataEvent(TDataEvent event, intptr_t info);
    void UpdateState();

    TDataSource* FDataSource = nullptr;
    bool FActive = false;
    bool FEditing = false;
    bool FReadOnly = false;
    bool FUpdating = false;
};

// Handy state sets.
inline bool IsEditState(TDataSetState s) { return s == dsEdit || s == dsInsert; }
