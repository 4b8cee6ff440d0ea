// How a thread that waits for another one (an exchange with the server, a download) keeps
// its user interface alive meanwhile. The program installs one pump for its GUI thread;
// waits on that thread then run in short slices and call Pump() between them, so windows
// redraw and timers run, while Begin() and End() around the wait show that the program is
// busy and keep user input away. Waits on any other thread, or with no pump installed,
// simply block.
// Threads: Install and ForThisThread are safe on any thread; Begin, Pump and End are
// called only on the thread that installed the pump. The holder does not own the pump:
// it must stay alive while installed.
#pragma once

class CWaitPump {
public:
    virtual ~CWaitPump() = default;

    // A wait begins: show the busy state and take no user input until End().
    virtual void Begin() = 0;
    // Lets the user interface handle what is pending (drawing, timers) and returns at once.
    virtual void Pump() = 0;
    // The wait is over: input and the normal look come back.
    virtual void End() = 0;

    // Installs `pump` for the calling thread, replacing any pump installed before (also by
    // another thread); null removes it.
    static void Install(CWaitPump* pump);
    // The pump installed by the calling thread, or null (on other threads always null).
    static CWaitPump* ForThisThread();
};
