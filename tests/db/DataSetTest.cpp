// The framework against a data set of its own (rows of one integer, a cursor of row index / -1 before the first
// / -2 after the last), so that the record-buffer protocol is exercised the way a derived data set sees it.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "platform/db/DB.h"
#include "platform/db/MemTable.h"
#include "tests/db/DbTestUtil.h"

namespace {

using Strings = std::vector<std::string>;

// The row index stored as the bookmark ties a buffer to its row: GetRecord writes it, and
// InternalSetToRecord copies it back into pos. Field reads and writes touch the value slot of a
// buffer; rows changes when InternalPost, InternalAddRecord or InternalDelete runs. An insert or
// delete shifts the indices behind it, so a bookmark taken earlier may then name another row.
class VectorDataSet : public TDataSet {
public:
    std::vector<int32_t> rows;
    // Makes InternalOpen raise once the fields are created and bound but before the cursor counts
    // as open, so that half-done work has to be undone.
    bool failOpen = false;
    // Posts still to fail. InternalPost counts down before it raises, so with 2 the third attempt
    // stores the row.
    int failPosts = 0;
    int allocated = 0;   // live record buffers

    // Closing has to happen here, while the pool and the overrides still exist. Once this
    // destructor has run, virtual calls made by the base no longer reach this class.
    ~VectorDataSet() override { CloseForDestruction(); }

