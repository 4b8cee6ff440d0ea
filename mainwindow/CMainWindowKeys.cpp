#include "CMainWindowKeys.h"

#include <FL/Enumerations.H>

namespace {

bool IsEnter(int key) { return key == FL_Enter || key == FL_KP_Enter; }

}  // namespace

CMainWindowKeys::ECommand CMainWindowKeys::CommandOf(const CPress& press)
{
    const bool ctrl = (press.m_nState & FL_CTRL) != 0;
    const bool alt = (press.m_nState & (FL_ALT | FL_META)) != 0;
    const int key = press.m_nKey;
    const int letter = key >= 'A' && key <= 'Z' ? key - 'A' + 'a' : key;

    if (ctrl && !alt && letter == 'f')
        return ECommand::Search;
    if (press.m_bTableLoaded) {
        if (press.m_bBrowsing) {
            if (ctrl && !alt && letter == 'n')
                return ECommand::AddNew;
            if ((ctrl && !alt && letter == 'e') || (key == FL_F + 2 && !ctrl && !alt))
                return ECommand::Edit;
            if (ctrl && !alt && letter == 'z' && press.m_eFocus != EFocus::SearchBox)
                return ECommand::Undo;
            if (key == FL_Delete && !ctrl && !alt && press.m_eFocus == EFocus::List)
                return ECommand::Delete;
        } else {
            if (ctrl && !alt && (letter == 's' || IsEnter(key)))
                return ECommand::Done;
            if (key == FL_Escape)
                return ECommand::Cancel;
        }
    }
    if (press.m_bBrowsing && press.m_eFocus == EFocus::Form && !alt) {
        // What would change a field: text, deleting, pasting or cutting.
        const bool changes = (!ctrl && press.m_bHasText) || key == FL_BackSpace || key == FL_Delete ||
                             (ctrl && (letter == 'v' || letter == 'x')) ||
                             ((press.m_nState & FL_SHIFT) && key == FL_Insert);
        if (changes)
            return ECommand::ReadOnlyHint;
    }
    return ECommand::Nothing;
}
