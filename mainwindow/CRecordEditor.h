// The record side of the main window: which record is current (the one Edit, Done and
// Delete act on), the draft of a new or edited record, and the commands that carry records
// between the record layer and the form - show, Add New, Edit, Done, Cancel, Delete and
// Undo. The form shows the current record, a draft of it, or nothing.
// Modes: kBrowsing (the form read-only), kAdding, kEditing. Add New starts at the top with
// the cursor in First name, Edit in the first field that can be changed. Questions whose
// "Yes" deletes or loses something default to "No" and name the contact; failures are said
// in alerts, what an action did in the status line.
// The editor reaches the form, the photo box and the rest of the window only through CView,
// so it runs without widgets; the window's widgets are behind CRecordEditorView. Questions
// and alerts go through the platform's modal dialogs (CGuiServices).
// Threads: GUI thread only; record-layer calls block until they return.
// Ownership: the texts, the validation, the navigation and the undo history are the
// window's and must outlive the editor; so must the record layer, once it is given.
#pragma once
#include "../records/AddressRecord.h"
#include "CMainWindowTexts.h"

#include <cstdint>
#include <string>
#include <vector>

class CAutoCode_User;
class CFltfDBUtil;
class CRecordNavigation;
class CUndoHistory;

class CRecordEditor {
public:
    enum : std::uint8_t { kBrowsing = 0, kAdding = 1, kEditing = 2 };

    // What the editor needs of the window.
    class CView {
    public:
        virtual ~CView() = default;
        // The form's rows, by index: their column names (lower case, "more details" for the
        // further values) and values.
        virtual std::uint32_t RowCount() const = 0;
        virtual std::string ColumnName(std::uint32_t row) const = 0;
        virtual std::string Value(std::uint32_t row) const = 0;
        virtual void SetValue(std::uint32_t row, const std::string& value) = 0;
        virtual void EmptyRows() = 0;
        // True when some row no longer shows the value it was last given.
        virtual bool HasChanges() const = 0;
        // The first row of `column`, or -1; the first row that can be changed past the rows
        // of `skipped` columns, or -1.
        virtual int RowOfColumn(const std::string& column) const = 0;
        virtual int FirstEditableRow(const std::vector<std::string>& skipped) const = 0;
        // Puts the cursor in `row` (-1: nowhere), the form first scrolled to its top when
        // `fromTop`.
        virtual void StartTyping(int row, bool fromTop) = 0;
        // The photo box: a stored photo shown (false when it does not decode), no photo, a
        // photo held for the next save without being shown, and the one held.
        virtual bool ShowStoredPhoto(const std::string& jpeg) = 0;
        virtual void ClearPhoto() = 0;
        virtual void HoldPhoto(const std::string& jpeg) = 0;
        virtual const std::string& PendingPhoto() const = 0;
        // The mode changed: the buttons it offers, the form read-only while browsing.
        virtual void ModeChanged(std::uint8_t mode) = 0;
        // The list's page and count anew; the current record's row highlighted.
        virtual void Refresh() = 0;
        virtual void HighlightCurrent() = 0;
        // The status line.
        virtual void SetStatus(const std::string& text) = 0;
        // The undo history changed.
        virtual void UndoChanged() = 0;
    };

    // `ownerColumn`: the form's column of a record's owner; `userId`: the logged-in user.
    CRecordEditor(CView& view, const CMainWindowTexts& texts, const CFltfDBUtil& validation, CRecordNavigation& nav,
                  CUndoHistory& undo, std::string ownerColumn, std::uint64_t userId);

    // The record layer to work through (null: every command does nothing).
    void SetRecordLayer(CAutoCode_User* layer) { m_pLayer = layer; }

    std::uint8_t Mode() const { return m_nMode; }
    // The record the form was last filled from (empty when no record is current).
    const AddressRecord& ShownRecord() const { return m_shownRecord; }

    // Fetches the record with CLSID `key` and makes it the current record: form, photo box
    // and highlight. A fetch that fails (or finds no such record) says why in an alert
    // (kReadFailure and the reason) and leaves no record current. The mode is not changed.
    void Show(const std::string& key);
    // A click on the list row of `key`: while adding or editing the draft goes only after
    // asking (MayDropDraft); "No" keeps it and the highlight on its record.
    void OnRowClick(const std::string& key);
    // An empty form for a new record (no birthday, no photo); the current record stays.
    void OnAddNew();
    // Edits the current record; nothing without one.
    void OnEdit();
    // Validates every row and inserts (adding) or updates (editing) the record, then its
    // further values when they changed; back to browsing with the saved record current (as
    // the server now holds it) and the list refreshed. A failing row or a failed save shows
    // its message and keeps the mode. True when the record was saved.
    bool OnDone();
    // Back to browsing, the form showing the current record as stored (empty without one).
    void OnCancel();
    // Escape while adding or editing: cancels when MayDropDraft.
    void OnEscape();
    // Asks (naming the contact, "No" the default), then deletes the current record; a delete
    // that fails says why and keeps the record current.
    void OnDelete();
    // Takes back the newest delete, save or merge of the session (while browsing) and shows
    // the record it brought back; says what it did, or why it failed.
    void OnUndo();
    // A photo was taken in for the draft (Escape then asks before dropping it).
    void PhotoGiven() { m_bPhotoGiven = true; }
    // True when the draft may go: nothing typed and no photo given, or the user says so
    // (asked with "No" as the default, naming the contact).
    bool MayDropDraft();
    // Leaves no record current: empty form, no photo, no highlight.
    void ForgetShownRecord();

private:
    const std::string& Text(CMainWindowTexts::EText text) const { return m_texts.Get(text); }
    std::string NameOf(const AddressRecord& record) const;
    void SetMode(std::uint8_t mode);
    // The row where Edit puts the cursor: the first that can be changed, past the owner's.
    int FirstFieldToEdit() const;
    // Makes `record` the current record: key, form rows, photo, highlight.
    void Display(const AddressRecord& record);
    // Reads the record's further values into it; says so in the status line when they
    // cannot be (a save then leaves the stored ones alone).
    void LoadDetails(AddressRecord& record);
    // After a save: the record as the server holds it now, or `saved` when it cannot be read.
    void DisplaySaved(const AddressRecord& saved);
    // `record` with its further values read from the server (without them when they cannot
    // be read).
    AddressRecord WithFurtherValues(const AddressRecord& record);

    CView& m_view;
    const CMainWindowTexts& m_texts;
    const CFltfDBUtil& m_validation;
    CRecordNavigation& m_nav;
    CUndoHistory& m_undo;
    std::string m_strOwnerColumn;
    std::uint64_t m_nUserId;
    CAutoCode_User* m_pLayer = nullptr;
    std::uint8_t m_nMode = kBrowsing;
    // A photo was given since the edit began.
    bool m_bPhotoGiven = false;
    // The shown record's further values were read (a save may write them).
    bool m_bDetailsRead = true;
    // The current record as last fetched: an edit starts from it, so columns without a form
    // row keep their stored values, and Cancel shows it again.
    AddressRecord m_shownRecord;
};
