// TDataSet: opening, navigation, editing and the record-buffer machinery around a derived data set's cursor.
#include <algorithm>
#include <utility>

#include "platform/db/DB.h"
#include "platform/rtl/Format.h"

namespace {

// Restores the state a temporary state replaced, on every path.
class TempState {
public:
    // saved_ and savedModified_ are filled in the initializer list, before the body overwrites
    // state, so the destructor puts back what the caller had.
    TempState(TDataSetState& state, bool& modified, int& disableCount, TDataSetState temp)
        : state_(state), modified_(modified), disableCount_(disableCount), saved_(state), savedModified_(modified)
    {
        state_ = temp;
        // While the count is above zero, DataEvent passes nothing to the data sources, so views do
        // not see the temporary state.
        ++disableCount_;
    }
    ~TempState()
    {
        state_ = saved_;
        modified_ = savedModified_;
        --disableCount_;
    }
    // A copy would run the destructor twice and lower the disable count once too often.
    TempState(const TempState&) = delete;
    TempState& operator=(const TempState&) = delete;

private:
    TDataSetState& state_;
    bool& modified_;
    int& disableCount_;
    TDataSetState saved_;
    bool savedModified_;
};

}  // namespace

TDataSet::TDataSet(TComponent* owner) : TComponent(owner), FFields(this), FFieldDefs(this) {}

TDataSet::~TDataSet()
{
    // Iterates over a copy, because a state handler run by DataSetDestroyed may change the list of
    // sources.
    const std::vector<TDataSource*> sources = FDataSources;
    for (TDataSource* s : sources) s->DataSetDestroyed();
}

// ---- Opening and closing ----

void TDataSet::SetActive(bool value)
{
    // Setting the value it already has does nothing and fires no events. On opening, the state
    // turns to dsBrowse only after OpenCursor has fetched the first record, so views that react to
    // the change find data. If OpenCursor throws, AfterOpen does not run.
    if (value == Active()) return;
    if (value) {
        if (BeforeOpen) BeforeOpen(this);
        OpenCursor();
        SetState(dsBrowse);
        if (AfterOpen) AfterOpen(this);
        if (!IsEmpty()) DoAfterScroll();
    } else {
        if (!FDestroying && BeforeClose) BeforeClose(this);
        // The state changes before the cursor closes, so the views have let go of the record by
        // the time CloseCursor frees the buffers.
        SetState(dsInactive);
        CloseCursor();
        if (!FDestroying && AfterClose) AfterClose(this);
    }
}

void TDataSet::CloseForDestruction()
{
    // Keeps BeforeClose and AfterClose from firing while the object is going away. The TDataSet
    // destructor does not close the cursor, and closing ends in the derived class's InternalClose,
    // so this must run while the derived object still exists.
    FDestroying = true;
    try {
        SetActive(false);
    } catch (...) {
        // A destructor must not throw; the buffers are freed by CloseCursor before anything can fail.
    }
}

void TDataSet::OpenCursor()
{
    // Read before InternalOpen: if no fields exist at this point, those that appear during opening
    // belong to this one session, and CloseCursor destroys them again. Fields added beforehand
    // through AddField survive a close.
    FDefaultFields = FFields.Count() == 0;
    try {
        InternalOpen();
        AllocateBuffers();
        // With FHasRecord false, the UpdateCursorPos inside FetchInto returns at once and leaves
        // the cursor where InternalFirst puts it.
        ClearBuffers();
        InternalFirst();
        // InternalFirst leaves the cursor before the first record, so reading the next one yields
        // the first. An empty result is no error: FBOF and FEOF are then both true.
        FHasRecord = FetchInto(gmNext);
        FBOF = true;
        FEOF = !FHasRecord;
    } catch (...) {
        // Leave the data set closed and consistent: no buffers, no cursor, no fields it made itself.
        FreeBuffers();
        // A second failure while closing is swallowed, so the throw below passes on the exception
        // that stopped the opening.
        try {
            InternalClose();
        } catch (...) {
        }
        BindFields(false);
        if (FDefaultFields) DestroyFields();
        FDefaultFields = false;
        // Set directly and not through SetState: SetActive has not announced dsBrowse yet, so
        // there is no change to tell the sources.
        FState = dsInactive;
        throw;
    }
}

void TDataSet::CloseCursor()
{
    FreeBuffers();
    // The cleanup sits in a destructor so that the fields are unbound and session-made ones
    // destroyed even if InternalClose throws. It runs after InternalClose, which still finds the
    // fields bound.
    struct Reset {
        TDataSet* d;
        ~Reset()
        {
            d->BindFields(false);
            if (d->FDefaultFields) d->DestroyFields();
            d->FDefaultFields = false;
        }
    } reset{this};
    InternalClose();
}

void TDataSet::AllocateBuffers()
{
    // Two buffers are enough for one visible record: a fetch fills the spare one and swaps it in
    // on success, so a failed read leaves the active record intact.
    FActiveBuffer = AllocRecordBuffer();
    FSpareBuffer = AllocRecordBuffer();
}

