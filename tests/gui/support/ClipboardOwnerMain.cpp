// A clipboard owner for the tests: takes CLIPBOARD on $DISPLAY and offers one file under
// one target name (plus TARGETS), the data in pieces of a given size over INCR when the
// file is larger than that. Writes "ready" to standard output once it owns the clipboard
// and serves until it loses the clipboard or is ended.
//   clipboard-owner TARGET FILE [PIECE_BYTES]
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    std::ifstream in(argv[2], std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t piece = argc > 3 ? std::strtoul(argv[3], nullptr, 10) : 0;

    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 3;
    const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(display, "CLIPBOARD", False);
    const Atom targets = XInternAtom(display, "TARGETS", False);
    const Atom incr = XInternAtom(display, "INCR", False);
    const Atom target = XInternAtom(display, argv[1], False);
    XSetSelectionOwner(display, clipboard, window, CurrentTime);
    if (XGetSelectionOwner(display, clipboard) != window)
        return 4;
    std::printf("ready\n");
    std::fflush(stdout);

    // One INCR transfer at a time is enough for the tests.
    Window requestor = None;
    Atom property = None;
    std::size_t sent = 0;
    bool ended = true;
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == SelectionClear)
            break;
        if (event.type == SelectionRequest) {
            const XSelectionRequestEvent& request = event.xselectionrequest;
            XSelectionEvent reply = {};
            reply.type = SelectionNotify;
            reply.requestor = request.requestor;
            reply.selection = request.selection;
            reply.target = request.target;
            reply.time = request.time;
            reply.property = request.property == None ? request.target : request.property;
            if (request.target == targets) {
                const Atom offered[] = {targets, target};
                XChangeProperty(display, request.requestor, reply.property, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(offered), 2);
            } else if (request.target == target && piece > 0 && data.size() > piece) {
                XSelectInput(display, request.requestor, PropertyChangeMask);
                const long size = static_cast<long>(data.size());
                XChangeProperty(display, request.requestor, reply.property, incr, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(&size), 1);
                requestor = request.requestor;
                property = reply.property;
                sent = 0;
                ended = false;
            } else if (request.target == target) {
                XChangeProperty(display, request.requestor, reply.property, target, 8, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
            } else {
                reply.property = None;
            }
            XSendEvent(display, request.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
            XFlush(display);
        } else if (event.type == PropertyNotify && !ended && event.xproperty.window == requestor &&
                   event.xproperty.atom == property && event.xproperty.state == PropertyDelete) {
            // Each deletion asks for the next piece; an empty piece ends the transfer.
            const std::size_t count = std::min(piece, data.size() - sent);
            XChangeProperty(display, requestor, property, target, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(data.data() + sent), static_cast<int>(count));
            sent += count;
            ended = count == 0;
            XFlush(display);
        }
    }
    XCloseDisplay(display);
    return 0;
}