    bool BookmarkValid(const TBookmark& b) override
    {
        // Index answers -1 for a bookmark of the wrong length.
        const int32_t i = Index(b);
        return b.size() == 4 && i >= 0 && i < int32_t(rows.size());
    }
    int CompareBookmarks(const TBookmark& a, const TBookmark& b) override
    {
        // An empty bookmark sorts before everything else, even before the -1 that Index gives for
        // a malformed one; two empty bookmarks are equal.
        const int32_t x = a.empty() ? INT32_MIN : Index(a), y = b.empty() ? INT32_MIN : Index(b);
        // Compared rather than subtracted, since INT32_MIN - 1 would overflow.
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    bool GetFieldData(TField* field, void* buffer) override
    {
        std::byte* b = Buffer();
        if (!b) return false;
        // The one data field has its slot at a fixed place. Calculated fields lie behind Header at
        // their own offset. Both kinds of slot start with a flag byte, so the value itself begins
        // at slot + 1.
        std::byte* slot = field->FieldKind() == fkData ? b + HasOffset : b + Header + field->Offset();
        if (slot[0] == std::byte{0}) return false;
        // A null buffer asks just whether there is a value; the result is true without a copy.
        if (buffer) std::memcpy(buffer, slot + 1, size_t(field->DataSize()));
        return true;
    }
    void SetFieldData(TField* field, const void* buffer) override
    {
        std::byte* b = Buffer();
        std::byte* slot = field->FieldKind() == fkData ? b + HasOffset : b + Header + field->Offset();
        // A null buffer clears the flag and leaves the old value bytes in place; GetFieldData
        // stops at the flag before it would read them.
        slot[0] = std::byte{buffer != nullptr};
        if (buffer) std::memcpy(slot + 1, buffer, size_t(field->DataSize()));
        // Sent after the slot is written, so that a listener reading the field gets the new value.
        DataEvent(deFieldChange, reinterpret_cast<intptr_t>(field));
    }

protected:
    // Buffer: bookmark (int32), flag (1 byte), value slot (flag byte + int32), then the calculated area.
    static constexpr size_t BookmarkOffset = 0, FlagOffset = 4, HasOffset = 5, Header = 10;

    static int32_t Index(const TBookmark& b)
    {
        int32_t i = -1;
        if (b.size() == 4) std::memcpy(&i, b.data(), 4);
        return i;
    }
    // In dsCalcFields the record being computed is whichever buffer GetRecord was handed, not
    // necessarily the active one. In dsBrowse without a record the result is null, which
    // GetFieldData reports as no value.
    std::byte* Buffer()
    {
        switch (State()) {
        case dsBrowse: return HasActiveRecord() ? ActiveBuffer() : nullptr;
        case dsEdit:
        case dsInsert: return ActiveBuffer();
        case dsCalcFields: return CalcBuffer();
        default: return nullptr;
        }
    }
    // Depends on the calculated fields, so their total size must be settled before buffers are
    // allocated. One calculated integer of 4 bytes plus its flag byte gives 10 + 5 = 15.
    size_t BufferSize() { return Header + size_t(CalcFieldsSize()); }
    TRecordBuffer AllocRecordBuffer() override
    {
        ++allocated;
        // The pool owns the memory and the caller gets the bare pointer, which stays good until
        // FreeRecordBuffer erases the entry.
        pool.push_back(std::make_unique<std::byte[]>(BufferSize()));
        return pool.back().get();
    }
    void FreeRecordBuffer(TRecordBuffer& buffer) override
    {
        --allocated;
        std::erase_if(pool, [&](const auto& p) { return p.get() == buffer; });
        buffer = nullptr;
    }
    // A zero flag byte means no value, so zeroing the whole buffer makes the data field and the
    // calculated fields null.
    void InternalInitRecord(TRecordBuffer buffer) override { std::memset(buffer, 0, BufferSize()); }
    void ClearCalcFields(TRecordBuffer buffer) override { std::memset(buffer + Header, 0, size_t(CalcFieldsSize())); }
    // Moves the cursor first and then fills the buffer from the row it reached. Any result other
    // than grOK leaves the buffer untouched, so the caller can keep using what it held.
    TGetResult GetRecord(TRecordBuffer buffer, TGetMode mode, bool doCheck) override
    {
        const int32_t n = int32_t(rows.size());
        if (n == 0) return grEOF;
        switch (mode) {
        case gmCurrent:
            // Both cracks are negative, so neither has a current row.
            if (pos < 0) {
                if (doCheck) DatabaseError("No records");
                return grError;
            }
            break;
        case gmNext:
            if (pos == -2) return grEOF;
            // From -1 the increment lands on row 0. With three rows, row 2 becomes 3, which is out
            // of range, and the cursor is parked at -2, where further calls keep answering grEOF.
            if (++pos >= n) { pos = -2; return grEOF; }
            break;
        case gmPrior:
            if (pos == -1) return grBOF;
            // From behind the end the first step back lands on the last row. At row 0 the cursor
            // stays put and is not moved to -1, so a following gmNext fetches row 1.
            if (pos == -2) pos = n - 1;
            else if (pos == 0) return grBOF;
            else --pos;
            break;
        }
        std::memcpy(buffer + BookmarkOffset, &pos, 4);
        buffer[FlagOffset] = std::byte{bfCurrent};
        buffer[HasOffset] = std::byte{1};
        std::memcpy(buffer + HasOffset + 1, &rows[size_t(pos)], 4);
        // Buffers are reused, so a calculated field that the handler does not set would otherwise
        // show the value of an earlier row.
        ClearCalcFields(buffer);
        GetCalcFields(buffer);
        return grOK;
    }
    // Copies into the storage data already has, so it must come in with four bytes, the size
    // InternalOpen announces.
    void GetBookmarkData(TRecordBuffer buffer, TBookmark& data) override { std::memcpy(data.data(), buffer, 4); }
    void SetBookmarkData(TRecordBuffer buffer, const TBookmark& data) override { std::memcpy(buffer, data.data(), 4); }
    TBookmarkFlag GetBookmarkFlag(TRecordBuffer buffer) override { return TBookmarkFlag(buffer[FlagOffset]); }
    void SetBookmarkFlag(TRecordBuffer buffer, TBookmarkFlag v) override { buffer[FlagOffset] = std::byte{v}; }
    void InternalGotoBookmark(const TBookmark& b) override { pos = Index(b); }
    void InternalSetToRecord(TRecordBuffer buffer) override { std::memcpy(&pos, buffer, 4); }
    void InternalFirst() override { pos = -1; }
    void InternalLast() override { pos = -2; }
    // The index a new row is inserted at: 0 before the first, the row count behind the last,
    // otherwise the current index, which puts the new row in front of the current one.
    int32_t Target()
    {
        return pos == -1 ? 0 : (pos == -2 ? int32_t(rows.size()) : pos);
    }
    // Ignores the flag byte, because rows holds plain numbers: a new record whose field was not
    // assigned is stored as 0.
    int32_t Value(TRecordBuffer buffer)
    {
        int32_t v = 0;
        std::memcpy(&v, buffer + HasOffset + 1, 4);
        return v;
    }
    void InternalAddRecord(TRecordBuffer buffer, bool append) override
    {
        pos = append ? int32_t(rows.size()) : Target();
        rows.insert(rows.begin() + pos, Value(buffer));
    }
    void InternalPost() override
    {
        // Raised before rows or pos is touched, so a retry starts from the same situation as the
        // first attempt.
        if (failPosts > 0) {
            --failPosts;
            DatabaseError("boom");
        }
        if (State() == dsEdit) {
            rows[size_t(pos)] = Value(ActiveBuffer());
            return;
        }
        // InternalPost sees the cursor and not how the insertion was begun: an append must
        // therefore arrive with pos at -2 or the row count, an insert with pos on the row to be
        // pushed back.
        pos = Target();
        rows.insert(rows.begin() + pos, Value(ActiveBuffer()));
        // The new row's index becomes the bookmark of the active buffer; GetRecNo and
        // InternalSetToRecord would otherwise use a stale one.
        std::memcpy(ActiveBuffer(), &pos, 4);
    }
    void InternalDelete() override
    {
        rows.erase(rows.begin() + pos);
        // After the erase pos already names the row that followed. Deleting the last of three rows
        // steps from 2 to 1, and deleting the sole row gives -1, before the first.
        if (pos >= int32_t(rows.size())) pos = int32_t(rows.size()) - 1;
    }
    int GetRecordCount() const override { return int(rows.size()); }
    // Read from the active buffer and not from pos, because the cursor can stand elsewhere after a
    // fetch that went ahead or failed.
    int GetRecNo() const override
    {
        if (!HasActiveRecord()) return 0;
        int32_t i;
        std::memcpy(&i, ActiveBuffer(), 4);
        return i;   // counted from 0, as such data sets do
    }
    bool IsCursorOpen() const override { return open; }
    void InternalInitFieldDefs() override
    {
        // Runs at every opening, so without the Clear a second opening would add N again, and a
        // duplicate name is refused.
        FieldDefs().Clear();
        FieldDefs().Add("N", ftInteger);
    }
    // The order matters: definitions first, then the fields made from them, then the binding. The
    // open flag is set last, so IsCursorOpen stays false when an earlier step raises.
    void InternalOpen() override
    {
        InternalInitFieldDefs();
        if (DefaultFields()) CreateFields();
        BindFields(true);
        if (failOpen) DatabaseError("cannot open");
        SetBookmarkSize(4);
        pos = -1;
        open = true;
    }
    // Unbinds before destroying, so no bound field is deleted. Persistent fields are unbound but
    // stay.
    void InternalClose() override
    {
        open = false;
        BindFields(false);
        if (DefaultFields()) DestroyFields();
    }

private:
    std::vector<std::unique_ptr<std::byte[]>> pool;
    int32_t pos = -1;
    bool open = false;
};

int N(TDataSet& ds) { return ds.FieldByName("N")->AsInteger(); }

}  // namespace

// Both kinds of fields are tried because the cleanup differs: default fields must disappear,
// persistent ones must survive without their binding.
TEST(DataSetOpen, AFailureInsideOpeningLeavesTheDataSetClosed)
{
    for (bool persistent : {false, true}) {
        SCOPED_TRACE(persistent ? "persistent fields" : "default fields");
        VectorDataSet ds;
        ds.rows = {1, 2};
        TField* n = persistent ? ds.AddField<TIntegerField>("N") : nullptr;
        TDataSource src;
        src.SetDataSet(&ds);
        RecordingLink link;
        link.SetDataSource(&src);
        Strings events;
        ds.AfterOpen = [&](TDataSet*) { events.push_back("AfterOpen"); };
        ds.failOpen = true;
        try {
            ds.Open();
            FAIL() << "opened";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.Message(), "cannot open");
        }
        EXPECT_FALSE(ds.Active());
        EXPECT_EQ(ds.State(), dsInactive);
        EXPECT_EQ(ds.allocated, 0) << "every buffer is given back";
        EXPECT_EQ(ds.FieldCount(), persistent ? 1 : 0);
        if (n) {
            EXPECT_EQ(n->FieldNo(), 0);
        }
        EXPECT_TRUE(link.log.empty());
        EXPECT_TRUE(events.empty());
        // The same object must open normally afterwards. One entry in each list shows that the
        // failed attempt announced nothing.
        ds.failOpen = false;
        ds.Open();
        EXPECT_EQ(N(ds), 1);
        EXPECT_EQ(link.log, (Strings{"active"}));
        EXPECT_EQ(events, (Strings{"AfterOpen"}));
    }
}

