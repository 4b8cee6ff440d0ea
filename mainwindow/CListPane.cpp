#include "CListPane.h"

#include "../form/CFltfDBUtil.h"
#include "../form/CMenuText.h"
#include "../form/Cquorvendal_addressbookTabView.h"
#include "../foundation/CFailureText.h"
#include "../foundation/CFileLogMsg.h"
#include "../records/CAutoCode_User.h"

#include <FL/Fl_Box.H>
#include <FL/Fl_Choice.H>
#include <FL/Fl_Input.H>

#include <algorithm>
#include <cctype>

namespace {

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

CListPane::CListPane(const CMainWindowTexts& texts, std::string owner, bool fitPage, std::uint16_t pageSize)
    : m_texts(texts), m_strOwner(std::move(owner)), m_bFitPage(fitPage)
{
    if (!fitPage)
        m_nav.SetPageSize(pageSize);
}

void CListPane::FitColumns()
{
    m_widgets.m_pList->FitColumns();
}

void CListPane::SetColumnKinds(const std::string& secret)
{
    std::map<int, Cquorvendal_addressbookTabView::CellKind> kinds;
    for (const auto& column : m_mapColumns) {
        if (column.second == secret)
            kinds[column.first] = Cquorvendal_addressbookTabView::CellKind::Secret;
        else if (Lower(ColumnTypeOf(column.second)) == "datetime")
            kinds[column.first] = Cquorvendal_addressbookTabView::CellKind::DateTime;
    }
    m_widgets.m_pList->SetColumnKinds(kinds);
}

void CListPane::UpdateCount()
{
    std::uint32_t count = 0;
    std::string error;
    if (!m_pLayer->CountContacts(m_nav.ContactQuery(m_strOwner), count, error)) {
        CFileLogMsg::GetInstance().LogMessage(CFileLogMsg::LEVEL_ERROR,
                                              "CListPane::UpdateCount:%s", error.c_str());
        return;
    }
    m_nav.SetCount(count);
}

void CListPane::Recount()
{
    if (!m_pLayer)
        return;
    // A criterion the Field choice no longer shows is dropped here, as the query does.
    if (m_widgets.m_pFindField->value() <= 0 && m_nav.FindField() != "None")
        m_nav.SetFindField("None");
    // The count of what the list shows (the search and the find in force), so that Next
    // and Last stay on pages that hold records.
    UpdateCount();
    ShowRange();
}

void CListPane::Query()
{
    if (!m_pLayer)
        return;
    if (m_widgets.m_pFindField->value() <= 0 && m_nav.FindField() != "None")
        m_nav.SetFindField("None");
    if (m_widgets.m_pSortField->value() <= 0 && m_nav.SortField() != "None")
        m_nav.SetSortField("None");
    if (m_widgets.m_pSortType->value() <= 0 && m_nav.SortType() != "None")
        m_nav.SetSortType("None");
    FetchPage();
}

void CListPane::FetchPage()
{
    m_mapPageRows.clear();
    // The page and the count of what it is a page of come together.
    for (int round = 0; round < 2; ++round) {
        std::uint32_t count = m_nav.Count();
        std::string error;
        if (!m_pLayer->QueryContacts(m_nav.ContactQuery(m_strOwner), m_mapColumns, m_mapPageRows, count,
                                           error)) {
            CFileLogMsg::GetInstance().LogMessage(CFileLogMsg::LEVEL_ERROR,
                                                  "CListPane::Query:%s", error.c_str());
            if (m_fnStatus)
                m_fnStatus(CFailureText::OneLine(Text(CMainWindowTexts::kQueryFailure) + error));
            break;
        }
        // Fewer records than before (deleted here or elsewhere): the last page that holds some.
        if (!m_nav.SetCount(count))
            break;
    }
    m_widgets.m_pList->LoadRows(&m_mapCaptions, &m_mapPageRows);
    FitColumns();
    HighlightCurrentRecord();
    ShowRange();
}

void CListPane::ShowRange()
{
    m_widgets.m_pRange->copy_label(
        m_nav.RangeText(m_mapPageRows.size(), Text(CMainWindowTexts::kRange), Text(CMainWindowTexts::kRangeNone), Text(CMainWindowTexts::kThousands)).c_str());
    m_widgets.m_pRange->redraw_label();
}

void CListPane::FillPageSizes()
{
    m_widgets.m_pRecords->clear();
    // "Fit" first, then the sizes; the first entry stands for it.
    m_vPageSizes = CRecordNavigation::PageSizes(m_bFitPage ? 0 : m_nav.PageSize());
    m_vPageSizes.insert(m_vPageSizes.begin(), kFitPageSize);
    int selected = 0;
    for (std::size_t i = 0; i < m_vPageSizes.size(); ++i) {
        const std::uint16_t size = m_vPageSizes[i];
        CMenuText::AddItem(*m_widgets.m_pRecords, size == kFitPageSize ? Text(CMainWindowTexts::kPageFit)
                                        : size == 0           ? Text(CMainWindowTexts::kPageAll)
                                                              : std::to_string(size));
        if (m_bFitPage ? size == kFitPageSize : size == m_nav.PageSize())
            selected = static_cast<int>(i);
    }
    m_widgets.m_pRecords->value(selected);
}

bool CListPane::FitPageToList()
{
    if (!m_bFitPage)
        return false;
    const int rows = std::max(1, m_widgets.m_pList->VisibleRowsAt(m_widgets.m_pList->h()));
    if (rows == m_nav.PageSize())
        return false;
    // The first record of the page stays the first.
    m_nav.SetPageSize(static_cast<std::uint16_t>(rows));
    return true;
}

void CListPane::OnSearch(const std::string& text)
{
    if (!m_pLayer || text == m_nav.SearchText())
        return;
    m_nav.SetSearchText(text);
    m_nav.First();
    FetchPage();
}

void CListPane::HighlightCurrentRecord()
{
    m_widgets.m_pList->SetHighlightRow(m_nav.HighlightRow(m_mapPageRows));
}

std::string CListPane::ColumnTypeOf(const std::string& column) const
{
    const std::string wanted = Lower(column);
    for (const ColumnDescription& description : m_vColumns)
        if (Lower(description.m_strName) == wanted)
            return description.m_strType;
    return std::string();
}

void CListPane::OnFind()
{
    if (!m_pLayer)
        return;
    m_nav.SetFindValue(m_widgets.m_pCompareValue->value());
    if (m_nav.FindValue().empty()) {
        // No new page yet, but the count that pages must no longer be the criterion's:
        // nothing else would ever recount, and Next and Last would stay on its pages.
        const bool wasInForce = m_nav.FindField() != "None";
        m_nav.SetFindField("None");
        if (wasInForce) {
            UpdateCount();
            ShowRange();
        }
        return;
    }
    const int entry = m_widgets.m_pFindField->value();
    if (entry > 0) {
        m_nav.SetFindField(CFltfDBUtil::FieldChoiceColumn(*m_widgets.m_pForm, entry));
        const std::string op = CRecordNavigation::OperatorOfComparison(m_widgets.m_pComparison->value());
        if (!op.empty())
            m_nav.SetFindOperator(op);
        // The type of the chosen column itself (form rows and column descriptions do not
        // line up one for one).
        m_nav.SetFindType(ColumnTypeOf(m_nav.FindField()));
    } else {
        m_nav.SetFindField("None");
        m_nav.SetFindOperator("None");
        m_nav.SetFindType(std::string());
    }
    m_nav.First();
    Query();
}

void CListPane::OnSort()
{
    if (!m_pLayer)
        return;
    const int entry = m_widgets.m_pSortField->value();
    if (entry > 0) {
        m_nav.SetSortField(CFltfDBUtil::FieldChoiceColumn(*m_widgets.m_pForm, entry));
        const int type = m_widgets.m_pSortType->value();
        if (type == 1)
            m_nav.SetSortType("ASC");
        else if (type == 2)
            m_nav.SetSortType("DESC");
    } else {
        m_nav.SetSortType("None");
    }
    m_nav.First();
    Query();
}

void CListPane::OnPageSize()
{
    if (!m_pLayer)
        return;
    const int entry = m_widgets.m_pRecords->value();
    if (entry < 0 || static_cast<std::size_t>(entry) >= m_vPageSizes.size())
        return;
    const std::uint16_t size = m_vPageSizes[static_cast<std::size_t>(entry)];
    m_bFitPage = size == kFitPageSize;
    if (!m_bFitPage)
        m_nav.SetPageSize(size);
    FitPageToList();
    m_nav.First();
    Query();
}

void CListPane::ResetFindCriterion()
{
    if (m_widgets.m_pFindField->value() <= 0 && m_nav.FindField() != "None") {
        m_nav.SetFindField("None");
        UpdateCount();
    }
}

void CListPane::OnFirst()
{
    if (!m_pLayer)
        return;
    m_nav.First();
    Query();
}

void CListPane::OnPrev()
{
    if (!m_pLayer)
        return;
    if (m_nav.Prev())
        Query();
}

void CListPane::OnNext()
{
    if (!m_pLayer)
        return;
    ResetFindCriterion();
    if (m_nav.Next())
        Query();
}

void CListPane::OnLast()
{
    if (!m_pLayer)
        return;
    ResetFindCriterion();
    if (m_nav.Last())
        Query();
}
