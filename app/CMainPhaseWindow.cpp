#include "CMainPhaseWindow.h"

#include "../mainwindow/Cquorvendal_addressbook_GUI.h"

Fl_Window* CMainPhaseWindow::Build(const std::string& title, std::uint64_t userId)
{
    // The address-book window builds, shows and loads itself in its constructor.
    return new Cquorvendal_addressbook_GUI(title, userId);
}
