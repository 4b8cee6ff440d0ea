// The record editor's view of the main window (CRecordEditor::CView over widgets): the
// record form, the photo box and the list pane, and, through hooks, what only the window
// itself does (its buttons for a mode, the status line, the Undo button).
// Threads: GUI thread only. Ownership: the widgets and the pane are the window's and must
// outlive the view.
#pragma once
#include "CRecordEditor.h"

#include <functional>

class CListPane;
class CPhotoBox;
class CWidgetScroll;

class CRecordEditorView : public CRecordEditor::CView {
public:
    struct CHooks {
        std::function<void(std::uint8_t mode)> m_fnModeChanged;
        std::function<void(const std::string& text)> m_fnStatus;
        std::function<void()> m_fnUndoChanged;
    };

    CRecordEditorView(CWidgetScroll& form, CPhotoBox& photo, CListPane& pane, CHooks hooks);

    std::uint32_t RowCount() const override;
    std::string ColumnName(std::uint32_t row) const override;
    std::string Value(std::uint32_t row) const override;
    void SetValue(std::uint32_t row, const std::string& value) override;
    void EmptyRows() override;
    bool HasChanges() const override;
    int RowOfColumn(const std::string& column) const override;
    int FirstEditableRow(const std::vector<std::string>& skipped) const override;
    void StartTyping(int row, bool fromTop) override;
    bool ShowStoredPhoto(const std::string& jpeg) override;
    void ClearPhoto() override;
    void HoldPhoto(const std::string& jpeg) override;
    const std::string& PendingPhoto() const override;
    void ModeChanged(std::uint8_t mode) override;
    void Refresh() override;
    void HighlightCurrent() override;
    void SetStatus(const std::string& text) override;
    void UndoChanged() override;

private:
    CWidgetScroll& m_form;
    CPhotoBox& m_photo;
    CListPane& m_pane;
    CHooks m_hooks;
};
