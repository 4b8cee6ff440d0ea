// The program's only way to the server. Each CCurl_Util owns one worker thread that runs
// the libcurl transfers for that object; callers hand requests over through a locked queue
// and wait on the object's response event. Downloads (DownloadFile/HttpFileDownLoad) run
// on the calling thread instead. Every database object derives from this class, so each
// has its own worker; TransportInstance() is the one plain object, used for downloads.
// One exchange per object at a time: concurrent callers of HttpPutGet are serialised.
// Every request carries a number; when its caller stops waiting, its transfer is aborted
// at once (the worker is woken), so the next exchange starts without delay, and any answer
// that still arrives is dropped, never handed to a later caller. Only http:// and https://
// URLs are used and redirects are not followed; certificates and host names are verified
// (libcurl defaults). The object owns its worker and joins it on destruction, and the
// worker's libcurl handles: one multi handle (its connection cache keeps the connection to
// the server open between exchanges) and one easy handle that every exchange reuses.
// On the thread that installed a CWaitPump (the GUI thread), HttpPutGet and the downloads
// wait in slices of kPumpSliceMs and let the pump redraw meanwhile; while such a wait
// runs, a further exchange or download started on that thread (from a timer, say) is
// refused at once with kBusyText and sends nothing.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "../platform/CCriticalSection.h"
#include "../platform/CManualResetEvent.h"

// Wraps one critical section (a lock of its own per queue).
class COSDMutex {
public:
    COSDMutex() = default;
    virtual ~COSDMutex() = default;
    void Lock() { m_cs.Enter(); }
    void Unlock() { m_cs.Leave(); }

private:
    CCriticalSection m_cs;
};

// A first-in-first-out queue guarded by its own COSDMutex; each operation is atomic.
template <class T>
class LockedQueue {
public:
    void Push(const T& value) {
        m_mutex.Lock();
        m_items.push_back(value);
        m_mutex.Unlock();
    }
    void Push(T&& value) {
        m_mutex.Lock();
        m_items.push_back(std::move(value));
        m_mutex.Unlock();
    }
    std::size_t Count() {
        m_mutex.Lock();
        std::size_t n = m_items.size();
        m_mutex.Unlock();
        return n;
    }
    // Moves the front out and removes it; an empty queue gives T() and changes nothing.
    T Take() {
        m_mutex.Lock();
        T value{};
        if (!m_items.empty()) {
            value = std::move(m_items.front());
            m_items.pop_front();
        }
        m_mutex.Unlock();
        return value;
    }
    void Clear() {
        m_mutex.Lock();
        m_items.clear();
        m_mutex.Unlock();
    }

private:
    COSDMutex m_mutex;
    std::deque<T> m_items;
};

// One queued exchange.
struct RequestRecord {
    bool m_bSSL = false;         // carried to the worker; no step of the transfer depends on it
    std::string m_strURL;        // full URL to post to
    std::string m_strBody;       // request body
    std::int32_t m_nRespWait = 0;  // the caller's wait figure; also the transfer's limit in seconds
    std::uint64_t m_nSerial = 0;   // request number; answers of an older number are dropped
};

class CCurl_Util {
public:
    // The server address written on first use (HTTP_SERVER/HttpURL and
    // HTTP_SERVER_DATA/HttpURL): scheme and host only, no path, no trailing slash.
    // Deployments point the client elsewhere by rewriting those two entries.
    static const char* const kDefaultServerAddress;  // "https://localhost"

    // The caller's wait ran out after the server was reached ("timeout").
    static const char* const kTimeoutText;
    // Start of the error text when no answer came because the server could not be reached:
    // "The server could not be reached: " followed by the reason (connection refused, host
    // not found, time-out, ...).
    static const char* const kUnreachablePrefix;
    // Start of the error text of a 200 answer that is JSON but cannot be read safely.
    static const char* const kBrokenReplyPrefix;
    // A second exchange started on a thread whose exchange is still waiting.
    static const char* const kBusyText;
    // An answer (of an exchange or a download) larger than the bound: the transfer is ended
    // as soon as it passes it, so no more than the bound is ever held.
    static const char* const kReplyTooLargeText;  // "The server's reply is too large"
    // The bound of an answer when HTTP_SERVER/HttpMaxReplyMB does not set another (in MB).
    static constexpr std::uint64_t kDefaultMaxReplyMB = 256;
    // Longest step of a wait on a thread with a pump.
    static constexpr int kPumpSliceMs = 25;

    // Loads the transport settings (creating AppConfig.ini with its defaults on first use,
    // all entries or none) and starts the worker. When the settings passphrase cannot be
    // used, nothing is written and every exchange and download of this object fails at
    // once with SettingsError().
    CCurl_Util();
    // Stops the worker and joins it; a transfer in flight is aborted at once. Must not run
    // while a thread is inside HttpPutGet.
    virtual ~CCurl_Util();
    CCurl_Util(const CCurl_Util&) = delete;
    CCurl_Util& operator=(const CCurl_Util&) = delete;