TEST(DataSetProtocol, PriorFromTheEndCrackStartsAtTheCurrentRecord)
{
    VectorDataSet ds;
    ds.rows = {10, 20, 30};
    ds.Open();
    ds.Last();
    EXPECT_EQ(N(ds), 30);
    // The fetch ends with pos at -2 while the active record is still 30. A Prior from there would
    // fetch row 2, the same 30 again, so the cursor must first be put back on the active record to
    // reach 20.
    EXPECT_EQ(ds.MoveBy(1), 0);
    EXPECT_TRUE(ds.Eof());
    EXPECT_EQ(N(ds), 30) << "a failed fetch keeps the current record";
    ds.Prior();
    EXPECT_EQ(N(ds), 20);
    ds.First();
    // GetRecord answers grBOF and the cursor stays on row 0, so the Next below has to give 20 and
    // not 10 again.
    ds.Prior();
    EXPECT_TRUE(ds.Bof());
    ds.Next();
    EXPECT_EQ(N(ds), 20);
}

TEST(DataSetProtocol, NewRecordsReachTheCursorWhereTheyBelong)
{
    // recNo is how far to move from the first row before the insertion. For {1, 2, 3} and 1 the
    // current record is 2, so 99 goes in at index 1.
    struct Case { const char* what; std::vector<int32_t> start; int recNo; std::vector<int32_t> after; int current; };
    const Case cases[] = {
        {"insert", {1, 2, 3}, 1, {1, 99, 2, 3}, 99},     // before the current record
        {"insert", {}, 0, {99}, 99},                      // into an empty set
        {"append", {1, 2, 3}, 0, {1, 2, 3, 99}, 99},
        {"appendrecord", {1, 2}, 0, {1, 2, 99}, 99},
        {"insertrecord", {1, 2}, 1, {1, 99, 2}, 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VectorDataSet ds;
        ds.rows = c.start;
        ds.Open();
        ds.MoveBy(c.recNo);
        const std::string w = c.what;
        // The first two go through InternalAddRecord or InternalPost as the framework chooses; the
        // result must be the same as filling and posting by hand.
        if (w == "appendrecord") ds.AppendRecord({99});
        else if (w == "insertrecord") ds.InsertRecord({99});
        else {
            if (w == "insert") ds.Insert();
            else ds.Append();
            ds.FieldByName("N")->SetAsInteger(99);
            ds.Post();
        }
        EXPECT_EQ(ds.rows, c.after);
        EXPECT_EQ(N(ds), c.current);
        EXPECT_EQ(ds.State(), dsBrowse);
    }
}

TEST(DataSetProtocol, PostErrorsGoThroughTheErrorEvent)
{
    struct Case { TDataAction action; int failures; bool posted; bool raises; };
    // With daRetry two attempts fail, the handler is called twice and the third attempt stores 5.
    // The other two actions end the post at the first failure and the row keeps its 1.
    const Case cases[] = {{daRetry, 2, true, false}, {daFail, 1, false, true}, {daAbort, 1, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.action));
        VectorDataSet ds;
        ds.rows = {1};
        ds.Open();
        int calls = 0;
        ds.OnPostError = [&](TDataSet*, EDatabaseError& e, TDataAction& action) {
            ++calls;
            EXPECT_EQ(e.Message(), "boom");
            action = c.action;
        };
        ds.failPosts = c.failures;
        ds.Edit();
        ds.FieldByName("N")->SetAsInteger(5);
        if (c.raises) {
            // EAbort is expected for daAbort, while daFail lets the database error through.
            if (c.action == daAbort) {
                EXPECT_THROW(ds.Post(), EAbort);
            } else {
                EXPECT_THROW(ds.Post(), EDatabaseError);
            }
            EXPECT_EQ(ds.State(), dsEdit) << "a failed post keeps the edit";
        } else {
            ds.Post();
        }
        EXPECT_EQ(calls, c.failures);
        EXPECT_EQ(ds.rows[0], c.posted ? 5 : 1);
    }
}

