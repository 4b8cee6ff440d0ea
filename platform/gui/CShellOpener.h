// Opening a folder in the desktop's file manager. Reached through CGuiServices::Shell();
// tests install a scripted form that records the folder. Any thread.
#pragma once
#include <string>

class CShellOpener {
public:
    virtual ~CShellOpener() = default;
    // Starts the file manager on `folder` and returns without waiting for it.
    // False with `error` set when it cannot be started; `error` is untouched otherwise.
    virtual bool OpenFolder(const std::string& folder, std::string& error) = 0;
};
