#include "CKeyFilter.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include <algorithm>
#include <vector>

namespace {

std::vector<CKeyFilter*> g_vFilters;  // oldest first
Fl_Event_Dispatch g_previousDispatch = nullptr;
bool g_bInstalled = false;

}  // namespace

CKeyFilter::CKeyFilter(Fl_Window& window, Handler handler) : m_window(window), m_fnHandler(std::move(handler))
{
    if (!g_bInstalled) {
        g_previousDispatch = Fl::event_dispatch();
        Fl::event_dispatch(&CKeyFilter::Dispatch);
        g_bInstalled = true;
    }
    g_vFilters.push_back(this);
}

CKeyFilter::~CKeyFilter()
{
    g_vFilters.erase(std::remove(g_vFilters.begin(), g_vFilters.end(), this), g_vFilters.end());
    // Put back only when nothing chained itself after us meanwhile; otherwise the dispatch
    // stays in the chain and passes every event on.
    if (g_vFilters.empty() && Fl::event_dispatch() == &CKeyFilter::Dispatch) {
        Fl::event_dispatch(g_previousDispatch);
        g_previousDispatch = nullptr;
        g_bInstalled = false;
    }
}

int CKeyFilter::Dispatch(int event, Fl_Window* window)
{
    if ((event == FL_KEYBOARD || event == FL_SHORTCUT) && window) {
        // The handler may end its own filter (a command that closes the window).
        const std::vector<CKeyFilter*> filters = g_vFilters;
        for (auto it = filters.rbegin(); it != filters.rend(); ++it) {
            CKeyFilter* filter = *it;
            if (std::find(g_vFilters.begin(), g_vFilters.end(), filter) == g_vFilters.end())
                continue;
            if (&filter->m_window == window && filter->m_fnHandler(event))
                return 1;
        }
    }
    return g_previousDispatch ? g_previousDispatch(event, window) : Fl::handle_(event, window);
}
