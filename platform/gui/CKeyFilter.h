// Key presses meant for one window, seen by its owner before any widget of the window: a
// window's own commands (Ctrl+N, Ctrl+Z, ...) then work wherever the keyboard focus is,
// also in a text field that would otherwise take the key for itself. Keys for other windows
// (a modal box open above it) pass by untouched.
// Filters nest: the newest sees a key first. Each lives as long as its object; the toolkit's
// event dispatch is chained, not replaced, so the wait pump's own filter keeps working.
// GUI thread only. The window and the handler must outlive the object.
#pragma once
#include <functional>

class Fl_Window;

class CKeyFilter {
public:
    // Gets FL_KEYBOARD and FL_SHORTCUT events for the window (Fl::event_key() and
    // Fl::event_state() tell which key); true when it took the key, which then reaches no
    // widget.
    using Handler = std::function<bool(int event)>;

    CKeyFilter(Fl_Window& window, Handler handler);
    ~CKeyFilter();
    CKeyFilter(const CKeyFilter&) = delete;
    CKeyFilter& operator=(const CKeyFilter&) = delete;

private:
    static int Dispatch(int event, Fl_Window* window);

    Fl_Window& m_window;
    Handler m_fnHandler;
};
