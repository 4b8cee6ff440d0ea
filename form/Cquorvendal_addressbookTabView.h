// The record list: one page of records as table rows under the shown columns' headings.
// It draws its cells from two maps handed over after every page query (the headings and
// the page rows "NNNNNNNN_CLSID" -> the row's values, one per column). Releasing the left mouse button
// on a row passes that row's CLSID to the row-click callback the parent window installs.
// The highlighted row is the one the parent says holds its current record, or none.
// Columns may be marked as secret (shown masked) or as date-time (a NULL shows empty).
// Places itself at (9, 20), 500 x 250. GUI thread only.
#pragma once
#include <FL/Fl_Table_Row.H>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

class Cquorvendal_addressbookTabView : public Fl_Table_Row {
public:
    using RowClick = std::function<void(const std::string& clsid)>;
    // Row key -> the row's values, value c for column c.
    using Rows = std::map<std::string, std::vector<std::string>>;

    // `languageCode` is accepted for the caller's sake and not used for display.
    Cquorvendal_addressbookTabView(const std::string& tableName, const std::string& languageCode);
    ~Cquorvendal_addressbookTabView() override;

    // Replaces the headings when `captions` is given and the rows when `rows` is given, then
    // sets the column/row counts to match and redraws. Null leaves that part as it was.
    void LoadRows(const std::map<std::uint16_t, std::string>* captions, const Rows* rows);

    // Receives the CLSID of a row the user released the left mouse button on.
    void SetRowClickCallback(RowClick callback);

    // What the cells of a column show.
    enum class CellKind { Text, Secret, DateTime };
    // Column index -> kind; columns not named are Text.
    void SetColumnKinds(const std::map<int, CellKind>& kinds);
    // What a secret cell shows for a value that is not empty.
    static const char* const kMaskedText;

    // Makes every column as wide as its heading and the values of the rows shown need (at
    // most kMaxFitWidth), and shares the room left over among the columns. Columns do not get
    // narrower from one page to the next while the list keeps its width.
    void FitColumns();
    static constexpr int kMaxFitWidth = 320;
    // The room the heading of column c needs (its text in the heading font, and margins).
    int HeadingWidthNeeded(int column) const;

    // How many rows the list shows whole when it is `height` pixels high (headings and a
    // horizontal scroll bar taken off).
    int VisibleRowsAt(int height) const;

    // Highlights row r alone, or no row for r < 0 or past the rows. The highlight stays
    // where it is set: clicks beside the rows and the arrow keys do not move it, and a click
    // on a row moves it there before the row-click callback runs (which may set it again).
    void SetHighlightRow(int row);
    // The highlighted row, or -1.
    int HighlightRow() const;

    // Cell (r, c): value c of row r without surrounding blanks, each line break (CR LF, LF
    // or CR) shown as one mark (U+23CE); a secret column's non-empty value as kMaskedText, a
    // date-time column's null as empty. Empty when the row or value does not exist.
    std::string CellText(int row, int column) const;
    // Heading c decoded (DecodeLabel); empty past the headings.
    std::string HeadingText(int column) const;
    // The key of row r ("" past the end) and the CLSID it carries (the text after the
    // first "_").
    std::string RowKey(int row) const;
    static std::string ClsidOfKey(const std::string& key);

    const std::string& GetTableName() const { return m_strTableName; }

    int handle(int event) override;

protected:
    void draw_cell(TableContext context, int row, int column, int x, int y, int w, int h) override;

private:
    static void ClickTrampoline(Fl_Widget* widget, void* self);
    void OnClick();
    // Makes the toolkit's row selection the highlight again.
    void ApplyHighlight();

    std::string m_strTableName;
    std::map<std::uint16_t, std::string> m_mapHeadings;
    Rows m_mapRows;
    std::map<int, CellKind> m_mapColumnKinds;
    int m_nHighlight = -1;
    // What FitColumns found each column needs, and the width it was found for.
    std::vector<int> m_vNeeded;
    int m_nFittedWidth = 0;
    RowClick m_fnRowClick;
};