void TDataSet::FreeBuffers()
{
    // The null checks let this run after a failed open, when one or both buffers were not
    // allocated.
    if (FActiveBuffer) FreeRecordBuffer(FActiveBuffer);
    if (FSpareBuffer) FreeRecordBuffer(FSpareBuffer);
    // FCalcBuffer and FFilterBuffer only point at buffers owned elsewhere, so they are reset and
    // not freed.
    FActiveBuffer = FSpareBuffer = FCalcBuffer = FFilterBuffer = nullptr;
    FHasRecord = false;
    FCursorSynced = false;
    FBOF = FEOF = true;
}

void TDataSet::CheckActive() const
{
    if (!Active()) DatabaseError("Cannot perform this operation on a closed dataset", this);
}

void TDataSet::CheckInactive() const
{
    if (Active()) DatabaseError("Cannot perform this operation on an open dataset", this);
}

void TDataSet::SetState(TDataSetState value)
{
    // A real change of state clears FModified, so each edit or insert starts out unmodified;
    // setting the same state again keeps the flag and sends no event.
    if (FState == value) return;
    FState = value;
    FModified = false;
    DataEvent(deUpdateState, 0);
}

TDataSetState TDataSet::SetTempState(TDataSetState value)
{
    // Must be paired with RestoreState, given the value returned here. The raised disable count
    // mutes the data sources in between, and a missed restore would leave them muted. FModified is
    // not saved.
    const TDataSetState old = FState;
    FState = value;
    ++FDisableCount;
    return old;
}

void TDataSet::RestoreState(TDataSetState value)
{
    FState = value;
    --FDisableCount;
}

// ---- Fields ----

TField* TDataSet::AddField(std::unique_ptr<TField> field)
{
    // Takes ownership of the field. Each check comes before the list is touched, so a rejected
    // field is destroyed with its unique_ptr and the list stays as it was. The returned pointer is
    // borrowed and stays valid until DestroyFields.
    CheckInactive();
    if (!field) DatabaseError("Field missing", this);
    if (!ValidFieldSize(field->DataType(), field->Size())) DatabaseError("Invalid field size", this);
    if (FFields.FindField(field->FieldName()))
        DatabaseError(Format("Duplicate field name '%s'", {field->FieldName()}), this);
    field->FDataSet = this;
    FFields.FList.push_back(std::move(field));
    return FFields.FList.back().get();
}

void TDataSet::CreateFields()
{
    for (int i = 0; i < FFieldDefs.Count(); ++i) FFieldDefs[i]->CreateField(this);
}

void TDataSet::DestroyFields()
{
    // Ends the life of the fields, so pointers from AddField or GetFieldList must not be used
    // afterwards.
    FFields.FList.clear();
}

void TDataSet::BindFields(bool binding)
{
    // Binding ties data fields to the cursor's definitions by name and lays out the other fields
    // one after another in the calculated area. With value sizes 4 and 8, the offsets are 0 and 5
    // and the total is 14. Unbinding resets the total to 0, which turns GetCalcFields into a
    // no-op.
    FCalcFieldsSize = 0;
    for (const auto& f : FFields.FList) {
        if (!binding) {
            if (f->FFieldKind == fkData) f->FFieldNo = 0;
            continue;
        }
        if (f->FFieldKind == fkData) {
            const TFieldDef* def = FFieldDefs.Find(f->FieldName());
            // A field created before opening may disagree with what the cursor delivers; opening
            // then fails here, before a value is read with the wrong type.
            if (def->DataType() != f->DataType())
                DatabaseError(Format("Type mismatch for field '%s', expecting: %s actual: %s",
                                     {f->DisplayName(), FieldTypeName(f->DataType()), FieldTypeName(def->DataType())}),
                              this);
            f->FFieldNo = def->FieldNo();
        } else {
            f->FFieldNo = 0;
            f->FOffset = FCalcFieldsSize;
            FCalcFieldsSize += f->DataSize() + 1;   // a flag byte, then the value
        }
    }
}

void TDataSet::DefChanged() {}

std::vector<TField*> TDataSet::GetFieldList(const String& fieldNames) const
{
    // Splits a semicolon list, trims each name and skips blank ones. For "ID;;Name" pos goes 0, 3,
    // 4, 9: the part at 3 is blank and dropped, and 9 is past the length of 8, so the loop ends
    // with two fields in the order written.
    std::vector<TField*> list;
    size_t pos = 0;
    while (pos <= fieldNames.size()) {
        size_t semi = fieldNames.find(';', pos);
        if (semi == String::npos) semi = fieldNames.size();
        const String name = Trim(std::string_view(fieldNames).substr(pos, semi - pos));
        if (!name.empty()) list.push_back(FieldByName(name));
        pos = semi + 1;
    }
    return list;
}

// ---- Buffers and the cursor ----

void TDataSet::ClearBuffers()
{
    // Resets flags only; the buffers stay allocated and their bytes untouched. Afterwards
    // UpdateCursorPos does nothing until a record is present again.
    FHasRecord = false;
    FCursorSynced = false;
    FBOF = FEOF = true;
}

void TDataSet::UpdateCursorPos()
{
    // Moves the derived class's cursor to the record the active buffer shows. Fetches and scans
    // may leave it elsewhere, so operations that work relative to the current record call this
    // first. FCursorSynced saves a repeated move.
    if (!FHasRecord || FCursorSynced) return;
    switch (GetBookmarkFlag(FActiveBuffer)) {
    case bfCurrent:
    // An inserted record is placed by the bookmark Insert copied into it, so it can be located
    // before it is stored.
    case bfInserted: InternalSetToRecord(FActiveBuffer); break;
    case bfBOF: InternalFirst(); break;
    case bfEOF: InternalLast(); break;
    }
    FCursorSynced = true;
}

