// The list side of the main window: what the record list shows and the controls that choose
// it - the search box's text, the Field/Comparison/Find criterion, the order, the page size
// (a fixed size, all records, or as many rows as the list shows) and the page - with the
// range beside the page buttons ("Records 11-20 of 137") and the highlight of the current
// record. It fetches each page and its count through the record layer (CContactQuery) and
// keeps the state in a CRecordNavigation.
// The widgets are the window's; the pane reads and fills them. The window forwards its
// commands here and tells the pane when the record layer is there.
// Threads: GUI thread only. Ownership: the window's widgets, texts and form must outlive it.
#pragma once
#include "../dbremote/CMySQLUtil.h"
#include "CMainWindowTexts.h"
#include "CRecordNavigation.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

class CAutoCode_User;
class CWidgetScroll;
class Cquorvendal_addressbookTabView;
class Fl_Box;
class Fl_Choice;
class Fl_Input;

class CListPane {
public:
    // The Records choice's entry for a page as long as the list shows rows.
    static constexpr std::uint16_t kFitPageSize = 0xFFFF;

    struct CWidgets {
        Cquorvendal_addressbookTabView* m_pList = nullptr;
        Fl_Box* m_pRange = nullptr;
        Fl_Choice* m_pRecords = nullptr;
        Fl_Choice* m_pFindField = nullptr;
        Fl_Choice* m_pComparison = nullptr;
        Fl_Input* m_pCompareValue = nullptr;
        Fl_Choice* m_pSortField = nullptr;
        Fl_Choice* m_pSortType = nullptr;
        const CWidgetScroll* m_pForm = nullptr;
    };
    // Says a failure in the window's status line.
    using Status = std::function<void(const std::string& text)>;

    // `owner`: the user's owner number as text. `fitPage`: the page starts as long as the
    // list shows rows (else `pageSize`).
    CListPane(const CMainWindowTexts& texts, std::string owner, bool fitPage, std::uint16_t pageSize);

    void SetWidgets(const CWidgets& widgets) { m_widgets = widgets; }
    void SetStatus(Status status) { m_fnStatus = std::move(status); }
    // The record layer to fetch through (null: every command does nothing).
    void SetRecordLayer(CAutoCode_User* layer) { m_pLayer = layer; }
    // The table's columns (for the type of a find's column).
    void SetColumnDescriptions(const ColumnDescriptionList& columns) { m_vColumns = columns; }

    CRecordNavigation& Navigation() { return m_nav; }
    const CRecordNavigation& Navigation() const { return m_nav; }
    const PageRows& Rows() const { return m_mapPageRows; }
    std::map<std::uint16_t, std::string>& Captions() { return m_mapCaptions; }
    std::map<std::uint16_t, std::string>& Columns() { return m_mapColumns; }
    const std::vector<std::uint16_t>& PageSizes() const { return m_vPageSizes; }

    // The commands of the window (see Cquorvendal_addressbook_GUI).
    void Recount();
    void Query();
    void OnSearch(const std::string& text);
    void OnFind();
    void OnSort();
    void OnPageSize();
    void OnFirst();
    void OnPrev();
    void OnNext();
    void OnLast();

    // The page and its count; the list, the highlight and the range.
    void FetchPage();
    // The Records choice's entries, the page size in force chosen.
    void FillPageSizes();
    // With the page fitting the list: the page size becomes the rows the list shows; true
    // when it changed.
    bool FitPageToList();
    // True while the page is as long as the list shows rows.
    bool FitsPageToList() const { return m_bFitPage; }
    void HighlightCurrentRecord();
    // The columns as wide as their headings and values need.
    void FitColumns();
    // The list shows the column `secret` masked and the date-time columns as dates.
    void SetColumnKinds(const std::string& secret);
    // The SQL type of a column, from the column descriptions ("" when unknown).
    std::string ColumnTypeOf(const std::string& column) const;

private:
    void UpdateCount();
    void ShowRange();
    // Clears the find criterion when the Field choice was turned back to "None", then counts.
    void ResetFindCriterion();
    const std::string& Text(CMainWindowTexts::EText text) const { return m_texts.Get(text); }

    const CMainWindowTexts& m_texts;
    std::string m_strOwner;
    bool m_bFitPage = false;
    CRecordNavigation m_nav;
    PageRows m_mapPageRows;
    std::vector<std::uint16_t> m_vPageSizes;
    std::map<std::uint16_t, std::string> m_mapCaptions;
    std::map<std::uint16_t, std::string> m_mapColumns;
    ColumnDescriptionList m_vColumns;
    CWidgets m_widgets;
    CAutoCode_User* m_pLayer = nullptr;
    Status m_fnStatus;
};
