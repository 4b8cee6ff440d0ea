// The wait pump of the toolkit's thread. While an exchange with the server (or a download)
// waits on that thread, every window keeps redrawing and its timers keep running
// (Fl::check between the wait's slices), the shown windows wear the busy cursor, and user
// input - clicks, keys, the wheel, drag and drop, closing a window - is dropped before any
// widget sees it, so no second command can start meanwhile. A modal box opened during the
// wait (by a timer) takes its input as usual. Pastes the program asked for still arrive.
// Installed once by the program for its GUI thread:
//   CFltkWaitPump pump;
//   CWaitPump::Install(&pump);   ...   CWaitPump::Install(nullptr);
// GUI thread only. Only one pump may have a wait begun at a time.
#pragma once
#include "../CWaitPump.h"

class Fl_Window;

class CFltkWaitPump : public CWaitPump {
public:
    CFltkWaitPump() = default;
    // Ends a wait still begun, so input comes back.
    ~CFltkWaitPump() override;
    CFltkWaitPump(const CFltkWaitPump&) = delete;
    CFltkWaitPump& operator=(const CFltkWaitPump&) = delete;

    // Busy cursor on every shown window; user input is dropped from now on. Nested calls
    // are counted: only the outermost Begin and End change anything.
    void Begin() override;
    // Handles pending events, timers and redrawing, without blocking.
    void Pump() override;
    // Normal cursor on every shown window; input is delivered again.
    void End() override;

    // Whether a wait is begun.
    bool IsWaiting() const { return m_nDepth > 0; }
    // Whether the toolkit event is user input that a wait keeps away.
    static bool IsUserInput(int event);

private:
    static int Dispatch(int event, Fl_Window* window);

    int m_nDepth = 0;
};
