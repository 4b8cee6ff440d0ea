// One row of the record form: a label box and one editor whose kind follows the column's
// SQL type, with its value read and written as text. The group owns its two children.
// GUI thread only.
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
    };
    static constexpr int kLabelWidth = 100;
    static constexpr int kRowHeight = 25;

    // Builds the row at (x, y, w, h): label box (x, y, 100, 25) with a copy of `label` in
    // `labelColour`, editor at (x + 100, y, w - 50, 25), deactivated when not `editable`
    // (the choice never is). `choices` feeds a kind-2 editor (null: no items).
    // A kind above 5 is treated as kind 0.
    ScrollItem(std::uint8_t kind, unsigned labelColour, bool editable,
               const std::vector<std::string>* choices, int x, int y, int w, int h,
               const std::string& label, const std::string& columnName);
    ~ScrollItem() override;

    // Kinds 0, 1, 3, 4: the input's text; 2: the stored value of the selected item ("0"
    // without values); 5: "true" or "false".
    std::string GetValue() const;
    // Kinds 1, 3: the text; 0, 4: the text without CR and LF; 2: selects the first item whose
    // value equals `value` (no such item: unchanged); 5: set exactly for "true".
    void SetValue(const std::string& value);

    const std::string& GetColumnName() const { return m_strColumnName; }
    std::uint8_t GetKind() const { return m_nKind; }
    Fl_Box* LabelBox() const { return m_pLabel; }
    Fl_Widget* Editor() const;

    // The local time as the date-time editor is first filled ("%d-%02d-%02d %02d:%02d:%02d").
    static std::string CurrentTimeText();

private:
    std::string m_strColumnName;
    std::uint8_t m_nKind = kText;
    Fl_Box* m_pLabel = nullptr;
    Fl_Input* m_pInput = nullptr;  // kinds 0, 1, 3, 4
    Fl_Choice* m_pChoice = nullptr;
    Fl_Check_Button* m_pCheck = nullptr;
    std::map<std::uint32_t, std::string> m_mapChoiceValues;
};