    // Posts `body` to `url` on the worker and waits nRespWait x 100 ms (2000 x 100 ms when
    // 0); the transfer itself may take nRespWait seconds (0: no limit) but ends as soon as
    // the caller stops waiting. True: `reply` holds the server's reply text (status 200,
    // JSON with a top-level AUTOCODE member). False: `reply` holds the error text: the
    // server's error page texts, "timeout" when the server was reached but did not answer
    // in time, kUnreachablePrefix + the reason when it could not be reached, a
    // kBrokenReplyPrefix text, kReplyTooLargeText, kBusyText, or SettingsError(). bSSL is
    // carried along but
    // selects nothing: https:// URLs are always verified, http:// ones never use TLS.
    // Callers on other threads wait for the exchange in progress to end first.
    bool HttpPutGet(std::int32_t nRespWait, bool bSSL, std::string& reply, const std::string& url,
                    const std::string& body);

    // GET of data URL + remotePath into localFile (see HttpFileDownLoad).
    bool DownloadFile(std::string& status, const std::string& remotePath, const std::string& localFile,
                      std::string* failure = nullptr);
    // GET of url on the calling thread (time limit 5000 s). True when the server answered
    // 200 and its body, byte for byte, replaced localFile (written whole or not at all);
    // status is then empty. False otherwise, with localFile untouched: status holds the
    // answer body of a non-200 answer, says why when the 200 body could not be written,
    // and is empty when the transfer itself failed; then `failure` (may be null) says why:
    // kUnreachablePrefix + the reason when no server answered, or kReplyTooLargeText. The
    // folder of localFile must exist.
    bool HttpFileDownLoad(std::string& status, const std::string& url, const std::string& localFile,
                          std::string* failure = nullptr);

    // The error text of an answer page: the texts of the children of the first element with
    // that id, each followed by "\r\n" (at most childLimit children looked at; < 0: all), or
    // "Known Error From Remote Server!" when there is no such element.
    static std::string ReplyEnvelope(const std::string& answer, const std::string& id, int childLimit);
    // libcurl write callback: appends size*count bytes to the std::string at `target`.
    static std::size_t CurlWriteCallback(char* data, std::size_t size, std::size_t count, void* target);
    // The bound of an answer in bytes (HTTP_SERVER/HttpMaxReplyMB, else kDefaultMaxReplyMB).
    std::uint64_t MaxReplyBytes() const { return m_nMaxReplyBytes; }

    const std::string& DataURL() const { return m_strDataURL; }
    const std::string& PostURL() const { return m_strPostURL; }
    const std::string& TlsFlagText() const { return m_strSSL; }
    const std::string& RespWaitText() const { return m_strRespWait; }
    // Why the settings could not be loaded (the passphrase cannot be used), or empty.
    const std::string& SettingsError() const { return m_strSettingsError; }

protected:
    // Worker side.
    void CurlPutgetThread();
    void Http_PutGet(const RequestRecord& request);

    class CPutgetThreadAdapter {
    public:
        explicit CPutgetThreadAdapter(CCurl_Util* owner) : m_pOwner(owner) {}
        virtual ~CPutgetThreadAdapter() = default;
        void operator()() const { m_pOwner->CurlPutgetThread(); }

    private:
        CCurl_Util* m_pOwner;
    };

private:
    using Answer = std::pair<std::uint64_t, std::string>;  // request number, text

    void LoadSettings();
    // Whether the transfer of request `serial` is still awaited by its caller.
    bool StillWanted(std::uint64_t serial) const;
    // Makes a worker waiting inside a transfer look at its flags at once.
    void WakeWorker();
    // The error text of a failed transfer of `request`.
    std::string TransferFailureText(int code, void* curl, const char* errorBuffer, const RequestRecord& request,
                                    const std::string& answer) const;
    static int MarkReached(void* self, char*, char*, int, int);
    // The front request, skipping requests that a newer one has replaced (their callers
    // have stopped waiting). A record with number 0 when the queue is empty.
    RequestRecord TakeCurrentRequest();
    // Moves the answer numbered `serial` out of the queues into reply/result, dropping
    // older ones. False when none has arrived yet.
    bool TakeAnswer(std::uint64_t serial, std::string& reply, bool& result);

    std::string m_strDataURL;
    std::string m_strPostURL;
    std::string m_strSSL;
    std::string m_strRespWait;
    std::string m_strSettingsError;
    std::uint64_t m_nMaxReplyBytes = kDefaultMaxReplyMB * 1024 * 1024;
    CCriticalSection m_exchangeLock;   // held by the worker for one transfer
    CManualResetEvent m_requestEvent;  // set by a caller when a request was queued
    CManualResetEvent m_responseEvent; // set by the worker when an answer was queued
    std::atomic<bool> m_bRunning{false};
    std::thread m_worker;
    LockedQueue<RequestRecord> m_requests;
    LockedQueue<Answer> m_replies;
    LockedQueue<Answer> m_errors;
    std::timed_mutex m_callerMutex;             // one caller of HttpPutGet at a time
    std::atomic<std::uint64_t> m_nSerial{0};    // number of the latest request
    std::atomic<std::uint64_t> m_nAbandoned{0}; // latest request whose caller stopped waiting
    std::atomic<std::uint64_t> m_nReached{0};   // latest request whose connection was set up
    void* m_pMulti = nullptr;                   // the worker's libcurl multi handle (CURLM*)
    void* m_pEasy = nullptr;                    // its easy handle (CURL*), kept for every exchange
};

// The process-wide plain transport object (downloads); made on first use, never destroyed.
CCurl_Util& TransportInstance();