TEST(DataSetProtocol, TheDefaultLocateScansAndLookupStays)
{
    VectorDataSet ds;
    ds.rows = {5, 7, 9, 7};
    ds.Open();
    ds.Next();
    Strings scrolls;
    ds.AfterScroll = [&](TDataSet*) { scrolls.push_back("after"); };
    // No row holds 8, so the scan runs off the end. The record must be back at index 1 and no
    // scroll may be reported.
    EXPECT_FALSE(ds.Locate("N", Variant(8), {}));
    EXPECT_EQ(N(ds), 7);
    EXPECT_EQ(ds.RecNo(), 1);
    EXPECT_TRUE(scrolls.empty());
    // The text "9" has to match the integer 9, and one successful search gives one scroll event
    // however many rows were passed.
    EXPECT_TRUE(ds.Locate("N", Variant("9"), {}));
    EXPECT_EQ(ds.RecNo(), 2);
    EXPECT_EQ(scrolls.size(), 1u);
    EXPECT_EQ(ds.Lookup("N", Variant(7), "N").AsInteger(), 7);
    // Nothing matches 70. If the cursor stayed behind the end, the Next below would get grEOF
    // instead of index 3.
    EXPECT_TRUE(ds.Lookup("N", Variant(70), "N").IsNull());
    EXPECT_EQ(ds.RecNo(), 2) << "lookup leaves the position";
    ds.Next();
    EXPECT_EQ(ds.RecNo(), 3) << "and the cursor behind it";
}

