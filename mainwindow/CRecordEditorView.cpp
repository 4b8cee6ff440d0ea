#include "CRecordEditorView.h"

#include "CListPane.h"
#include "CPhotoBox.h"

#include "../form/CWidgetScroll.h"

#include <utility>

CRecordEditorView::CRecordEditorView(CWidgetScroll& form, CPhotoBox& photo, CListPane& pane, CHooks hooks)
    : m_form(form), m_photo(photo), m_pane(pane), m_hooks(std::move(hooks))
{
}

std::uint32_t CRecordEditorView::RowCount() const { return m_form.GetRowCount(); }
std::string CRecordEditorView::ColumnName(std::uint32_t row) const { return m_form.GetColumnName(row); }
std::string CRecordEditorView::Value(std::uint32_t row) const { return m_form.GetValue(row); }
void CRecordEditorView::SetValue(std::uint32_t row, const std::string& value) { m_form.SetValue(row, value); }
void CRecordEditorView::EmptyRows() { m_form.EmptyAllRows(); }
bool CRecordEditorView::HasChanges() const { return m_form.HasChanges(); }
int CRecordEditorView::RowOfColumn(const std::string& column) const { return m_form.RowOfColumn(column); }

int CRecordEditorView::FirstEditableRow(const std::vector<std::string>& skipped) const
{
    return m_form.FirstEditableRow(skipped);
}

void CRecordEditorView::StartTyping(int row, bool fromTop)
{
    if (fromTop)
        m_form.ScrollToTop();
    if (row >= 0)
        m_form.FocusRow(static_cast<std::uint32_t>(row));
}

bool CRecordEditorView::ShowStoredPhoto(const std::string& jpeg) { return m_photo.ShowStoredPhoto(jpeg); }
void CRecordEditorView::ClearPhoto() { m_photo.ClearPhoto(); }
void CRecordEditorView::HoldPhoto(const std::string& jpeg) { m_photo.SetPendingPhoto(jpeg); }
const std::string& CRecordEditorView::PendingPhoto() const { return m_photo.PendingPhoto(); }

void CRecordEditorView::ModeChanged(std::uint8_t mode)
{
    m_form.SetReadOnly(mode == CRecordEditor::kBrowsing);
    if (m_hooks.m_fnModeChanged)
        m_hooks.m_fnModeChanged(mode);
}

void CRecordEditorView::Refresh() { m_pane.Query(); }
void CRecordEditorView::HighlightCurrent() { m_pane.HighlightCurrentRecord(); }

void CRecordEditorView::SetStatus(const std::string& text)
{
    if (m_hooks.m_fnStatus)
        m_hooks.m_fnStatus(text);
}

void CRecordEditorView::UndoChanged()
{
    if (m_hooks.m_fnUndoChanged)
        m_hooks.m_fnUndoChanged();
}
