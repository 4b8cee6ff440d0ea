#include "CNativeFileChooser.h"

#include <FL/Fl_Native_File_Chooser.H>

#include <string>

CFileChooser::Result CNativeFileChooser::Choose(Mode mode, const std::string& title,
                                                const std::string& filter,
                                                const std::string& presetFile, std::string& path,
                                                std::string& error)
{
    path.clear();
    Fl_Native_File_Chooser chooser;
    chooser.title(title.c_str());
    if (mode == Mode::Save) {
        chooser.type(Fl_Native_File_Chooser::BROWSE_SAVE_FILE);
        // No overwrite question: an existing file that is chosen is replaced, as it was when
        // the chooser could only pick existing files.
        chooser.options(Fl_Native_File_Chooser::NEW_FOLDER);
    } else {
        chooser.type(Fl_Native_File_Chooser::BROWSE_FILE);
    }
    chooser.filter(filter.c_str());
    const std::size_t slash = presetFile.rfind('/');
    const std::string name = slash == std::string::npos ? presetFile : presetFile.substr(slash + 1);
    const std::string folder =
        slash == std::string::npos ? std::string() : presetFile.substr(0, slash == 0 ? 1 : slash);
    if (!folder.empty())
        chooser.directory(folder.c_str());
    if (!name.empty())
        chooser.preset_file(slash == std::string::npos ? name.c_str() : presetFile.c_str());
    switch (chooser.show()) {
    case 0:
        if (chooser.filename() && *chooser.filename()) {
            path = chooser.filename();
            return Result::Picked;
        }
        // A "picked" answer without a name is no pick at all.
        return Result::Cancelled;
    case 1:
        return Result::Cancelled;
    default:
        error = chooser.errmsg() ? chooser.errmsg() : "the file chooser failed";
        return Result::Failed;
    }
}