bool TDataSet::FetchInto(TGetMode mode)
{
    // Steps must start from the visible record, even when the last attempt ran off an end.
    UpdateCursorPos();
    if (GetRecord(FSpareBuffer, mode, true) == grOK) {
        // Only success swaps the buffers. On any other result FHasRecord and the active buffer
        // stay as they are, so running past the last record keeps that record on view.
        std::swap(FActiveBuffer, FSpareBuffer);
        FHasRecord = true;
        FCursorSynced = true;
        return true;
    }
    // The cursor now stands on a crack, not on the active record.
    FCursorSynced = false;
    return false;
}

void TDataSet::Resync(TResyncMode mode)
{
    // Reloads the active record from where the cursor stands, so callers must position it first.
    // Only rmExact is tested: with it, the record at the cursor must be readable or an error is
    // raised.
    if (mode & rmExact) {
        CursorPosChanged();
        if (GetRecord(FSpareBuffer, gmCurrent, true) != grOK) DatabaseError("Record not found", this);
    } else if (GetRecord(FSpareBuffer, gmCurrent, false) != grOK && GetRecord(FSpareBuffer, gmNext, false) != grOK &&
               GetRecord(FSpareBuffer, gmPrior, false) != grOK) {
        ClearBuffers();
        DataEvent(deDataSetChange, 0);
        return;
    }
    std::swap(FActiveBuffer, FSpareBuffer);
    FHasRecord = true;
    FCursorSynced = true;
    // Both ends are reported as not reached, even if the record is the first or last; the next
    // MoveBy that fails to fetch sets the flag again.
    FBOF = FEOF = false;
    DataEvent(deDataSetChange, 0);
}

void TDataSet::InitRecord(TRecordBuffer buffer)
{
    InternalInitRecord(buffer);
    ClearCalcFields(buffer);
    // Insert and Append overwrite this flag when the record belongs at the very start or end.
    SetBookmarkFlag(buffer, bfInserted);
}

// ---- Navigation ----

void TDataSet::DoBeforeScroll()
{
    if (BeforeScroll) BeforeScroll(this);
}

void TDataSet::DoAfterScroll()
{
    if (AfterScroll) AfterScroll(this);
}

void TDataSet::First()
{
    // Ends a pending edit while its record is still in the active buffer; after ClearBuffers it
    // could no longer be posted.
    CheckBrowseMode();
    DoBeforeScroll();
    // Without this, FetchInto would first move the cursor back to the old record and undo
    // InternalFirst.
    ClearBuffers();
    InternalFirst();
    FHasRecord = FetchInto(gmNext);
    FBOF = true;
    FEOF = !FHasRecord;
    DataEvent(deDataSetChange, 0);
    DoAfterScroll();
}

void TDataSet::Last()
{
    CheckBrowseMode();
    DoBeforeScroll();
    // Same order as in First, from the other end: forget the old record, go behind the last one,
    // then read backwards.
    ClearBuffers();
    InternalLast();
    FHasRecord = FetchInto(gmPrior);
    FEOF = true;
    FBOF = !FHasRecord;
    DataEvent(deDataSetChange, 0);
    DoAfterScroll();
}

int TDataSet::MoveBy(int distance)
{
    CheckBrowseMode();
    int moved = 0;
    // Returns how far it really moved, with sign. From record 3 of 5, MoveBy(4) fetches 4 and 5,
    // fails on the next, sets FEOF and returns 2 with record 5 still active. At an end already
    // reached it returns 0 without events.
    if ((distance > 0 && !FEOF) || (distance < 0 && !FBOF)) {
        FBOF = FEOF = false;
        DoBeforeScroll();
        while (distance > 0) {
            if (!FetchInto(gmNext)) { FEOF = true; break; }
            --distance;
            ++moved;
        }
        while (distance < 0) {
            if (!FetchInto(gmPrior)) { FBOF = true; break; }
            ++distance;
            --moved;
        }
        // Carries the distance actually moved, not the one asked for, so views can shift by the
        // right amount; it may be 0.
        DataEvent(deDataSetScroll, moved);
        DoAfterScroll();
    }
    return moved;
}

bool TDataSet::IsEmpty() const
{
    return !FHasRecord;
}

void TDataSet::SetRecNo(int value)
{
    (void)value;
}

void TDataSet::Refresh()
{
    CheckBrowseMode();
    // Resync(0) looks around the cursor, so the cursor has to stand on the visible record before
    // the data is re-read.
    UpdateCursorPos();
    InternalRefresh();
    Resync(0);
}

// ---- Bookmarks ----

bool TDataSet::BookmarkAvailable() const
{
    // A record being inserted is flagged differently from bfCurrent and so has no bookmark of its
    // own yet. The const_cast is there because GetBookmarkFlag is not const.
    return (FState == dsBrowse || FState == dsEdit || FState == dsInsert) && FHasRecord &&
           const_cast<TDataSet*>(this)->GetBookmarkFlag(FActiveBuffer) == bfCurrent;
}