TEST(DataSetProtocol, CalculatedFieldsUseTheCalculationBuffer)
{
    VectorDataSet ds;
    ds.rows = {2, 3};
    ds.AddField<TIntegerField>("N");
    auto* twice = ds.AddField<TIntegerField>("TWICE");
    twice->SetFieldKind(fkCalculated);
    ds.OnCalcFields = [](TDataSet* d) {
        // In this state Buffer hands out CalcBuffer, so the handler can write TWICE although the
        // data set is not being edited.
        EXPECT_EQ(d->State(), dsCalcFields);
        d->FieldByName("TWICE")->SetAsInteger(2 * d->FieldByName("N")->AsInteger());
    };
    ds.Open();
    // The extra byte is the flag in front of the value.
    EXPECT_EQ(ds.CalcFieldsSize(), twice->DataSize() + 1);
    EXPECT_EQ(twice->AsInteger(), 4);
    ds.Next();
    EXPECT_EQ(twice->AsInteger(), 6);
    ds.Edit();
    ds.FieldByName("N")->SetAsInteger(10);
    // Computed again as soon as N is written, before any post: 2 * 10 = 20.
    EXPECT_EQ(twice->AsInteger(), 20);
    EXPECT_EQ(ds.State(), dsEdit);
    EXPECT_TRUE(ds.Modified());
}

// ---- Views ----

class Views : public ::testing::Test {
protected:
    void SetUp() override
    {
        AddGoodsFields(t);
        t.Open();
        AppendGoods(t, {{"1", "A", 1}, {"2", "B", 2}, {"3", "C", 3}});
        t.First();
        src.SetDataSet(&t);
        link.SetDataSource(&src);
        // Attaching the source and the link may already have logged events; the tests start from
        // an empty log on the first row.
        link.log.clear();
    }
    // Members are destroyed in reverse order: the link goes first, then the source, then the
    // table. The opposite order is tested separately below.
    TMemTable t;
    TDataSource src;
    RecordingLink link;
};

