// CFileChooser over Fl_Native_File_Chooser: type BROWSE_FILE to open, BROWSE_SAVE_FILE (with
// a button for a new folder, and no question before an existing file is chosen) to save.
// A new chooser is built for every call, so no setting leaks from one use to the next.
// GUI thread only.
#pragma once
#include "CFileChooser.h"

class CNativeFileChooser : public CFileChooser {
public:
    // show(): 0 picked, 1 cancelled, -1 failed (errmsg() becomes `error`).
    Result Choose(Mode mode, const std::string& title, const std::string& filter,
                  const std::string& presetFile, std::string& path,
                  std::string& error) override;
};
