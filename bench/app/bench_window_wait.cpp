// Waits until a viewable window whose title contains TEXT exists on the display, polling
// the window tree every millisecond, and prints the wall-clock time of that moment in
// nanoseconds (CLOCK_REALTIME) and the window id. Exit code 1 on time-out.
// Usage: bench_window_wait TEXT [timeout_seconds] [EXCLUDE_TEXT]
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>

namespace {

// A window may be destroyed between listing the tree and asking about it (the login dialog
// closes while the main window opens): such requests fail and the window is skipped, instead
// of Xlib's default handler ending the program.
int IgnoreVanishedWindow(Display*, XErrorEvent*) { return 0; }

bool TitleMatches(Display* display, Window window, const char* text, const char* exclude) {
    char* name = nullptr;
    if (!XFetchName(display, window, &name) || name == nullptr) return false;
    const bool match = std::strstr(name, text) != nullptr && (exclude == nullptr || std::strstr(name, exclude) == nullptr);
    XFree(name);
    return match;
}

// Depth-first over the tree below `parent` (toolkit windows sit right under the root when
// no window manager runs, below a frame otherwise).
Window Find(Display* display, Window parent, const char* text, const char* exclude, int depth) {
    Window root = 0, up = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, parent, &root, &up, &children, &count)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && found == 0; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable) continue;
        if (TitleMatches(display, children[i], text, exclude))
            found = children[i];
        else if (depth < 3)
            found = Find(display, children[i], text, exclude, depth + 1);
    }
    if (children != nullptr) XFree(children);
    return found;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_window_wait TEXT [timeout_seconds] [EXCLUDE_TEXT]\n");
        return 2;
    }
    const double timeout = argc > 2 ? std::atof(argv[2]) : 30.0;
    const char* exclude = argc > 3 ? argv[3] : nullptr;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "bench_window_wait: no display\n");
        return 2;
    }
    XSetErrorHandler(IgnoreVanishedWindow);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
    while (std::chrono::steady_clock::now() < deadline) {
        const Window window = Find(display, DefaultRootWindow(display), argv[1], exclude, 0);
        if (window != 0) {
            timespec now;
            clock_gettime(CLOCK_REALTIME, &now);
            std::printf("%lld %lu\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec,
                        static_cast<unsigned long>(window));
            XCloseDisplay(display);
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    XCloseDisplay(display);
    return 1;
}