TEST_F(Views, ALinkLearnsOfEveryChange)
{
    struct Case { const char* what; std::function<void()> run; Strings log; };
    // The cases share one table and run in this order, each starting where the one before stopped:
    // "set field" needs the edit begun above it, "cancel" the append, and "open" the close.
    const Case cases[] = {
        {"next", [&] { t.Next(); }, {"scrolled 1"}},
        {"next at the end", [&] { t.Last(); t.Next(); }, {"changed"}},   // nothing to scroll to
        {"moveby", [&] { t.MoveBy(-2); }, {"scrolled -2"}},
        {"edit", [&] { t.Edit(); }, {"editing", "record *"}},
        {"set field", [&] { t.FieldByName("NAME")->SetAsString("x"); }, {"record NAME"}},
        {"post", [&] { t.Post(); }, {"update data", "not editing", "changed"}},
        {"append", [&] { t.Append(); }, {"editing", "changed"}},
        {"cancel", [&] { t.Cancel(); }, {"not editing", "changed"}},
        {"delete", [&] { t.Delete(); }, {"changed"}},
        {"hide a field", [&] { t.FieldByName("BARCODE")->SetVisible(false); }, {"layout"}},
        {"rename a column", [&] { t.FieldByName("NAME")->SetDisplayLabel("Наименование"); }, {"layout"}},
        {"move a field", [&] { t.FieldByName("DEPT")->SetIndex(0); }, {"layout"}},
        {"close", [&] { t.Close(); }, {"inactive"}},
        {"open", [&] { t.Open(); }, {"active"}},
    };
    for (const Case& c : cases) {
        // Cleared before every step, so a case sees just its own events.
        link.log.clear();
        c.run();
        EXPECT_EQ(link.log, c.log) << c.what;
    }
    // Moving DEPT to 0 pushed INTCODE to 1, and that order outlasts the close and reopening.
    EXPECT_EQ(t.Fields()[0]->FieldName(), "DEPT");
    EXPECT_EQ(t.Fields()[1]->FieldName(), "INTCODE");
    EXPECT_EQ(t.FieldByName("NAME")->DisplayLabel(), "Наименование");
    EXPECT_EQ(t.FieldByName("INTCODE")->DisplayLabel(), "INTCODE") << "the label falls back to the name";
}

// Disabling nests: two calls need two enables. The edit was posted in between, so the state is
// back where it began and one "changed" stands for the whole batch.
TEST_F(Views, DisableControlsHoldsEverythingUntilTheLastEnable)
{
    t.DisableControls();
    t.DisableControls();
    t.Next();
    t.Edit();
    t.FieldByName("NAME")->SetAsString("b");
    t.Post();
    t.Last();
    t.EnableControls();
    EXPECT_TRUE(link.log.empty()) << "still disabled once";
    EXPECT_TRUE(t.ControlsDisabled());
    t.EnableControls();
    EXPECT_FALSE(t.ControlsDisabled());
    EXPECT_EQ(link.log, (Strings{"changed"}));
    // The count must not drop below zero, or the next DisableControls would fail to hold events
    // back.
    t.EnableControls();   // an extra enable does nothing
    EXPECT_EQ(link.log.size(), 1u);

    link.log.clear();
    t.DisableControls();
    t.Edit();
    t.EnableControls();
    EXPECT_EQ(link.log, (Strings{"editing", "changed"})) << "a state changed meanwhile is reported first";
    t.Cancel();
    link.log.clear();
    t.DisableControls();
    // A layout change held back is reported as "layout" alone, without a further "changed".
    t.FieldByName("NAME")->SetVisible(false);
    t.EnableControls();
    EXPECT_EQ(link.log, (Strings{"layout"}));
}