TBookmark TDataSet::GetBookmark() const
{
    TBookmark b;
    // An empty bookmark means there is none; GotoBookmark ignores it, so saving and restoring a
    // position also works on an empty data set.
    if (!BookmarkAvailable() || FBookmarkSize <= 0) return b;
    b.resize(size_t(FBookmarkSize));
    const_cast<TDataSet*>(this)->GetBookmarkData(FActiveBuffer, b);
    return b;
}

void TDataSet::GotoBookmark(const TBookmark& bookmark)
{
    if (bookmark.empty()) return;
    CheckBrowseMode();
    DoBeforeScroll();
    InternalGotoBookmark(bookmark);
    // Raises an error if no record can be read at the bookmark; AfterScroll then does not fire.
    Resync(rmExact | rmCenter);
    DoAfterScroll();
}

bool TDataSet::BookmarkValid(const TBookmark& bookmark)
{
    (void)bookmark;
    // The base class knows no bookmark format, so it accepts none and, below, tells none apart.
    return false;
}

int TDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b)
{
    (void)a;
    (void)b;
    return 0;
}

// ---- Editing ----

void TDataSet::CheckBrowseMode()
{
    // Called before navigation and search so that no pending edit is lost when the active buffer
    // changes. An edited record is posted, an untouched one cancelled.
    CheckActive();
    DataEvent(deCheckBrowseMode, 0);
    if (FState == dsEdit || FState == dsInsert) {
        // Must come before FModified is read: views write their pending input into the fields
        // here, and that is what may set the flag.
        UpdateRecord();
        if (FModified) Post();
        else Cancel();
    } else if (FState == dsSetKey) {
        // In this state the Post of this class collects the views' values and returns without
        // storing a record.
        Post();
    }
}

void TDataSet::UpdateRecord()
{
    if (FState != dsEdit && FState != dsInsert && FState != dsSetKey)
        DatabaseError("Dataset not in edit or insert mode", this);
    DataEvent(deUpdateRecord, 0);
}

void TDataSet::BeginInsertAppend()
{
    // The checks and both events come before any buffer changes, so an exception from a handler
    // leaves the current record as it was.
    CheckBrowseMode();
    if (!CanModify()) DatabaseError("Cannot modify a read-only dataset", this);
    if (BeforeInsert) BeforeInsert(this);
    DoBeforeScroll();
}

void TDataSet::EndInsertAppend()
{
    // The state is set before OnNewRecord runs, so the handler can fill fields of the new record.
    SetState(dsInsert);
    try {
        DoOnNewRecord();
    } catch (...) {
        // The new record still holds the position it was to go to. The cursor moves there first,
        // then Resync replaces the abandoned record with a stored one.
        UpdateCursorPos();
        SetState(dsBrowse);
        Resync(0);
        throw;
    }
    // Values set by OnNewRecord do not count as input, so leaving the record untouched cancels it
    // in CheckBrowseMode.
    FModified = false;
    DataEvent(deDataSetChange, 0);
    if (AfterInsert) AfterInsert(this);
    DoAfterScroll();
}

void TDataSet::DoOnNewRecord()
{
    if (OnNewRecord) OnNewRecord(this);
}

void TDataSet::Insert()
{
    BeginInsertAppend();
    // The new record carries the bookmark of the record it is inserted before, so the cursor can be put there.
    const TBookmark oldCurrent = GetBookmark();
    // Positions the cursor while the active buffer still holds the old record; after the swap that
    // position is known only through the copied bookmark.
    UpdateCursorPos();
    const bool wasEmpty = !FHasRecord;
    std::swap(FActiveBuffer, FSpareBuffer);
    InitRecord(FActiveBuffer);
    // With no record to insert before, bfBOF makes UpdateCursorPos go to the start and no bookmark
    // is needed.
    if (wasEmpty) SetBookmarkFlag(FActiveBuffer, bfBOF);
    else if (!oldCurrent.empty()) SetBookmarkData(FActiveBuffer, oldCurrent);
    FHasRecord = true;
    // Forces the next UpdateCursorPos to position by the new record's flag and bookmark.
    FCursorSynced = false;
    FEOF = false;
    InternalInsert();
    EndInsertAppend();
}

void TDataSet::Append()
{
    BeginInsertAppend();
    // No neighbour is needed here, so the active buffer is simply reused; bfEOF makes
    // UpdateCursorPos go to the end.
    ClearBuffers();
    InitRecord(FActiveBuffer);
    SetBookmarkFlag(FActiveBuffer, bfEOF);
    FHasRecord = true;
    FBOF = false;
    FEOF = true;
    InternalInsert();
    EndInsertAppend();
}

void TDataSet::Edit()
{
    if (FState == dsEdit || FState == dsInsert) return;
    // An empty data set has nothing to edit, so editing it starts an insert.
    if (!FHasRecord) {
        Insert();
        return;
    }
    CheckBrowseMode();
    if (!CanModify()) DatabaseError("Cannot modify a read-only dataset", this);
    if (BeforeEdit) BeforeEdit(this);
    UpdateCursorPos();
    // dsEdit is entered only after InternalEdit succeeds; if it fails for good, the data set stays
    // in dsBrowse.
    CheckOperation([this] { InternalEdit(); }, OnEditError);
    GetCalcFields(FActiveBuffer);
    SetState(dsEdit);
    DataEvent(deRecordChange, 0);
    if (AfterEdit) AfterEdit(this);
}

