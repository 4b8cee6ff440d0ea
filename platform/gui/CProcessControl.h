// Ending the process at once (the "Yes" of the exit confirmation): no further application
// code runs and no window is destroyed. Reached through CGuiServices::Process(); tests
// install a scripted form that only records the request. Any thread.
#pragma once

class CProcessControl {
public:
    virtual ~CProcessControl() = default;
    // Ends the process with `exitCode`. The production form does not return.
    virtual void ExitNow(int exitCode) = 0;
};
