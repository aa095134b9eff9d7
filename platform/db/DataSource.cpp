// TDataSource and TDataLink: how views follow a data set.
#include <algorithm>

#include "platform/db/DB.h"

// ---- TDataSource ----

TDataSource::TDataSource(TComponent* owner) : TComponent(owner) {}

TDataSource::~TDataSource()
{
    // The handlers' owners may already be gone; a source being destroyed tells only its links.
    OnDataChange = nullptr;
    // Cleared before the links and the data set are detached, because those steps change the state
    // and would call them.
    OnStateChange = nullptr;
    OnUpdateData = nullptr;
    // SetDataSource(nullptr) removes the link from FDataLinks, so the loop needs a copy.
    const std::vector<TDataLink*> links = FDataLinks;
    for (TDataLink* l : links) l->SetDataSource(nullptr);
    SetDataSet(nullptr);
}

void TDataSource::SetDataSet(TDataSet* dataSet)
{
    if (FDataSet == dataSet) return;
    // Remembered before the switch, because UpdateState says nothing when the old and the new data
    // set are in the same state, such as dsBrowse.
    const bool wasActive = FState != dsInactive;
    if (FDataSet) FDataSet->RemoveDataSource(this);
    FDataSet = dataSet;
    if (FDataSet) FDataSet->AddDataSource(this);
    UpdateState();
    // Another open data set behind an active source: the links must re-read everything.
    if (wasActive && FState != dsInactive) NotifyDataLinks(deLayoutChange, 0);
}

void TDataSource::SetEnabled(bool value)
{
    if (FEnabled == value) return;
    // A disabled source reports dsInactive whatever its data set does, so its links go blank.
    FEnabled = value;
    UpdateState();
}

bool TDataSource::IsLinkedTo(const TDataSet* dataSet) const
{
    return dataSet && FDataSet == dataSet;
}

void TDataSource::Edit()
{
    // Starts an edit only from dsBrowse and only with FAutoEdit set; otherwise the call is
    // silently ignored.
    if (FAutoEdit && FDataSet && FState == dsBrowse) FDataSet->Edit();
}

void TDataSource::DataSetDestroyed()
{
    // Only drops the pointer and does not call RemoveDataSource, since the data set is already in
    // its destructor.
    FDataSet = nullptr;
    UpdateState();
}

void TDataSource::UpdateState()
{
    const TDataSetState state = FEnabled && FDataSet ? FDataSet->State() : dsInactive;
    if (state == FState) return;
    // Stored before anyone is told, so links that ask for the state see the new one. Links are
    // updated before OnStateChange runs.
    FState = state;
    NotifyDataLinks(deUpdateState, 0);
    if (OnStateChange) OnStateChange(this);
}

void TDataSource::DataEvent(TDataEvent event, intptr_t info)
{
    if (event == deUpdateState) {
        UpdateState();
        return;
    }
    // Links of an inactive or disabled source have no record to show, so other events stop here.
    if (FState == dsInactive) return;
    NotifyDataLinks(event, info);
    switch (event) {
    case deFieldChange:
        // Handlers get the changed field here and null below, where the whole record may have
        // changed.
        if (OnDataChange) OnDataChange(this, reinterpret_cast<TField*>(info));
        break;
    case deRecordChange:
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange:
        if (OnDataChange) OnDataChange(this, nullptr);
        break;
    case deUpdateRecord:
        // Runs after the links have written their own pending values.
        if (OnUpdateData) OnUpdateData(this);
        break;
    default: break;
    }
}

void TDataSource::NotifyDataLinks(TDataEvent event, intptr_t info)
{
    // The search before each call skips links that an earlier one detached.
    const std::vector<TDataLink*> links = FDataLinks;   // a handler may detach a link
    for (TDataLink* l : links)
        if (std::find(FDataLinks.begin(), FDataLinks.end(), l) != FDataLinks.end()) l->DataEvent(event, info);
}

// ---- TDataLink ----

TDataLink::TDataLink() = default;

TDataLink::~TDataLink()
{
    // Only leaves the source's list; ActiveChanged and EditingChanged are not called, because the
    // derived part is already gone.
    if (FDataSource) {
        auto& links = FDataSource->FDataLinks;
        links.erase(std::remove(links.begin(), links.end(), this), links.end());
    }
}

void TDataLink::SetDataSource(TDataSource* source)
{
    if (FDataSource == source) return;
    if (FDataSource) {
        auto& links = FDataSource->FDataLinks;
        links.erase(std::remove(links.begin(), links.end(), this), links.end());
    }
    FDataSource = source;
    if (FDataSource) FDataSource->FDataLinks.push_back(this);
    // Compares the new source's state with the stored flags, so the link hears only of real
    // changes.
    UpdateState();
}

TDataSet* TDataLink::DataSet() const
{
    return FDataSource ? FDataSource->DataSet() : nullptr;
}

void TDataLink::SetReadOnly(bool value)
{
    if (FReadOnly == value) return;
    FReadOnly = value;
    // Turning read-only on during an edit ends editing for this link, while the data set stays in
    // its state.
    UpdateState();
}

bool TDataLink::Edit()
{
    // If the data set enters dsEdit, the state event comes back through UpdateState before this
    // call returns, so FEditing already holds the answer.
    if (!FReadOnly && FDataSource) FDataSource->Edit();
    return FEditing;
}

void TDataLink::UpdateRecord()
{
    // Writing a field sends deFieldChange back to this link. The flag makes DataEvent ignore it,
    // so the view is not reloaded halfway through its own update. It is cleared even if UpdateData
    // throws.
    FUpdating = true;
    struct Reset {
        bool& f;
        ~Reset() { f = false; }
    } reset{FUpdating};
    UpdateData();
}

int TDataLink::RecordCount() const
{
    const TDataSet* ds = DataSet();
    // The data set buffers a single record, so a link sees one or none.
    return FActive && ds && !ds->IsEmpty() ? 1 : 0;
}

void TDataLink::UpdateState()
{
    const TDataSetState state = FDataSource ? FDataSource->State() : dsInactive;
    const bool active = state != dsInactive;
    // A read-only link never counts as editing; entering search keys does count.
    const bool editing = !FReadOnly && (state == dsEdit || state == dsInsert || state == dsSetKey);
    if (active != FActive) {
        // Each flag is stored before its method is called, and activity comes first, so a link
        // becomes active before it starts editing.
        FActive = active;
        ActiveChanged();
    }
    if (editing != FEditing) {
        FEditing = editing;
        EditingChanged();
    }
}

void TDataLink::DataEvent(TDataEvent event, intptr_t info)
{
    if (event == deUpdateState) {
        UpdateState();
        return;
    }
    if (!FActive) return;
    switch (event) {
    case deFieldChange:
    case deRecordChange:
        // deRecordChange arrives with 0, so RecordChanged gets null, meaning the whole record.
        if (!FUpdating) RecordChanged(reinterpret_cast<TField*>(info));
        break;
    case deDataSetChange: DataSetChanged(); break;
    case deDataSetScroll: DataSetScrolled(int(info)); break;
    case deLayoutChange: LayoutChanged(); break;
    case deUpdateRecord: UpdateRecord(); break;
    case deCheckBrowseMode: CheckBrowseMode(); break;
    case deFocusControl: FocusControl(reinterpret_cast<TField*>(info)); break;
    default: break;
    }
}
