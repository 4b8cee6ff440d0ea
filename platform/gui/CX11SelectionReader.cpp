#include "CX11SelectionReader.h"

#include <FL/Fl.H>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>

#include <chrono>
#include <utility>

namespace {
// Longest piece asked for in one XGetWindowProperty, in 32-bit units (4 MB).
constexpr long kPieceLongs = 1L << 20;
// How often queued events are looked at while a request runs.
constexpr double kQueueTickSeconds = 0.02;
}  // namespace

CX11SelectionReader::~CX11SelectionReader()
{
    Close();
}

bool CX11SelectionReader::Request(const std::string& displayName, const std::string& selection,
                                  const std::string& target, std::size_t maxBytes, Done done, std::string& error)
{
    m_fnDone = nullptr;
    m_state = State::Idle;
    if (m_pDisplay && displayName != m_sDisplayName)
        Close();
    if (!m_pDisplay) {
        m_pDisplay = XOpenDisplay(displayName.c_str());
        if (!m_pDisplay) {
            error = "cannot open the X display \"" + displayName + "\"";
            return false;
        }
        m_sDisplayName = displayName;
        m_window = XCreateSimpleWindow(m_pDisplay, DefaultRootWindow(m_pDisplay), 0, 0, 1, 1, 0, 0, 0);
        // Property changes carry the pieces of a large answer.
        XSelectInput(m_pDisplay, m_window, PropertyChangeMask);
        m_property = XInternAtom(m_pDisplay, "CVX_SELECTION_DATA", False);
        m_incr = XInternAtom(m_pDisplay, "INCR", False);
        Fl::add_fd(ConnectionNumber(m_pDisplay), FL_READ, &CX11SelectionReader::SocketReady, this);
    }
    m_selection = XInternAtom(m_pDisplay, selection.c_str(), False);
    m_target = XInternAtom(m_pDisplay, target.c_str(), False);
    m_nMaxBytes = maxBytes;
    m_sType.clear();
    m_sData.clear();
    // A leftover from a dropped request must not read as the start of this answer.
    XDeleteProperty(m_pDisplay, m_window, m_property);
    XConvertSelection(m_pDisplay, m_selection, m_target, m_property, m_window, CurrentTime);
    XFlush(m_pDisplay);
    m_fnDone = std::move(done);
    m_state = State::Waiting;
    Fl::remove_timeout(&CX11SelectionReader::QueueTick, this);
    Fl::add_timeout(kQueueTickSeconds, &CX11SelectionReader::QueueTick, this);
    return true;
}

void CX11SelectionReader::Close()
{
    Fl::remove_timeout(&CX11SelectionReader::QueueTick, this);
    m_fnDone = nullptr;
    m_state = State::Idle;
    m_sData.clear();
    if (!m_pDisplay)
        return;
    Fl::remove_fd(ConnectionNumber(m_pDisplay));
    XDestroyWindow(m_pDisplay, m_window);
    XCloseDisplay(m_pDisplay);
    m_pDisplay = nullptr;
    m_window = 0;
}