void TDataSet::CheckRequiredFields()
{
    // Stops at the first empty required field. Read-only fields are exempt, as are calculated and
    // lookup fields, which are not stored data.
    for (const auto& f : FFields.FList)
        if (f->Required() && !f->ReadOnly() && f->FieldKind() == fkData && f->IsNull())
            DatabaseError(Format("Field '%s' must have a value", {f->DisplayName()}));
}

void TDataSet::CheckOperation(const std::function<void()>& operation, const TDataSetErrorEvent& errorEvent)
{
    for (;;) {
        try {
            operation();
            return;
        } catch (EDatabaseError& e) {
            // The default is daFail, so without a handler the original exception goes on to the
            // caller. An answer other than daFail or daAbort runs the operation again: a handler
            // that asks for this twice gives three attempts if the third succeeds. Other exception
            // types pass straight through.
            TDataAction action = daFail;
            if (errorEvent) errorEvent(this, e, action);
            if (action == daFail) throw;
            if (action == daAbort) Abort();
        }
    }
}

void TDataSet::Post()
{
    // Raises an error outside edit, insert and key states. In dsSetKey the views' values are taken
    // over and the next line returns.
    UpdateRecord();
    if (FState != dsEdit && FState != dsInsert) return;
    DataEvent(deCheckBrowseMode, 0);
    // Runs before the required fields are checked, so a handler can still supply missing values.
    if (BeforePost) BeforePost(this);
    CheckRequiredFields();
    UpdateCursorPos();
    // If this fails, the state and the active buffer stay as they are and the user can correct the
    // record and post again.
    CheckOperation([this] { InternalPost(); }, OnPostError);
    SetState(dsBrowse);
    Resync(0);
    if (AfterPost) AfterPost(this);
}

void TDataSet::Cancel()
{
    if (FState != dsEdit && FState != dsInsert) return;
    DataEvent(deCheckBrowseMode, 0);
    if (BeforeCancel) BeforeCancel(this);
    // The cursor returns to the record's place, so that Resync reads the stored values over the
    // edited ones.
    UpdateCursorPos();
    InternalCancel();
    SetState(dsBrowse);
    Resync(0);
    if (AfterCancel) AfterCancel(this);
}

void TDataSet::Delete()
{
    CheckActive();
    // A record that was never stored needs no deletion; dropping the insert is enough.
    if (FState == dsInsert || FState == dsSetKey) {
        Cancel();
        return;
    }
    if (!FHasRecord) DatabaseError("Cannot perform this operation on an empty dataset", this);
    DataEvent(deCheckBrowseMode, 0);
    if (BeforeDelete) BeforeDelete(this);
    DoBeforeScroll();
    UpdateCursorPos();
    CheckOperation([this] { InternalDelete(); }, OnDeleteError);
    SetState(dsBrowse);
    // The neighbour of the deleted record becomes active. When no record is left, Resync clears
    // the flags and IsEmpty returns true.
    Resync(0);
    if (AfterDelete) AfterDelete(this);
    DoAfterScroll();
}

void TDataSet::SetFields(std::initializer_list<Variant> values)
{
    // Does nothing if an edit or insert is already running, as it is when AddQuickRecord calls
    // this.
    if (FState != dsSetKey) Edit();
    // Checked before the first write, so too many values change no field. With fewer values than
    // fields, the remaining fields keep their contents.
    if (int(values.size()) > FFields.Count()) DatabaseError("Too many values for the fields of the record", this);
    int i = 0;
    for (const Variant& v : values) {
        if (!v.IsEmpty()) FFields[i]->SetAsVariant(v);   // unassigned leaves a field as it is
        ++i;
    }
}

void TDataSet::ClearFields()
{
    if (FState != dsEdit && FState != dsInsert) DatabaseError("Dataset not in edit or insert mode", this);
    // Calls InternalInitRecord and not InitRecord, so the record's bookmark flag is not turned
    // into bfInserted.
    InternalInitRecord(FActiveBuffer);
    ClearCalcFields(FActiveBuffer);
    GetCalcFields(FActiveBuffer);
    DataEvent(deRecordChange, 0);
}

void TDataSet::AppendRecord(std::initializer_list<Variant> values)
{
    // Unlike Append, this fires neither OnNewRecord nor AfterInsert; the values are stored in the
    // same call and the data set is back in dsBrowse on return.
    BeginInsertAppend();
    ClearBuffers();
    InitRecord(FActiveBuffer);
    SetBookmarkFlag(FActiveBuffer, bfEOF);
    AddQuickRecord(values, true);
}

void TDataSet::InsertRecord(std::initializer_list<Variant> values)
{
    BeginInsertAppend();
    UpdateCursorPos();
    const TBookmark oldCurrent = GetBookmark();
    const bool wasEmpty = !FHasRecord;
    std::swap(FActiveBuffer, FSpareBuffer);
    InitRecord(FActiveBuffer);
    if (wasEmpty) SetBookmarkFlag(FActiveBuffer, bfBOF);
    else if (!oldCurrent.empty()) SetBookmarkData(FActiveBuffer, oldCurrent);
    // AddQuickRecord calls UpdateCursorPos later, which must then position by the bookmark just
    // copied.
    FCursorSynced = false;
    AddQuickRecord(values, false);
}

