// The main window's keyboard: which command a key press stands for, given the window's mode
// and where the keyboard focus is. Pure; the window reads the toolkit's event into a CPress
// and runs what this answers.
//   Ctrl+N Add New, Ctrl+E or F2 Edit, Ctrl+S or Ctrl+Enter Done, Escape Cancel (while
//   adding or editing), Delete on the record list Delete, Ctrl+Z Undo (while browsing, but
//   not in the search box, where it undoes typing), Ctrl+F the search box.
// While browsing the form takes no typing: a key that would change a field there is
// answered with a hint instead of being dropped silently.
#pragma once

class CMainWindowKeys {
public:
    enum class ECommand {
        Nothing,
        AddNew,
        Edit,
        Done,
        Cancel,
        Delete,
        Undo,
        Search,
        ReadOnlyHint,  // typing into the form while browsing
    };
    enum class EFocus { Elsewhere, Form, List, SearchBox };

    struct CPress {
        int m_nKey = 0;            // Fl::event_key()
        int m_nState = 0;          // Fl::event_state()
        bool m_bHasText = false;   // the key gives text (Fl::event_length() > 0, a printable character)
        bool m_bBrowsing = true;   // the window's mode
        bool m_bTableLoaded = false;  // the record commands are there
        EFocus m_eFocus = EFocus::Elsewhere;
    };

    static ECommand CommandOf(const CPress& press);
};
