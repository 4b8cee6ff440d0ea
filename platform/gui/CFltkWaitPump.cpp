#include "CFltkWaitPump.h"

#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Window.H>

namespace {

// The dispatch in place before the wait began, and the modal window of that moment.
Fl_Event_Dispatch g_previousDispatch = nullptr;
Fl_Window* g_modalAtBegin = nullptr;

void SetCursorOfShownWindows(Fl_Cursor cursor)
{
    for (Fl_Window* window = Fl::first_window(); window; window = Fl::next_window(window))
        window->cursor(cursor);
}

}  // namespace

CFltkWaitPump::~CFltkWaitPump()
{
    while (m_nDepth > 0)
        End();
}

bool CFltkWaitPump::IsUserInput(int event)
{
    switch (event) {
    case FL_PUSH:
    case FL_RELEASE:
    case FL_DRAG:
    case FL_MOVE:
    case FL_ENTER:
    case FL_LEAVE:
    case FL_MOUSEWHEEL:
    case FL_KEYDOWN:
    case FL_KEYUP:
    case FL_SHORTCUT:
    case FL_CLOSE:
    case FL_DND_ENTER:
    case FL_DND_DRAG:
    case FL_DND_LEAVE:
    case FL_DND_RELEASE:
        return true;
    default:
        return false;
    }
}

void CFltkWaitPump::Begin()
{
    if (m_nDepth++ > 0)
        return;
    g_previousDispatch = Fl::event_dispatch();
    g_modalAtBegin = Fl::modal();
    Fl::event_dispatch(&CFltkWaitPump::Dispatch);
    SetCursorOfShownWindows(FL_CURSOR_WAIT);
    Fl::flush();
}

void CFltkWaitPump::Pump()
{
    // A wait may run while a window is being built; what a timer makes meanwhile must not
    // land in that window's group.
    Fl_Group* building = Fl_Group::current();
    Fl_Group::current(nullptr);
    Fl::check();
    Fl_Group::current(building);
}

void CFltkWaitPump::End()
{
    if (m_nDepth == 0 || --m_nDepth > 0)
        return;
    Fl::event_dispatch(g_previousDispatch);
    g_previousDispatch = nullptr;
    g_modalAtBegin = nullptr;
    SetCursorOfShownWindows(FL_CURSOR_DEFAULT);
    Fl::flush();
}

int CFltkWaitPump::Dispatch(int event, Fl_Window* window)
{
    // A modal box that opened during the wait is the one place input may go.
    if (IsUserInput(event) && Fl::modal() == g_modalAtBegin)
        return event == FL_CLOSE ? 1 : 0;
    return g_previousDispatch ? g_previousDispatch(event, window) : Fl::handle_(event, window);
}