void TDataSet::AddQuickRecord(std::initializer_list<Variant> values, bool append)
{
    FHasRecord = true;
    // Assigned directly, so the sources are not told of an insert state that lasts only for this
    // call.
    FState = dsInsert;
    const auto toBrowse = [this] {
        FState = dsBrowse;
        FModified = false;
        Resync(0);
    };
    try {
        SetFields(values);
        if (BeforePost) BeforePost(this);
        // Positions the cursor just before storing, since handlers and field writes may have moved
        // it.
        if (append) InternalLast();
        else UpdateCursorPos();
        InternalAddRecord(FActiveBuffer, append);
    } catch (...) {
        // Returns to browsing and reloads a stored record, which drops the one that could not be
        // added.
        toBrowse();
        throw;
    }
    toBrowse();
    if (AfterPost) AfterPost(this);
    DoAfterScroll();
}

// ---- Calculated fields and events ----

void TDataSet::ClearCalcFields(TRecordBuffer buffer)
{
    (void)buffer;
}

void TDataSet::GetCalcFields(TRecordBuffer buffer)
{
    // Runs the calculation on the given buffer in state dsCalcFields, in which DataEvent ignores
    // field writes. The old buffer is saved too, so a calculation started inside another one
    // leaves the outer one intact.
    if (FCalcFieldsSize == 0) return;
    const TDataSetState saved = FState;
    const bool savedModified = FModified;
    TRecordBuffer savedBuffer = FCalcBuffer;
    FState = dsCalcFields;
    // A destructor restores the three values even if OnCalcFields throws.
    struct Restore {
        TDataSet* d;
        TDataSetState s;
        bool m;
        TRecordBuffer b;
        ~Restore()
        {
            d->FState = s;
            d->FModified = m;
            d->FCalcBuffer = b;
        }
    } restore{this, saved, savedModified, savedBuffer};
    CalculateFields(buffer);
}

void TDataSet::CalculateFields(TRecordBuffer buffer)
{
    FCalcBuffer = buffer;
    // Cleared first, so that lookups skipped below and fields the handler does not set keep no
    // values from an earlier record.
    ClearCalcFields(buffer);
    // Lookups are filled before OnCalcFields, so the handler can use their results. A lookup whose
    // data set is missing or closed is skipped.
    for (const auto& f : FFields.FList) {
        if (f->FieldKind() != fkLookup || !f->LookupDataSet || !f->LookupDataSet->Active()) continue;
        const std::vector<TField*> keys = GetFieldList(f->KeyFields);
        Variant keyValues;
        if (keys.size() == 1) {
            keyValues = keys[0]->AsVariant();
        } else {
            // Several keys go into an array indexed from 0, a single one goes as a plain value;
            // SplitKeyValues accepts exactly these two forms.
            keyValues = VarArrayCreate(0, int(keys.size()) - 1);
            for (size_t i = 0; i < keys.size(); ++i) keyValues[int(i)] = keys[i]->AsVariant();
        }
        f->SetAsVariant(f->LookupDataSet->Lookup(f->LookupKeyFields, keyValues, f->LookupResultField));
    }
    if (OnCalcFields) OnCalcFields(this);
}

void TDataSet::UpdateCalcFields()
{
    if (FState != dsSetKey && FCalcFieldsSize > 0 && FHasRecord) GetCalcFields(FActiveBuffer);
}

void TDataSet::DataEvent(TDataEvent event, intptr_t info)
{
    switch (event) {
    case deFieldChange: {
        // Writes inside a record fetch (calculating, filtering) are part of reading it, not a change.
        if (FState == dsCalcFields || FState == dsInternalCalc || FState == dsFilter) return;
        auto* field = reinterpret_cast<TField*>(info);
        if (!field) break;
        // Calculated and lookup fields are derived, so writing them does not mark the record
        // modified. The recalculation cannot loop: its own field writes arrive in dsCalcFields and
        // are dropped above.
        if (field->FieldKind() == fkData || field->FieldKind() == fkInternalCalc) {
            FModified = true;
            UpdateCalcFields();
        }
        field->Change();
        break;
    }
    default: break;
    }
    // Muted events are lost, not queued. Only a close or a layout change is remembered, so that
    // EnableControls makes the views rebuild and not just reload.
    if (FDisableCount == 0) {
        NotifyDataSources(event, info);
    } else if ((event == deUpdateState && FState == dsInactive) || event == deLayoutChange) {
        FEnableEvent = deLayoutChange;
    }
}

void TDataSet::NotifyDataSources(TDataEvent event, intptr_t info)
{
    // The search before each call skips a source that an earlier handler removed; its pointer is
    // compared but not used.
    const std::vector<TDataSource*> sources = FDataSources;   // a handler may detach a source
    for (TDataSource* s : sources)
        if (std::find(FDataSources.begin(), FDataSources.end(), s) != FDataSources.end()) s->DataEvent(event, info);
}

void TDataSet::AddDataSource(TDataSource* source)
{
    // A source registered twice would get each event twice.
    if (std::find(FDataSources.begin(), FDataSources.end(), source) == FDataSources.end()) FDataSources.push_back(source);
}

