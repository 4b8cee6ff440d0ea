#include "CRecordEditor.h"

#include "CFormRowCopy.h"
#include "CRecordNavigation.h"
#include "CUndoHistory.h"

#include "../form/CFltfDBUtil.h"
#include "../foundation/CAppFolder.h"
#include "../foundation/CFailureText.h"
#include "../foundation/CFileLogMsg.h"
#include "../platform/CPlatformGuid.h"
#include "../platform/gui/CGuiServices.h"
#include "../platform/gui/CModalDialogs.h"
#include "../records/CAutoCode_User.h"

#include <cctype>
#include <utility>

namespace {

using T = CMainWindowTexts;

std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

CRecordEditor::CRecordEditor(CView& view, const CMainWindowTexts& texts, const CFltfDBUtil& validation,
                             CRecordNavigation& nav, CUndoHistory& undo, std::string ownerColumn,
                             std::uint64_t userId)
    : m_view(view), m_texts(texts), m_validation(validation), m_nav(nav), m_undo(undo),
      m_strOwnerColumn(std::move(ownerColumn)), m_nUserId(userId)
{
}

std::string CRecordEditor::NameOf(const AddressRecord& record) const
{
    return CMainWindowTexts::ContactName(record, Text(T::kUnnamedContact));
}

void CRecordEditor::SetMode(std::uint8_t mode)
{
    m_nMode = mode;
    m_view.ModeChanged(mode);
}

int CRecordEditor::FirstFieldToEdit() const
{
    // The owner's row (shown when the language file does not hide it) is the logged-in
    // user's, whatever it holds: no place to start typing.
    return m_view.FirstEditableRow({Lower(m_strOwnerColumn)});
}

void CRecordEditor::Show(const std::string& key)
{
    if (!m_pLayer)
        return;
    RecordMap records;
    std::string error;
    if (!m_pLayer->FindRecords("CLSID", key, "=", &records, &error) || records.empty()) {
        if (error.empty())
            error = Text(T::kNoSuchRecord);
        // Nothing of the record shown before may stay under the new row's highlight, where
        // an edit would change it by mistake.
        ForgetShownRecord();
        CGuiServices::Dialogs().Alert(CFailureText::ForAlert(Text(T::kReadFailure) + error));
        return;
    }
    AddressRecord record = records.begin()->second;
    LoadDetails(record);
    Display(record);
}

void CRecordEditor::LoadDetails(AddressRecord& record)
{
    std::string error;
    m_bDetailsRead = m_pLayer->FindDetails(record.user_id, record.CLSID, record.moreDetails, &error);
    // Shown without them, and a save leaves the stored ones alone.
    if (!m_bDetailsRead)
        m_view.SetStatus(Text(T::kDetailsUnread) + CFailureText::OneLine(error));
}

void CRecordEditor::OnRowClick(const std::string& key)
{
    if (m_nMode != kBrowsing) {
        if (!MayDropDraft()) {
            // The click moved the list's highlight; it marks the record the draft belongs to.
            m_view.HighlightCurrent();
            return;
        }
        OnCancel();
    }
    Show(key);
}

void CRecordEditor::Display(const AddressRecord& record)
{
    m_nav.SetCurrentKey(record.CLSID);
    m_shownRecord = record;
    m_bPhotoGiven = false;
    if (!record.user_image.empty()) {
        if (!m_view.ShowStoredPhoto(record.user_image)) {
            // A stored photo that does not decode is not shown, but it stays the record's
            // photo: a later save must neither lose it nor store the previous record's.
            m_view.ClearPhoto();
            m_view.HoldPhoto(record.user_image);
        }
    } else {
        m_view.ClearPhoto();
    }
    for (std::uint32_t i = 0; i < m_view.RowCount(); ++i) {
        std::string value;
        if (CFormRowCopy::ValueOf(record, m_view.ColumnName(i), value, m_texts.DetailLabels()))
            m_view.SetValue(i, value);
    }
    m_view.HighlightCurrent();
}

void CRecordEditor::ForgetShownRecord()
{
    m_nav.ClearCurrentKey();
    m_shownRecord.Clear();
    m_bPhotoGiven = false;
    m_view.EmptyRows();
    m_view.ClearPhoto();
    m_view.HighlightCurrent();
}

void CRecordEditor::DisplaySaved(const AddressRecord& saved)
{
    RecordMap records;
    if (m_pLayer->FindRecords("CLSID", saved.CLSID, "=", &records) && !records.empty()) {
        AddressRecord record = records.begin()->second;
        LoadDetails(record);
        Display(record);
    } else {
        Display(saved);
    }
}

void CRecordEditor::OnAddNew()
{
    // A new record starts empty: no birthday is made up, and no photo of the record shown
    // before stays in the box (it would not be stored).
    m_view.EmptyRows();
    m_view.ClearPhoto();
    m_bPhotoGiven = false;
    SetMode(kAdding);
    // Typing at once fills First name, wherever the form was scrolled to before.
    int row = m_view.RowOfColumn("firstname");
    if (row < 0)
        row = FirstFieldToEdit();
    m_view.StartTyping(row, true);
}

void CRecordEditor::OnEdit()
{
    // Editing acts on the record shown; with none there is nothing to edit.
    if (!m_nav.HasCurrentRecord())
        return;
    m_bPhotoGiven = false;
    SetMode(kEditing);
    m_view.StartTyping(FirstFieldToEdit(), false);
}

void CRecordEditor::OnCancel()
{
    SetMode(kBrowsing);
    // The draft goes: the form shows the current record as stored, or nothing.
    if (m_nav.HasCurrentRecord())
        Display(m_shownRecord);
    else
        ForgetShownRecord();
}

bool CRecordEditor::MayDropDraft()
{
    if (!m_view.HasChanges() && !m_bPhotoGiven)
        return true;
    // The question names the contact whose changes would go: the one edited, or the new one
    // by what was typed for it.
    AddressRecord draft = m_nMode == kEditing ? m_shownRecord : AddressRecord();
    if (m_nMode == kAdding) {
        for (std::uint32_t i = 0; i < m_view.RowCount(); ++i)
            CFormRowCopy::CopyInto(draft, m_view.ColumnName(i), m_view.Value(i), m_strOwnerColumn, m_nUserId,
                                   m_texts.DetailLabels());
    }
    const std::string name =
        CMainWindowTexts::ContactName(draft, Text(m_nMode == kAdding ? T::kNewContact : T::kUnnamedContact));
    return CGuiServices::Dialogs().AskDefaultNo(CMainWindowTexts::Fill(Text(T::kDiscardQuestion), "name", name));
}

void CRecordEditor::OnEscape()
{
    if (MayDropDraft())
        OnCancel();
}

bool CRecordEditor::OnDone()
{
    if (!m_pLayer || m_nMode == kBrowsing)
        return false;
    if (m_nMode == kEditing && !m_nav.HasCurrentRecord()) {
        CGuiServices::Dialogs().Alert(Text(T::kNoRecordShown));
        return false;
    }
    // A new record starts empty; an edited one from its stored values, so that columns the
    // form does not show are written back unchanged.
    AddressRecord record;
    if (m_nMode == kEditing && m_shownRecord.CLSID == m_nav.CurrentKey())
        record = m_shownRecord;
    const CRecordDetails storedDetails = record.moreDetails;
    const bool detailsKnown = m_nMode == kAdding || m_bDetailsRead;
    for (std::uint32_t i = 0; i < m_view.RowCount(); ++i) {
        const std::string column = m_view.ColumnName(i);
        const std::string value = m_view.Value(i);
        std::string message;
        if (!m_validation.ValidateField(message, column, value)) {
            // The key and the owner are not taken from the form, so their rows may be empty.
            if (column != "clsid" && !(column == m_strOwnerColumn && column == "user_id")) {
                CGuiServices::Dialogs().Alert(message);
                return false;
            }
            continue;
        }
        if (column == CFormRowCopy::kDetailsRow && !detailsKnown)
            continue;
        CFormRowCopy::CopyInto(record, column, value, m_strOwnerColumn, m_nUserId, m_texts.DetailLabels());
    }
    std::string message;
    // An edit can be taken back to the record as it was, further values included.
    AddressRecord before;
    if (m_nMode == kEditing)
        before = WithFurtherValues(m_shownRecord);
    if (m_nMode == kAdding) {
        record.CLSID = CPlatformGuid::NewGuidText();
        record.user_id = CAppFolder::UserIdNumber(m_nUserId);
        record.user_image = m_view.PendingPhoto();
        if (!m_pLayer->InsertRecord(record, &message)) {
            CGuiServices::Dialogs().Alert(CFailureText::ForAlert(message));
            return false;
        }
    } else {
        record.CLSID = m_nav.CurrentKey();
        record.user_image = m_view.PendingPhoto();
        if (!m_pLayer->UpdateRecordString(record, &message)) {
            CGuiServices::Dialogs().Alert(CFailureText::ForAlert(message));
            return false;
        }
    }
    // The further values beside the record's row, when they changed.
    std::string detailsError;
    const bool detailsSaved =
        !detailsKnown || record.moreDetails == storedDetails ||
        m_pLayer->WriteDetails(record.user_id, record.CLSID, record.moreDetails, &detailsError, storedDetails.size());
    if (!detailsSaved)
        CGuiServices::Dialogs().Alert(
            CFailureText::ForAlert(Text(T::kDetailsUnsaved) + detailsError));
    const bool added = m_nMode == kAdding;
    if (added)
        m_undo.PushAdded(record);
    else
        m_undo.PushEdited(before);
    SetMode(kBrowsing);
    // The saved record is the current one: a new record's key replaces the key of the
    // record shown before, so the next Edit or Delete acts on what the user sees.
    m_nav.SetCurrentKey(record.CLSID);
    m_view.Refresh();
    DisplaySaved(record);
    m_view.SetStatus(CMainWindowTexts::Fill(Text(added ? T::kStatusAdded : T::kStatusSaved), "name", NameOf(record)));
    return true;
}

void CRecordEditor::OnDelete()
{
    if (!m_nav.HasCurrentRecord() || !m_pLayer)
        return;
    // Enter alone must not delete, and the question says which contact goes.
    const std::string name = NameOf(m_shownRecord);
    if (!CGuiServices::Dialogs().AskDefaultNo(CMainWindowTexts::Fill(Text(T::kDeleteQuestion), "name", name)))
        return;
    // Undo puts it back as it is now: columns, photo and further values.
    const AddressRecord deleted = WithFurtherValues(m_shownRecord);
    std::string error;
    if (!m_pLayer->DeleteRecord(m_nav.CurrentKey(), &error)) {
        // The record is still stored: it stays the current one, and the list and the count
        // stay as they are.
        CGuiServices::Dialogs().Alert(CFailureText::ForAlert(Text(T::kDeleteFailure) + error));
        return;
    }
    m_undo.PushDeleted(deleted);
    m_view.UndoChanged();
    ForgetShownRecord();
    m_view.Refresh();
    m_view.SetStatus(CMainWindowTexts::Fill(Text(T::kStatusDeleted), "name", name));
}

AddressRecord CRecordEditor::WithFurtherValues(const AddressRecord& record)
{
    AddressRecord whole = record;
    std::string error;
    if (!m_pLayer->FindDetails(record.user_id, record.CLSID, whole.moreDetails, &error))
        // Without them (a database that has no place for them, a failed read) the record
        // itself can still be put back.
        CFileLogMsg::GetInstance().LogMessage(CFileLogMsg::LEVEL_WARNING, "CRecordEditor::WithFurtherValues:%s",
                                              error.c_str());
    return whole;
}

void CRecordEditor::OnUndo()
{
    if (!m_pLayer || m_nMode != kBrowsing)
        return;
    if (m_undo.IsEmpty()) {
        m_view.SetStatus(Text(T::kNothingToUndo));
        return;
    }
    const CUndoHistory::CStep step = m_undo.Newest();
    std::string key, error;
    if (!m_undo.UndoNewest(*m_pLayer, key, error)) {
        CGuiServices::Dialogs().Alert(CFailureText::ForAlert(Text(T::kUndoFailure) + error));
        return;
    }
    static const CMainWindowTexts::EText kDone[] = {T::kStatusUndoneDelete, T::kStatusUndoneAdd, T::kStatusUndoneEdit,
                                                    T::kStatusUndoneMerge};
    const std::string name = NameOf(step.m_eKind == CUndoHistory::EKind::Merged ? step.m_other : step.m_record);
    m_view.Refresh();
    if (key.empty())
        ForgetShownRecord();
    else
        Show(key);
    m_view.UndoChanged();
    m_view.SetStatus(CMainWindowTexts::Fill(Text(kDone[static_cast<int>(step.m_eKind)]), "name", name));
}
