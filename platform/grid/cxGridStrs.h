/*
 * Declares every grid text once, as a macro list pairing an id with its built-in wording, and
 * derives the rest from that list: here it expands into the id enumeration, and the source file
 * expands it again into the array of defaults. Callers then work by id, reading the current text,
 * replacing it or going back to the default. A replacement is held in memory, so it lasts until
 * the text is set again or reset, or the process ends. A string already fetched is a copy and
 * keeps its old wording.
 */
#pragma once
// The grid's resource texts: every text the grid shows of its own (menus, filter lists, the filter
// builder, the empty-grid text) is looked up here at the moment it is shown, so a text set with
// cxSetResourceString appears everywhere from then on.
#include <QString>
#include <string_view>

// Each entry is X(id, text), and the macro passed as X keeps the part it needs. Order gives the
// ids their numbers: scxGridGroupByBoxCaption is 0 and cxSFilterOperatorEqual is 3, so an entry
// inserted in the middle renumbers those after it. Each line but the last must end in a backslash,
// and notes inside need block comments, since a line comment would swallow the entries joined
// after it. Some wordings occur under two ids, such as "AND" in cxSFilterBoolOperatorAnd and
// cxSFilterDialogOperationAnd; replacing one leaves the other as it was.
#define KX_GRID_RESOURCES(X) \
    /* grid view */ \
    X(scxGridGroupByBoxCaption, "Drag a column header here to group by that column") \
    X(scxGridNoDataInfoText, "<No data to display>") \
    X(scxGridFilterCustomizeButtonCaption, "Customize...") \
    /* filter conditions: operators, date ranges, value-list items */ \
    X(cxSFilterOperatorEqual, "equals") \
    X(cxSFilterOperatorNotEqual, "does not equal") \
    X(cxSFilterOperatorLess, "is less than") \
    X(cxSFilterOperatorLessEqual, "is less than or equal to") \
    X(cxSFilterOperatorGreater, "is greater than") \
    X(cxSFilterOperatorGreaterEqual, "is greater than or equal to") \
    X(cxSFilterOperatorLike, "like") \
    X(cxSFilterOperatorNotLike, "not like") \
    X(cxSFilterOperatorBetween, "between") \
    X(cxSFilterOperatorNotBetween, "not between") \
    X(cxSFilterOperatorInList, "in") \
    X(cxSFilterOperatorNotInList, "not in") \
    X(cxSFilterOperatorYesterday, "is yesterday") \
    X(cxSFilterOperatorToday, "is today") \
    X(cxSFilterOperatorTomorrow, "is tomorrow") \
    X(cxSFilterOperatorLastWeek, "is last week") \
    X(cxSFilterOperatorLastMonth, "is last month") \
    X(cxSFilterOperatorLastYear, "is last year") \
    X(cxSFilterOperatorThisWeek, "is this week") \
    X(cxSFilterOperatorThisMonth, "is this month") \
    X(cxSFilterOperatorThisYear, "is this year") \
    X(cxSFilterOperatorNextWeek, "is next week") \
    X(cxSFilterOperatorNextMonth, "is next month") \
    X(cxSFilterOperatorNextYear, "is next year") \
    X(cxSFilterAndCaption, "and") \
    X(cxSFilterOrCaption, "or") \
    X(cxSFilterNotCaption, "not") \
    X(cxSFilterBlankCaption, "blank") \
    X(cxSFilterOperatorIsNull, "is blank") \
    X(cxSFilterOperatorIsNotNull, "is not blank") \
    X(cxSFilterOperatorBeginsWith, "begins with") \
    X(cxSFilterOperatorDoesNotBeginWith, "does not begin with") \
    X(cxSFilterOperatorEndsWith, "ends with") \
    X(cxSFilterOperatorDoesNotEndWith, "does not end with") \
    X(cxSFilterOperatorContains, "contains") \
    X(cxSFilterOperatorDoesNotContain, "does not contain") \
    X(cxSFilterBoxAllCaption, "(All)") \
    X(cxSFilterBoxCustomCaption, "(Custom...)") \
    X(cxSFilterBoxBlanksCaption, "(Blanks)") \
    X(cxSFilterBoxNonBlanksCaption, "(NonBlanks)") \
    /* filter builder dialog */ \
    X(cxSFilterBoolOperatorAnd, "AND") \
    X(cxSFilterBoolOperatorOr, "OR") \
    X(cxSFilterBoolOperatorNotAnd, "NOT AND") \
    X(cxSFilterBoolOperatorNotOr, "NOT OR") \
    X(cxSFilterRootButtonCaption, "Filter") \
    X(cxSFilterAddCondition, "Add &Condition") \
    X(cxSFilterAddGroup, "Add &Group") \
    X(cxSFilterRemoveRow, "&Remove Row") \
    X(cxSFilterClearAll, "Clear &All") \
    X(cxSFilterFooterAddCondition, "press the button to add a new condition") \
    X(cxSFilterGroupCaption, "applies to the following conditions") \
    X(cxSFilterRootGroupCaption, "<root>") \
    X(cxSFilterControlNullString, "<empty>") \
    X(cxSFilterErrorBuilding, "Can't build filter from source") \
    X(cxSFilterDialogCaption, "Custom Filter") \
    X(cxSFilterDialogInvalidValue, "Invalid value") \
    X(cxSFilterDialogUse, "Use") \
    X(cxSFilterDialogSingleCharacter, "to represent any single character") \
    X(cxSFilterDialogCharactersSeries, "to represent any series of characters") \
    X(cxSFilterDialogOperationAnd, "AND") \
    X(cxSFilterDialogOperationOr, "OR") \
    X(cxSFilterDialogRows, "Show rows where:") \
    X(cxSFilterControlDialogCaption, "Filter builder") \
    X(cxSFilterControlDialogNewFile, "untitled.flt") \
    X(cxSFilterControlDialogOpenDialogCaption, "Open an existing filter") \
    X(cxSFilterControlDialogSaveDialogCaption, "Save the active filter to file") \
    X(cxSFilterControlDialogActionSaveCaption, "&Save As...") \
    X(cxSFilterControlDialogActionOpenCaption, "&Open...") \
    X(cxSFilterControlDialogActionApplyCaption, "&Apply") \
    X(cxSFilterControlDialogActionOkCaption, "OK") \
    X(cxSFilterControlDialogActionCancelCaption, "Cancel") \
    X(cxSFilterControlDialogFileExt, "flt") \
    X(cxSFilterControlDialogFileFilter, "Filters (*.flt)|*.flt") \
    /* column header and footer menus */ \
    X(cxSGridAlignCenter, "Align Center") \
    X(cxSGridAlignLeft, "Align Left") \
    X(cxSGridAlignmentSubMenu, "Alignment") \
    X(cxSGridAlignRight, "Align Right") \
    X(cxSGridAvgMenuItem, "Average") \
    X(cxSGridBestFit, "Best Fit") \
    X(cxSGridBestFitAllColumns, "Best Fit (all columns)") \
    X(cxSGridCountMenuItem, "Count") \
    X(cxSGridFieldChooser, "Field Chooser") \
    X(cxSGridGroupByBox, "Group By Box") \
    X(cxSGridGroupByThisField, "Group By This Field") \
    X(cxSGridMaxMenuItem, "Max") \
    X(cxSGridMinMenuItem, "Min") \
    X(cxSGridNoneMenuItem, "None") \
    X(cxSGridRemoveColumn, "Remove This Column") \
    X(cxSGridShowFooter, "Footer") \
    X(cxSGridShowGroupFooter, "Group Footers") \
    X(cxSGridSortColumnAsc, "Sort Ascending") \
    X(cxSGridSortColumnDesc, "Sort Descending") \
    X(cxSGridSumMenuItem, "Sum")

// The ids run from 0 without gaps, so an id doubles as the index of its text, and cxResourceCount,
// which must stay last, equals the number of entries. With int as the fixed base, a number outside
// the list can still be held in the type, which lets the functions below test for it.
enum TcxResourceId : int {
// Keeps the id and drops the text: X(cxSGridSumMenuItem, "Sum") becomes the enumerator
// cxSGridSumMenuItem and its comma. The helper is undefined after use, while the list itself stays
// defined because the source file expands it too.
#define KX_GRID_RESOURCE_ID(id, text) id,
    KX_GRID_RESOURCES(KX_GRID_RESOURCE_ID)
#undef KX_GRID_RESOURCE_ID
    cxResourceCount
};

// Replaces the text of one resource for the rest of the run (UTF-8).
void cxSetResourceString(TcxResourceId id, std::string_view text);
// The resource's current text; the built-in English one until replaced.
QString cxGetResourceString(TcxResourceId id);
// The built-in English text of the resource.
QString cxGetDefaultResourceString(TcxResourceId id);
// Puts every built-in text back.
void cxResetResourceStrings();