void TDataSet::RemoveDataSource(TDataSource* source)
{
    FDataSources.erase(std::remove(FDataSources.begin(), FDataSources.end(), source), FDataSources.end());
}

void TDataSet::DisableControls()
{
    // Calls nest, and only the outermost one records the state and resets the event to send at the
    // end.
    if (FDisableCount == 0) {
        FDisableState = FState;
        FEnableEvent = deDataSetChange;
    }
    ++FDisableCount;
}

void TDataSet::EnableControls()
{
    // A call too many is ignored, so the count never goes below zero here.
    if (FDisableCount == 0) return;
    if (--FDisableCount != 0) return;
    // One event stands for all that was muted. Moving around and re-enabling sends
    // deDataSetChange; closing and reopening ends in the same dsBrowse, so no state event is sent,
    // but deLayoutChange is.
    if (FDisableState != FState) DataEvent(deUpdateState, 0);
    if (FDisableState != dsInactive && FState != dsInactive) DataEvent(FEnableEvent, 0);
}

// ---- Filtering ----

void TDataSet::SetFiltered(bool value)
{
    if (FFiltered == value) return;
    FFiltered = value;
    DoFilterChanged();
}

void TDataSet::SetFilterText(const String& value)
{
    if (FFilterText == value) return;
    FFilterText = value;
    // While filtering is off the text is just stored; it takes effect when SetFiltered turns
    // filtering on.
    if (FFiltered) DoFilterChanged();
}

void TDataSet::SetOnFilterRecord(TFilterRecordEvent handler)
{
    // Handlers are not compared with the old one, so setting one on a filtered data set restarts
    // it each time.
    FOnFilterRecord = std::move(handler);
    if (FFiltered) DoFilterChanged();
}

void TDataSet::FilterChanged()
{
    DoFilterChanged();
}

void TDataSet::DoFilterChanged()
{
    // The visible record may no longer pass, so the data set starts again at the first record.
    // This also posts or cancels a pending edit and fires the scroll events.
    if (Active()) First();
}

bool TDataSet::FilterRecord(TRecordBuffer buffer)
{
    // Only the handler is consulted here, not the filter text; without one each record is
    // accepted.
    if (!FFiltered || !FOnFilterRecord) return true;
    TRecordBuffer savedBuffer = FFilterBuffer;
    FFilterBuffer = buffer;
    struct Restore {
        TDataSet* d;
        TRecordBuffer b;
        ~Restore() { d->FFilterBuffer = b; }
    } restore{this, savedBuffer};
    // Declared after restore and so destroyed first: the state leaves dsFilter before
    // FFilterBuffer goes back to its old value.
    TempState temp(FState, FModified, FDisableCount, dsFilter);
    bool accept = true;
    FOnFilterRecord(this, accept);
    return accept;
}

// ---- Search ----

bool TDataSet::SplitKeyValues(const Variant& keyValues, size_t count, std::vector<Variant>& keys)
{
    // Turns the caller's key into one value per field. A false result means nothing can match, and
    // the callers stop before touching the cursor.
    keys.clear();
    if (count == 0) return false;
    if (keyValues.IsArray()) {
        const int low = keyValues.LowBound(), high = keyValues.HighBound();
        // The 64-bit arithmetic keeps the count from overflowing at extreme bounds. An array from
        // 0 to 1 gives 2 and fits two fields only.
        if (int64_t{high} - low + 1 != int64_t(count)) return false;
        for (int i = low; i <= high; ++i) keys.push_back(keyValues[i]);
    } else {
        if (count != 1) return false;
        keys.push_back(keyValues);
    }
    // A null key matches no record, so the scan is spared.
    for (const Variant& k : keys)
        if (k.IsClear()) return false;
    return true;
}

bool TDataSet::KeyMatches(const Variant& fieldValue, const Variant& key, TLocateOptions options)
{
    if (fieldValue.IsClear() || key.IsClear()) return false;
    // The options apply to text fields only; other types, and text without options, are compared
    // as variants below.
    if (fieldValue.IsString() && !options.Empty()) {
        String s1 = fieldValue.AsString();
        String s2;
        try {
            s2 = key.AsString();
        } catch (const EVariantError&) {
            return false;
        }
        if (options.Contains(loCaseInsensitive)) {
            s1 = AnsiUpperCase(s1);
            s2 = AnsiUpperCase(s2);
        }
        if (s1 == s2) return true;
        // The key "Smi" matches "Smith", since only the first 3 characters are compared. A value
        // shorter than the key does not match.
        return options.Contains(loPartialKey) && s1.compare(0, s2.size(), s2) == 0;
    }
    try {
        return fieldValue == key;
    } catch (const EVariantError&) {
        return false;   // a text that is no number never equals a number
    }
}

// While a scan reads a fetched candidate, it stands in the active buffer; the record the view shows comes back
// on every path.
class TDataSet::CandidateAsActive {
public:
    // Field reads go through the active buffer, so the candidate is swapped in for the comparison.
    // The record on view waits in the spare buffer meanwhile.
    CandidateAsActive(TDataSet& ds, bool hadRecord) : ds_(ds), hadRecord_(hadRecord)
    {
        std::swap(ds_.FActiveBuffer, ds_.FSpareBuffer);
        // Needed when the view showed no record, so that the candidate can still be read.
        ds_.FHasRecord = true;
    }
    ~CandidateAsActive()
    {
        std::swap(ds_.FActiveBuffer, ds_.FSpareBuffer);
        ds_.FHasRecord = hadRecord_;
    }
    CandidateAsActive(const CandidateAsActive&) = delete;
    CandidateAsActive& operator=(const CandidateAsActive&) = delete;

private:
    TDataSet& ds_;
    bool hadRecord_;
};

