#include "CSearchBox.h"

#include <FL/Fl.H>

CSearchBox::CSearchBox(int x, int y, int w, int h, const char* label) : Fl_Input(x, y, w, h, label)
{
    when(FL_WHEN_CHANGED);
    callback(ChangedCb, this);
}

CSearchBox::~CSearchBox()
{
    Fl::remove_timeout(PauseEnded, this);
}

void CSearchBox::ChangedCb(Fl_Widget*, void* self)
{
    static_cast<CSearchBox*>(self)->Wait();
}

void CSearchBox::Wait()
{
    // Each change starts the pause again.
    Fl::remove_timeout(PauseEnded, this);
    Fl::add_timeout(kPause, PauseEnded, this);
    m_bWaiting = true;
}

void CSearchBox::PauseEnded(void* self)
{
    static_cast<CSearchBox*>(self)->SearchNow();
}

void CSearchBox::SearchNow()
{
    if (!m_bWaiting)
        return;
    Fl::remove_timeout(PauseEnded, this);
    m_bWaiting = false;
    if (m_fnSearch)
        m_fnSearch(value() ? value() : "");
}

void CSearchBox::Clear()
{
    if (size() == 0)
        return;
    value("");
    m_bWaiting = true;
    SearchNow();
}

int CSearchBox::handle(int event)
{
    if (event == FL_KEYBOARD && Fl::event_state(FL_CTRL | FL_ALT | FL_META) == 0) {
        if (Fl::event_key() == FL_Escape && size() > 0) {
            Clear();
            return 1;
        }
        if (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter) {
            SearchNow();
            return 1;
        }
    }
    return Fl_Input::handle(event);
}