bool CX11SelectionReader::WaitForAnswer(double seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (m_state != State::Idle && m_pDisplay) {
        while (m_pDisplay && XPending(m_pDisplay)) {
            XEvent event;
            XNextEvent(m_pDisplay, &event);
            if (Handle(event))
                return true;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd watch = {ConnectionNumber(m_pDisplay), POLLIN, 0};
        poll(&watch, 1, static_cast<int>(left.count()));
    }
    return m_state == State::Idle;
}

void CX11SelectionReader::SocketReady(int, void* self)
{
    static_cast<CX11SelectionReader*>(self)->TakeQueuedEvents();
}

void CX11SelectionReader::QueueTick(void* self)
{
    CX11SelectionReader& reader = *static_cast<CX11SelectionReader*>(self);
    if (reader.TakeQueuedEvents())
        return;  // ended: a new request set its own timer, or `reader` is gone
    if (reader.m_pDisplay && reader.m_state != State::Idle)
        Fl::repeat_timeout(kQueueTickSeconds, &CX11SelectionReader::QueueTick, self);
}

bool CX11SelectionReader::TakeQueuedEvents()
{
    // Round trips inside Handle may queue further events without the socket showing them.
    while (m_pDisplay && XPending(m_pDisplay)) {
        XEvent event;
        XNextEvent(m_pDisplay, &event);
        if (Handle(event))
            return true;
    }
    return false;
}

bool CX11SelectionReader::Handle(const XEvent& event)
{
    if (event.type == SelectionNotify && m_state == State::Waiting) {
        const XSelectionEvent& notify = event.xselection;
        if (notify.requestor != m_window || notify.selection != m_selection || notify.target != m_target)
            return false;
        Reply reply;
        if (notify.property == None) {
            reply.result = Result::Refused;
            return Finish(std::move(reply));
        }
        unsigned long items = 0;
        if (!ReadProperty(reply, items))
            return Finish(std::move(reply));
        if (reply.type != "INCR") {
            reply.result = Result::Data;
            return Finish(std::move(reply));
        }
        // Deleting the INCR property (done by the read) asks the owner for the first piece.
        m_state = State::Incremental;
        m_sData.clear();
        m_sType.clear();
        return false;
    }
    if (event.type == PropertyNotify && m_state == State::Incremental) {
        const XPropertyEvent& change = event.xproperty;
        if (change.window != m_window || change.atom != m_property || change.state != PropertyNewValue)
            return false;
        Reply piece;
        unsigned long items = 0;
        if (!ReadProperty(piece, items))
            return Finish(std::move(piece));
        if (!piece.atoms.empty() || (items > 0 && piece.bytes.empty())) {
            piece.result = Result::Failed;
            piece.error = "a piece of the answer is not 8-bit data";
            return Finish(std::move(piece));
        }
        if (m_sType.empty())
            m_sType = piece.type;
        if (items == 0) {
            // The empty piece ends the transfer.
            Reply reply;
            reply.result = Result::Data;
            reply.type = m_sType;
            reply.bytes = std::move(m_sData);
            m_sData.clear();
            return Finish(std::move(reply));
        }
        if (piece.bytes.size() > m_nMaxBytes - m_sData.size()) {
            Reply reply;
            reply.result = Result::TooLarge;
            return Finish(std::move(reply));
        }
        m_sData += piece.bytes;
        return false;
    }
    return false;
}

bool CX11SelectionReader::Finish(Reply reply)
{
    m_state = State::Idle;
    m_sData.clear();
    // Done may start a new request or destroy us: nothing of ours is touched after it.
    Done done = std::move(m_fnDone);
    m_fnDone = nullptr;
    if (done)
        done(reply);
    return true;
}

bool CX11SelectionReader::ReadProperty(Reply& reply, unsigned long& items)
{
    items = 0;
    long offset = 0;
    bool ok = true;
    for (;;) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(m_pDisplay, m_window, m_property, offset, kPieceLongs, False, AnyPropertyType,
                               &type, &format, &count, &after, &data) != Success) {
            reply.result = Result::Failed;
            reply.error = "the answer could not be read";
            ok = false;
            break;
        }
        if (offset == 0)
            reply.type = type == None ? std::string() : AtomName(type);
        const unsigned long protocolBytes = count * static_cast<unsigned long>(format) / 8;
        if (format == 8) {
            if (after > m_nMaxBytes || count > m_nMaxBytes - reply.bytes.size() ||
                after > m_nMaxBytes - reply.bytes.size() - count) {
                reply.result = Result::TooLarge;
                ok = false;
            } else {
                reply.bytes.append(reinterpret_cast<const char*>(data), count);
            }
        } else if (format == 32 && (type == XA_ATOM || type == m_incr)) {
            // Xlib hands 32-bit items as longs.
            const long* values = reinterpret_cast<const long*>(data);
            if (type == XA_ATOM) {
                for (unsigned long i = 0; i < count && reply.atoms.size() < 256; ++i)
                    reply.atoms.push_back(AtomName(static_cast<unsigned long>(values[i])));
            } else if (count >= 1 && static_cast<unsigned long>(values[0]) > m_nMaxBytes) {
                // The owner's lower bound for a large answer already exceeds the cap.
                reply.result = Result::TooLarge;
                ok = false;
            }
        } else if (count > 0) {
            reply.result = Result::Failed;
            reply.error = "the answer has a form not taken (format " + std::to_string(format) + ")";
            ok = false;
        }
        items += count;
        if (data)
            XFree(data);
        if (!ok || after == 0 || protocolBytes == 0)
            break;
        offset += static_cast<long>(protocolBytes / 4);
    }
    XDeleteProperty(m_pDisplay, m_window, m_property);
    XFlush(m_pDisplay);
    return ok;
}

std::string CX11SelectionReader::AtomName(unsigned long atom)
{
    char* name = atom == None ? nullptr : XGetAtomName(m_pDisplay, atom);
    if (!name)
        return std::string();
    std::string text(name);
    XFree(name);
    return text;
}
