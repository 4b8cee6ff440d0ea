// Reads one target of an X selection (e.g. TARGETS or image/bmp of CLIPBOARD) over a
// private connection to the X server of its own, so the toolkit's connection and its event
// handling stay untouched. A tiny unmapped window of that connection asks the selection
// owner (XConvertSelection); the answer is taken from the toolkit's event loop through a
// watch on the connection's socket (Fl::add_fd), so waiting never blocks the loop; Xlib may
// read events into its own queue during any round trip, leaving the socket quiet, so a short
// timer also takes queued events while a request runs. Large
// answers arrive in pieces (the INCR protocol); answers beyond a size cap are refused.
// GUI thread only (the thread running the event loop). Owns its connection, its window and
// the socket watch and the timer; Close() and the destructor release them. It sets no deadline of
// its own: the caller bounds the wait (a timer) and calls Close().
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

typedef struct _XDisplay Display;
union _XEvent;

class CX11SelectionReader {
public:
    enum class Result {
        Data,      // the owner's answer is in `bytes` (8-bit data) or `atoms` (a list of atoms)
        Refused,   // no owner, or the owner cannot give that target
        TooLarge,  // more than the cap given with the request
        Failed     // the answer had a form this reader does not take; see `error`
    };
    struct Reply {
        Result result = Result::Failed;
        std::string type;                // the answer's type name, e.g. "image/bmp" or "ATOM"
        std::string bytes;               // 8-bit answers
        std::vector<std::string> atoms;  // answers of type ATOM (TARGETS), as names
        std::string error;
    };
    // Called once per request from the event loop, unless Close() comes first. It may start
    // the next request, call Close() or destroy the reader.
    using Done = std::function<void(const Reply& reply)>;

    CX11SelectionReader() = default;
    ~CX11SelectionReader();
    CX11SelectionReader(const CX11SelectionReader&) = delete;
    CX11SelectionReader& operator=(const CX11SelectionReader&) = delete;

    // Asks the owner of `selection` on display `displayName` for `target`, opening the
    // connection on first use. A request still running is dropped (its Done is not called).
    // False with the reason in `error` when the display cannot be opened; `done` is then
    // never called.
    bool Request(const std::string& displayName, const std::string& selection, const std::string& target,
                 std::size_t maxBytes, Done done, std::string& error);
    // Drops any running request and releases the connection.
    void Close();
    // Waits, without the event loop, until the running request ends (its Done is called
    // from here) or `seconds` pass. True when it ended. For callers that must answer now.
    bool WaitForAnswer(double seconds);

private:
    enum class State { Idle, Waiting, Incremental };

    static void SocketReady(int fd, void* self);
    // The timer while a request runs: takes what Xlib has queued, then runs again.
    static void QueueTick(void* self);
    // Handles every queued event; true when the request ended (`this` may be gone).
    bool TakeQueuedEvents();
    // True when the request ended (Done was called; `this` may be gone).
    bool Handle(const _XEvent& event);
    bool Finish(Reply reply);
    // Reads the whole property into `reply` (type, bytes or atoms) and deletes it. False when
    // it exceeds the cap (reply.result TooLarge) or has a form not taken (Failed).
    bool ReadProperty(Reply& reply, unsigned long& items);
    std::string AtomName(unsigned long atom);

    Display* m_pDisplay = nullptr;
    std::string m_sDisplayName;
    unsigned long m_window = 0;
    unsigned long m_property = 0;
    unsigned long m_incr = 0;
    unsigned long m_selection = 0;
    unsigned long m_target = 0;
    std::size_t m_nMaxBytes = 0;
    State m_state = State::Idle;
    std::string m_sType;
    std::string m_sData;
    Done m_fnDone;
};
