// Picking one file with the desktop's file chooser. Reached through
// CGuiServices::FileChooser(); tests install a scripted form. GUI thread only.
#pragma once
#include <string>

class CFileChooser {
public:
    enum class Result { Picked, Cancelled, Failed };
    // Open: one existing file. Save: an existing file or a new name typed by the user.
    enum class Mode { Open, Save };

    virtual ~CFileChooser() = default;
    // Shows a chooser for one existing file (Mode::Open).
    Result ChooseFile(const std::string& title, const std::string& filter,
                      const std::string& presetFile, std::string& path, std::string& error)
    {
        return Choose(Mode::Open, title, filter, presetFile, path, error);
    }
    // Shows a chooser for a file to write (Mode::Save). The name is handed out as typed:
    // no extension is added.
    Result ChooseSaveFile(const std::string& title, const std::string& filter,
                          const std::string& presetFile, std::string& path, std::string& error)
    {
        return Choose(Mode::Save, title, filter, presetFile, path, error);
    }
    // `filter` uses the toolkit's form: one filter per line, each its name, a tab and its
    // patterns ("JPEG Files\t*.{jpg,jpeg}\nPNG Files\t*.png"); the chooser shows the
    // patterns after the name and adds "All Files" itself. `presetFile` may be empty; one
    // with a '/' names the folder the chooser starts in (the part before the last '/') and
    // the file name it offers (the rest, which may be empty: "/home/ann/" starts there
    // without a name).
    // Picked: `path` is the chosen file. Cancelled: `path` is emptied. Failed: `path` is
    // emptied and `error` describes the failure.
    virtual Result Choose(Mode mode, const std::string& title, const std::string& filter,
                          const std::string& presetFile, std::string& path,
                          std::string& error) = 0;
};
