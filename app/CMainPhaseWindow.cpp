#include "CMainPhaseWindow.h"

#include <FL/Fl_Window.H>

Fl_Window* CMainPhaseWindow::Build(const std::string& title, std::uint64_t userId)
{
    (void)userId;
    // Until the address-book window is linked in, the main phase shows an empty window
    // with the main title.
    Fl_Window* window = new Fl_Window(800, 600);
    window->copy_label(title.c_str());
    window->end();
    window->show();
    return window;
}
