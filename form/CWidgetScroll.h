// The record form: a scrolling list of ScrollItem rows, one per shown column, read and
// written by row index. Places itself at (9, 331), 840 x 140. Owns its rows (as children).
// When the keyboard focus moves to a row (Tab, Shift+Tab, a click), the form scrolls so
// that row is in view. The whole form can be made read-only (ScrollItem::SetReadOnly) and
// back. GUI thread only.
#pragma once
#include <FL/Fl_Scroll.H>

#include <cstdint>
#include <string>
#include <vector>

class ScrollItem;

class CWidgetScroll : public Fl_Scroll {
public:
    CWidgetScroll();
    ~CWidgetScroll() override;

    // Appends a row `height` pixels high right below the previous one, as wide as the form
    // minus 20. `choices` is used by kind 2 (null: no items). A long-text row (kind 6) grows
    // from `height` up to kMaxLinesHeight to show all its lines, as it is given a value or
    // typed into, and the rows below move with it.
    void AddRow(std::uint8_t kind, unsigned labelColour, bool editable,
                const std::vector<std::string>* choices, const std::string& label,
                const std::string& columnName, int height = 25);

    std::uint32_t GetRowCount() const;
    // "None" without rows; an index at or past the end reads the last row.
    std::string GetValue(std::uint32_t i) const;
    std::string GetColumnName(std::uint32_t i) const;
    // False (nothing changed) for an index at or past the end.
    bool SetValue(std::uint32_t i, const std::string& value);
    // Sets every row to the empty text.
    void EmptyAllRows();
    // Row i, or null past the end.
    ScrollItem* Row(std::uint32_t i) const;
    // True when some row no longer shows the value it was last given.
    bool HasChanges() const;
    // Scrolls the least distance that brings row i wholly into view (its top, when it is
    // higher than the view). Nothing for an index past the end.
    void ScrollRowIntoView(std::uint32_t i);
    // The row holding the keyboard focus, or -1.
    int FocusedRow() const;
    // The first row of `column` (as the rows hold it, lower case), or -1.
    int RowOfColumn(const std::string& column) const;
    // The first row built editable, past the rows of `skipped` columns, or -1.
    int FirstEditableRow(const std::vector<std::string>& skipped = {}) const;
    // Brings row i into view (the form's top when it is the first row) and gives its
    // editor the keyboard focus. False for an index past the end or a row that takes none.
    bool FocusRow(std::uint32_t i);
    // Scrolls back to the first row.
    void ScrollToTop();

    // Every row's label box as wide as the widest label text needs (at least
    // ScrollItem::kLabelWidth, at most a third of the form), the editors filling the rest;
    // rows added later get the same.
    void FitLabels();
    // The label boxes' width FitLabels chose (0 before it ran: the rows' own).
    int LabelWidth() const { return m_nLabelWidth; }

    // Every row read-only (see ScrollItem) or editable again; rows added later follow.
    void SetReadOnly(bool readOnly);
    bool IsReadOnly() const { return m_bReadOnly; }

    int handle(int event) override;
    // Rows keep their height and take the new width minus 20; they move with the form.
    void resize(int x, int y, int w, int h) override;

    static constexpr int kMaxLinesHeight = 300;

private:
    static void LinesChangedCb(Fl_Widget* editor, void* self);
    // Row i as high as its lines need (see AddRow), the rows below it moved by the change.
    void FitRowHeight(std::uint32_t i);

    std::vector<ScrollItem*> m_vRows;  // children, in row order
    std::vector<int> m_vBaseHeights;   // each row's height as added
    bool m_bReadOnly = false;
    int m_nLabelWidth = 0;
};
