// Picking one file with the desktop's file chooser. Reached through
// CGuiServices::FileChooser(); tests install a scripted form. GUI thread only.
#pragma once
#include <string>

class CFileChooser {
public:
    enum class Result { Picked, Cancelled, Failed };

    virtual ~CFileChooser() = default;
    // Shows a chooser for one existing file. `filter` uses the toolkit's form
    // ("JPEG Files (*.jpg)\tAll Files (*)", one filter per line); `presetFile` may be empty.
    // Picked: `path` is the chosen file. Cancelled: `path` is emptied. Failed: `path` is
    // emptied and `error` describes the failure.
    virtual Result ChooseFile(const std::string& title, const std::string& filter,
                              const std::string& presetFile, std::string& path,
                              std::string& error) = 0;
};
