// One row of the record form: a label box and one editor whose kind follows the column's
// SQL type, with its value read and written as text. A text row hands back exactly the
// value it was given as long as the user has not changed it, so values with line breaks
// (shown as a visible mark in one-line editors) survive an edit of another row.
// A row can be made read-only for a while (the window's browsing mode): its text stays
// selectable and copyable, but nothing can be typed, pasted or chosen into it.
// The group owns its two children. GUI thread only.
#pragma once
#include <FL/Fl_Group.H>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class Fl_Box;
class Fl_Check_Button;
class Fl_Choice;
class Fl_Input;

class ScrollItem : public Fl_Group {
public:
    // Editor kinds.
    enum : std::uint8_t {
        kText = 0,      // Fl_Input
        kInteger = 1,   // Fl_Int_Input
        kChoice = 2,    // Fl_Choice with stored values
        kDecimal = 3,   // Fl_Float_Input
        kDateTime = 4,  // Fl_Input, first filled with the local time
        kCheck = 5,     // Fl_Check_Button, "true"/"false"
        kLines = 6,     // Fl_Multiline_Input: long text, line breaks shown and typed
        kSecret = 7,    // Fl_Secret_Input: a password, shown masked
    };
    static constexpr int kLabelWidth = 100;
    static constexpr int kRowHeight = 25;
    // What a one-line editor shows for a line break (U+23CE RETURN SYMBOL).
    static const char* const kLineBreakMark;

    // Builds the row at (x, y, w, h): label box (x, y, 100, h) with a copy of `label` in
    // `labelColour`, editor at (x + 100, y, w - 50, h), deactivated when not `editable`
    // (the choice never is). `choices` feeds a kind-2 editor (null: no items).
    // A kind above 7 is treated as kind 0.
    ScrollItem(std::uint8_t kind, unsigned labelColour, bool editable,
               const std::vector<std::string>* choices, int x, int y, int w, int h,
               const std::string& label, const std::string& columnName);
    ~ScrollItem() override;

    // Kinds 1, 3: the input's text; 2: the stored value of the selected item ("0" without
    // values); 5: "true" or "false". Text kinds (0, 4, 6, 7): the value last given to
    // SetValue, byte for byte, while the editor still shows it unchanged; otherwise the
    // editor's text with its marks turned back into line breaks (CR LF when the given value
    // used CR LF, else LF).
    std::string GetValue() const;
    // Kinds 1, 3: the text; 0, 4, 7: the text with every line break (CR LF, LF or CR) shown
    // as kLineBreakMark; 6: the text with every line break as LF; 2: selects the first item
    // whose value equals `value` (no such item: unchanged); 5: set exactly for "true".
    void SetValue(const std::string& value);
    // True when the editor no longer shows what SetValue gave it (or, before any SetValue,
    // what it was built with).
    bool IsChanged() const;

    // Read-only: text editors keep their text selectable but take no typing (and are drawn
    // in the background colour); choices and check boxes are deactivated. Rows built not
    // editable stay inactive either way.
    void SetReadOnly(bool readOnly);
    bool IsReadOnly() const { return m_bReadOnly; }
    // True for a row built editable (read-only or not).
    bool IsEditableRow() const { return m_bEditable; }
    // The label box `labelWidth` wide, the editor filling the rest of the row.
    void SetLabelWidth(int labelWidth);
    // The room the label's text needs in its box.
    int LabelTextWidth() const;
    // The height that shows every line of a long-text row's text (kind 6), at least
    // `minHeight` and at most `maxHeight`; other kinds answer `minHeight`.
    int HeightForText(int minHeight, int maxHeight) const;

    const std::string& GetColumnName() const { return m_strColumnName; }
    std::uint8_t GetKind() const { return m_nKind; }
    Fl_Box* LabelBox() const { return m_pLabel; }
    Fl_Widget* Editor() const;

    // The local time as the date-time editor is first filled ("%d-%02d-%02d %02d:%02d:%02d").
    static std::string CurrentTimeText();
    // How a text editor of `kind` shows `value`, and the value its text `shown` stands for
    // when the last value given was `given` (the rules of GetValue and SetValue).
    static std::string ShownText(std::uint8_t kind, const std::string& value);
    static std::string ValueOfText(std::uint8_t kind, const std::string& shown, const std::string& given);

private:
    bool IsTextKind() const;
    std::string EditorText() const;

    std::string m_strColumnName;
    std::uint8_t m_nKind = kText;
    bool m_bEditable = true;
    bool m_bReadOnly = false;
    Fl_Box* m_pLabel = nullptr;
    Fl_Input* m_pInput = nullptr;  // kinds 0, 1, 3, 4
    Fl_Choice* m_pChoice = nullptr;
    Fl_Check_Button* m_pCheck = nullptr;
    std::map<std::uint32_t, std::string> m_mapChoiceValues;
    // The value last given (text kinds) and the editor's value as it was then (all kinds).
    std::string m_strGiven;
    std::string m_strShownGiven;
};