bool TDataSet::Locate(const String& keyFields, const Variant& keyValues, TLocateOptions options)
{
    CheckBrowseMode();
    const std::vector<TField*> fields = GetFieldList(keyFields);
    std::vector<Variant> keys;
    // Keys that cannot match return before BeforeScroll fires.
    if (!SplitKeyValues(keyValues, fields.size(), keys)) return false;
    DoBeforeScroll();
    // Scan the cursor through the spare buffer, reading each candidate as the active record.
    const bool hadRecord = FHasRecord;
    bool found = false;
    CursorPosChanged();
    InternalFirst();
    while (!found && GetRecord(FSpareBuffer, gmNext, false) == grOK) {
        // Lives for one pass only: the buffers must be swapped back before GetRecord fills the
        // spare one again, or the visible record would be overwritten.
        CandidateAsActive candidate(*this, hadRecord);
        found = true;
        for (size_t i = 0; i < fields.size() && found; ++i) found = KeyMatches(fields[i]->AsVariant(), keys[i], options);
    }
    if (!found) {
        // The scan ran off the end; the cursor goes back to the visible record, which never left
        // its buffer.
        CursorPosChanged();
        UpdateCursorPos();
        return false;
    }
    // The cursor still stands on the match, so this loads it as the active record.
    Resync(rmExact | rmCenter);
    DoAfterScroll();
    return true;
}

Variant TDataSet::Lookup(const String& keyFields, const Variant& keyValues, const String& resultFields)
{
    // Works like Locate, but leaves the visible record in place and fires no scroll events. A
    // pending edit is still posted or cancelled first, because the scan reuses the spare buffer.
    CheckBrowseMode();
    const std::vector<TField*> fields = GetFieldList(keyFields);
    const std::vector<TField*> results = GetFieldList(resultFields);
    std::vector<Variant> keys;
    if (!SplitKeyValues(keyValues, fields.size(), keys)) return Variant::Null();
    const bool hadRecord = FHasRecord;
    Variant result = Variant::Null();
    bool found = false;
    CursorPosChanged();
    InternalFirst();
    while (!found && GetRecord(FSpareBuffer, gmNext, false) == grOK) {
        CandidateAsActive candidate(*this, hadRecord);
        found = true;
        for (size_t i = 0; i < fields.size() && found; ++i) found = KeyMatches(fields[i]->AsVariant(), keys[i], TLocateOptions{});
        // The results must be read while the candidate is still the active record; at the end of
        // this pass the old one returns.
        if (found) {
            if (results.size() == 1) {
                result = results[0]->AsVariant();
            } else {
                // Several result fields come back as an array from 0, in the order they were
                // named.
                result = VarArrayCreate(0, int(results.size()) - 1);
                for (size_t i = 0; i < results.size(); ++i) result[int(i)] = results[i]->AsVariant();
            }
        }
    }
    // The scan moved the cursor whether or not it found a match, so it is put back in both cases.
    CursorPosChanged();
    UpdateCursorPos();
    return result;
}

// ---- Defaults of the protocol ----

void TDataSet::InternalInitRecord(TRecordBuffer buffer) { (void)buffer; }
int TDataSet::GetRecordSize() { return 0; }
void TDataSet::GetBookmarkData(TRecordBuffer buffer, TBookmark& data) { (void)buffer; (void)data; }
void TDataSet::SetBookmarkData(TRecordBuffer buffer, const TBookmark& data) { (void)buffer; (void)data; }
// With this default a fetched record counts as an ordinary one, and UpdateCursorPos asks
// InternalSetToRecord to find it.
TBookmarkFlag TDataSet::GetBookmarkFlag(TRecordBuffer buffer) { (void)buffer; return bfCurrent; }
void TDataSet::SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag value) { (void)buffer; (void)value; }
void TDataSet::InternalGotoBookmark(const TBookmark& bookmark) { (void)bookmark; }
void TDataSet::InternalSetToRecord(TRecordBuffer buffer) { (void)buffer; }
void TDataSet::InternalAddRecord(TRecordBuffer buffer, bool append) { (void)buffer; (void)append; }
void TDataSet::InternalPost() {}
void TDataSet::InternalDelete() {}
void TDataSet::InternalCancel() {}
void TDataSet::InternalEdit() {}
void TDataSet::InternalInsert() {}
void TDataSet::InternalRefresh() {}
// -1 sets an unknown count apart from 0, an empty data set.
int TDataSet::GetRecordCount() const { return -1; }
int TDataSet::GetRecNo() const { return -1; }
void TDataSet::InternalHandleException() {}
bool TDataSet::GetCanModify() const { return true; }
bool TDataSet::GetFieldData(TField* field, void* buffer) { (void)field; (void)buffer; return false; }
void TDataSet::SetFieldData(TField* field, const void* buffer) { (void)field; (void)buffer; }
