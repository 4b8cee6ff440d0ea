// The baseline of the start-up benchmark: an empty FLTK window of the main window's size,
// shown and kept open until the process is ended.
#include <FL/Fl.H>
#include <FL/Fl_Window.H>

int main(int argc, char** argv) {
    Fl_Window window(870, 650, argc > 1 ? argv[1] : "bare FLTK window");
    window.end();
    window.show();
    return Fl::run();
}