TEST_F(Views, DataSourceReportsStateAndDataAndCanBeSwitchedOff)
{
    Strings events;
    src.OnStateChange = [&](TDataSource* s) { events.push_back("state " + std::to_string(s->State())); };
    src.OnDataChange = [&](TDataSource*, TField* f) { events.push_back("data " + (f ? f->FieldName() : std::string("*"))); };
    t.Edit();
    t.FieldByName("DEPT")->SetAsInteger(4);
    t.Cancel();
    // State 2 is dsEdit and 1 is dsBrowse. A whole-record change comes with a null field, shown as
    // "*".
    EXPECT_EQ(events, (Strings{"state 2", "data *", "data DEPT", "state 1", "data *"}));

    // A disabled source looks inactive to its links although the table is still open, and passes
    // no events on.
    src.SetEnabled(false);
    EXPECT_FALSE(link.Active());
    EXPECT_EQ(src.State(), dsInactive);
    link.log.clear();
    t.Next();
    EXPECT_TRUE(link.log.empty());
    src.SetEnabled(true);
    EXPECT_TRUE(link.Active());

    src.SetAutoEdit(false);
    // With AutoEdit off the link's request is refused and the table stays in browse state.
    EXPECT_FALSE(link.Edit());
    EXPECT_EQ(t.State(), dsBrowse);
    src.SetAutoEdit(true);
    EXPECT_TRUE(link.Edit());
    EXPECT_EQ(t.State(), dsEdit);
    t.Cancel();
}

TEST_F(Views, LinksAndSourcesOutliveOrPrecedeEachOtherSafely)
{
    {
        TMemTable other;
        other.FieldDefs().Add("X", ftInteger);
        other.Open();
        link.log.clear();
        src.SetDataSet(&other);
        // Both tables are open, so the link stays active throughout and hears of a new layout, not
        // of an activation.
        EXPECT_EQ(link.log, (Strings{"layout"}));
        EXPECT_EQ(link.DataSet(), &other);
    }
    EXPECT_EQ(src.DataSet(), nullptr) << "a destroyed data set leaves its sources";
    EXPECT_FALSE(link.Active());
    {
        auto temp = std::make_unique<TDataSource>();
        temp->SetDataSet(&t);
        RecordingLink second;
        second.SetDataSource(temp.get());
        EXPECT_TRUE(second.Active());
        temp.reset();
        EXPECT_FALSE(second.Active());
        EXPECT_EQ(second.DataSource(), nullptr);
        t.Next();   // must not reach the destroyed source
    }
    {
        auto l = std::make_unique<RecordingLink>();
        l->SetDataSource(&src);
        // The source lost its data set when the first block ended, so it needs one again before
        // the moves can reach it.
        src.SetDataSet(&t);
        l.reset();
        t.Next();
    }
    // The last block has no expectation of its own: a stale pointer to the destroyed link would
    // show as a crash in Next.
    SUCCEED();
}

// SetDataSource(nullptr) removes the link from its source while that source is still notifying.
// The other link must hear both moves, and the detached one just the first.
TEST_F(Views, AHandlerThatDetachesItsLinkDuringAnEventIsSafe)
{
    struct SelfDetaching : TDataLink {
        int calls = 0;
        void DataSetScrolled(int) override
        {
            ++calls;
            SetDataSource(nullptr);
        }
    } detaching;
    detaching.SetDataSource(&src);
    t.Next();
    t.Next();
    EXPECT_EQ(detaching.calls, 1);
    EXPECT_EQ(link.log, (Strings{"scrolled 1", "scrolled 1"}));
}

// Post first asks the links for pending input, and the editor answers by writing NAME. The other
// link logs "record NAME" for that write, the editor does not, and the text is in the row once the
// post is done.
TEST_F(Views, ALinkWritingItsPendingEditIsNotToldOfItsOwnWrite)
{
    struct Editor : RecordingLink {
        void UpdateData() override
        {
            RecordingLink::UpdateData();
            DataSet()->FieldByName("NAME")->SetAsString("typed");
        }
    } editor;
    editor.SetDataSource(&src);
    t.Edit();
    editor.log.clear();
    link.log.clear();
    t.Post();
    EXPECT_EQ(editor.log, (Strings{"update data", "not editing", "changed"}));
    EXPECT_EQ(link.log, (Strings{"update data", "record NAME", "not editing", "changed"}));
    EXPECT_EQ(t.FieldByName("NAME")->AsString(), "typed");
}
