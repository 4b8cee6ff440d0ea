#include "CCurl_Util.h"

#include "CJsonProbe.h"
#include "HtmlReader.h"

#include "../foundation/CConfigStore.h"
#include "../foundation/CFileLogMsg.h"
#include "../foundation/CIniWriteBatch.h"
#include "../platform/CPlatformError.h"
#include "../platform/CPlatformFile.h"
#include "../platform/CWaitPump.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <system_error>

const char* const CCurl_Util::kDefaultServerAddress = "https://localhost";
const char* const CCurl_Util::kTimeoutText = "timeout";
const char* const CCurl_Util::kUnreachablePrefix = "The server could not be reached: ";
const char* const CCurl_Util::kBrokenReplyPrefix = "The server's reply could not be read: ";
const char* const CCurl_Util::kBusyText =
    "Another request to the server is still running; this one was not sent.";
const char* const CCurl_Util::kReplyTooLargeText = "The server's reply is too large";

namespace {

const char kSectionServer[] = "HTTP_SERVER";
const char kSectionData[] = "HTTP_SERVER_DATA";
const char kDefaultPostPath[] = "//api//example//jsondata";
const char kDefaultDataFolder[] = "//Vellicord";
const char kUnknownErrorText[] = "Known Error From Remote Server!";
const long kDownloadTimeLimitSeconds = 5000;
// Longest sleep of the worker inside a transfer; waking it for a stop or an abandoned
// request does not wait for this.
const int kWorkerPollMs = 1000;

CFileLogMsg& Log()
{
    return CFileLogMsg::GetInstance();
}

// One reference on libcurl's global state for the whole process, taken before any worker
// starts, so the init/clean-up pair around each transfer never tears the TLS library down
// while another worker is mid-transfer.
void HoldCurlGlobal()
{
    static const CURLcode held = curl_global_init(CURL_GLOBAL_ALL);
    (void)held;
}

// Exchanges and downloads waiting on this thread; a second one started while the first
// waits (only possible from inside a pumped wait) is refused.
thread_local int t_nWaiting = 0;

class CWaitingHere {
public:
    CWaitingHere() : m_bFirst(t_nWaiting == 0) { ++t_nWaiting; }
    ~CWaitingHere() { --t_nWaiting; }
    CWaitingHere(const CWaitingHere&) = delete;
    CWaitingHere& operator=(const CWaitingHere&) = delete;
    bool IsFirst() const { return m_bFirst; }

private:
    bool m_bFirst;
};

// The slices of a wait on a thread with a pump. The busy state begins with the first slice,
// so an exchange that ends at once never shows it, and ends with the wait.
class CPumpedWait {
public:
    explicit CPumpedWait(CWaitPump* pump) : m_pPump(pump) {}
    ~CPumpedWait()
    {
        if (m_bBegun)
            m_pPump->End();
    }
    CPumpedWait(const CPumpedWait&) = delete;
    CPumpedWait& operator=(const CPumpedWait&) = delete;

    bool Pumps() const { return m_pPump != nullptr; }
    void Slice()
    {
        if (!m_pPump)
            return;
        if (!m_bBegun) {
            m_pPump->Begin();
            m_bBegun = true;
        }
        m_pPump->Pump();
    }

private:
    CWaitPump* m_pPump;
    bool m_bBegun = false;
};

// Runs one transfer on `multi` to its end. After every wait of at most pollMs (or a wake-up
// of the multi handle) `keepGoing` is asked; when it says no, the transfer is given up and
// CURLE_ABORTED_BY_CALLBACK returned.
CURLcode RunTransfer(CURLM* multi, CURL* curl, int pollMs, const std::function<bool()>& keepGoing)
{
    if (curl_multi_add_handle(multi, curl) != CURLM_OK)
        return CURLE_FAILED_INIT;
    CURLcode result = CURLE_OK;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        bool done = false;
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == curl) {
                result = message->data.result;
                done = true;
            }
        }
        if (done)
            break;
        if (running == 0) {
            // Ended without a verdict: nothing came back.
            result = CURLE_GOT_NOTHING;
            break;
        }
        if (!keepGoing()) {
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        if (curl_multi_poll(multi, nullptr, 0, pollMs, nullptr) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        if (!keepGoing()) {
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
    }
    curl_multi_remove_handle(multi, curl);
    return result;
}

// "host:port" of a URL for messages (the path is left out: it may be a private one), or
// "the server" when the URL cannot be read.
std::string HostAndPort(const std::string& url)
{
    std::string text = "the server";
    CURLU* parts = curl_url();
    if (!parts)
        return text;
    char* host = nullptr;
    char* port = nullptr;
    if (curl_url_set(parts, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(parts, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
        text = host;
        if (curl_url_get(parts, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK)
            text += std::string(":") + port;
    }
    curl_free(host);
    curl_free(port);
    curl_url_cleanup(parts);
    return text;
}

// "1 s", "0.5 s": a wait of `ms` milliseconds.
std::string SecondsText(std::int64_t ms)
{
    char text[32];
    if (ms % 1000 == 0)
        std::snprintf(text, sizeof text, "%lld s", static_cast<long long>(ms / 1000));
    else
        std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(ms) / 1000.0);
    return text;
}

// Where a transfer's answer goes: appended to the text until it would pass the bound, when
// the transfer is ended instead (the write callback takes nothing, which stops libcurl).
struct CReplySink {
    std::string* m_pOut = nullptr;
    std::uint64_t m_nMax = 0;
    bool m_bTooLarge = false;
};

std::size_t BoundedWriteCallback(char* data, std::size_t size, std::size_t count, void* target)
{
    auto* sink = static_cast<CReplySink*>(target);
    const std::size_t bytes = size * count;
    if (sink->m_pOut->size() + bytes > sink->m_nMax) {
        sink->m_bTooLarge = true;
        return 0;
    }
    return CCurl_Util::CurlWriteCallback(data, size, count, sink->m_pOut);
}

// The answer of a transfer goes to sink, within its bound; an announced length beyond it
// is refused before anything is read.
void SetReplySink(CURL* curl, CReplySink& sink)
{
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &BoundedWriteCallback);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, static_cast<void*>(&sink));
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(sink.m_nMax));
}

bool PassedBound(CURLcode rc, const CReplySink& sink)
{
    return sink.m_bTooLarge || rc == CURLE_FILESIZE_EXCEEDED;
}

// Options every transfer shares: only plain and TLS HTTP, no redirects, no signals (the
// transfers run on worker threads). Certificate and host-name checks stay at libcurl's
// defaults (both on).
void SetTransferSafety(CURL* curl)
{
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
}

}  // namespace

CCurl_Util::CCurl_Util()
{
    HoldCurlGlobal();
    LoadSettings();
    m_pMulti = curl_multi_init();
    m_pEasy = curl_easy_init();
    if (m_pEasy) {
        // What every exchange shares; the rest is set per request in Http_PutGet.
        CURL* curl = static_cast<CURL*>(m_pEasy);
        curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        SetTransferSafety(curl);
        // Called once the connection (TLS included) is set up, before the request goes out.
        curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, &CCurl_Util::MarkReached);
    }
    if (!m_pMulti || !m_pEasy) {
        // Without its handles the worker could not run a transfer: no worker at all,
        // every exchange runs out its wait and reports "timeout".
        Log().LogMessage(CFileLogMsg::LEVEL_ERROR, "CCurl_Util::CCurl_Util:no worker:%s",
                         "libcurl could not make its handles");
    } else if (!m_worker.joinable()) {
        m_requestEvent.Reset();
        m_responseEvent.Reset();
        // Set here rather than by the worker, so a destructor that runs before the worker
        // got going still finds the flag it must clear.
        m_bRunning = true;
        try {
            m_worker = std::thread(CPutgetThreadAdapter(this));
        } catch (const std::system_error& e) {
            // Without a worker every exchange runs out its wait and reports "timeout".
            m_bRunning = false;
            Log().LogMessage(CFileLogMsg::LEVEL_ERROR, "CCurl_Util::CCurl_Util:no worker:%s", e.what());
        }
    }
}

CCurl_Util::~CCurl_Util()
{
    m_bRunning = false;
    m_requestEvent.Set();
    // The worker leaves its loop at once when idle, and a transfer in flight when woken.
    WakeWorker();
    if (m_worker.joinable())
        m_worker.join();
    // The easy handle is out of the multi handle between transfers.
    if (m_pEasy)
        curl_easy_cleanup(static_cast<CURL*>(m_pEasy));
    if (m_pMulti)
        curl_multi_cleanup(static_cast<CURLM*>(m_pMulti));
    m_requests.Clear();
    m_errors.Clear();
    m_replies.Clear();
}

void CCurl_Util::LoadSettings()
{
    const std::string file = CConfigStore::AppConfigPath();
    std::string keyText;
    if (!CConfigStore::UsableKeyText(keyText, m_strSettingsError)) {
        // Nothing can be enciphered or deciphered: nothing is written, and nothing is sent
        // to an address glued together from unreadable entries.
        Log().LogMessage(CFileLogMsg::LEVEL_ERROR, "CCurl_Util::LoadSettings:%s", m_strSettingsError.c_str());
        return;
    }
    m_strPostURL = ReadIniValue(file, kSectionServer, "HttpURL");
    if (IsIniMissing(m_strPostURL)) {
        // First use: every entry is written, in this order, even those already present;
        // all of them reach the file or none does.
        CIniWriteBatch defaults(file);
        defaults.Set(kSectionData, "HttpURL", kDefaultServerAddress);
        m_strDataURL = kDefaultServerAddress;
        defaults.SetSecure(kSectionData, "DataFolder", kDefaultDataFolder, keyText);
        m_strDataURL += kDefaultDataFolder;
        defaults.Set(kSectionServer, "HttpURL", kDefaultServerAddress);
        m_strPostURL = kDefaultServerAddress;
        defaults.SetSecure(kSectionServer, "PostMsg", kDefaultPostPath, keyText);
        m_strPostURL += kDefaultPostPath;
        defaults.Set(kSectionServer, "HttpSSL", "true");
        m_strSSL = "true";
        defaults.Set(kSectionServer, "HttpRespWait", "1000");
        // The object that creates the file keeps ten times the stored wait; every later
        // object reads "1000" back.
        m_strRespWait = "10000";
        defaults.Set("EXPORT", "CSV_DELIMITER", ",");
        defaults.Set("IMPORT", "CSV_DELIMITER", ",");
        // A failure is logged by the batch; this run works with the defaults all the same
        // and the next one starts over.
        defaults.Commit();
        return;
    }
    m_strDataURL = ReadIniValue(file, kSectionData, "HttpURL") +
                   ReadSecureValue(file, kSectionData, "DataFolder", keyText);
    m_strPostURL = ReadIniValue(file, kSectionServer, "HttpURL") +
                   ReadSecureValue(file, kSectionServer, "PostMsg", keyText);
    m_strSSL = ReadIniValue(file, kSectionServer, "HttpSSL");
    m_strRespWait = ReadIniValue(file, kSectionServer, "HttpRespWait");
    // Optional, never written: a whole number of megabytes (at least 1).
    const std::string maxReply = ReadIniValue(file, kSectionServer, "HttpMaxReplyMB");
    if (!IsIniMissing(maxReply) && !maxReply.empty() &&
        maxReply.find_first_not_of("0123456789") == std::string::npos && maxReply.size() <= 7) {
        const std::uint64_t megabytes = std::stoull(maxReply);
        if (megabytes > 0)
            m_nMaxReplyBytes = megabytes * 1024 * 1024;
    }
}

bool CCurl_Util::StillWanted(std::uint64_t serial) const
{
    return m_bRunning.load() && serial > m_nAbandoned.load() && serial == m_nSerial.load();
}

void CCurl_Util::WakeWorker()
{
    if (m_pMulti)
        curl_multi_wakeup(static_cast<CURLM*>(m_pMulti));
}

int CCurl_Util::MarkReached(void* self, char*, char*, int, int)
{
    auto* watch = static_cast<std::pair<CCurl_Util*, std::uint64_t>*>(self);
    watch->first->m_nReached = watch->second;
    return CURL_PREREQFUNC_OK;
}

bool CCurl_Util::HttpPutGet(std::int32_t nRespWait, bool bSSL, std::string& reply, const std::string& url,
                            const std::string& body)
{
    reply.clear();
    const CWaitingHere waiting;
    if (!waiting.IsFirst()) {
        // Started from inside another exchange's wait (a timer, say): not sent.
        Log().LogMessage(CFileLogMsg::LEVEL_ERROR, "CCurl_Util::HttpPutGet::%s", kBusyText);
        reply = kBusyText;
        return false;
    }
    CPumpedWait pumped(CWaitPump::ForThisThread());
    // A second caller waits for the first one's exchange instead of taking its answer.
    std::unique_lock<std::timed_mutex> caller(m_callerMutex, std::defer_lock);
    if (pumped.Pumps()) {
        while (!caller.try_lock_for(std::chrono::milliseconds(kPumpSliceMs)))
            pumped.Slice();
    } else {
        caller.lock();
    }
    bool result = true;
    Log().LogMessage(CFileLogMsg::LEVEL_INFO, "CCurl_Util::HttpPutGet::%s", "Enter");
    if (!m_strSettingsError.empty()) {
        reply = m_strSettingsError;
        Log().LogMessage(CFileLogMsg::LEVEL_INFO, "CCurl_Util::HttpPutGet::%s", "Exit");
        return false;
    }

    m_responseEvent.Reset();
    RequestRecord request;
    request.m_bSSL = bSSL;
    request.m_strURL = url;
    request.m_strBody = body;
    request.m_nRespWait = nRespWait;
    const std::uint64_t serial = request.m_nSerial = ++m_nSerial;
    m_requests.Push(std::move(request));
    m_requestEvent.Set();

    const std::int64_t waitMs = static_cast<std::int64_t>(nRespWait == 0 ? 2000 : nRespWait) * 100;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    bool answered = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        const std::int64_t step = pumped.Pumps() ? std::min<std::int64_t>(left.count(), kPumpSliceMs) : left.count();
        if (!m_responseEvent.Wait(step)) {
            pumped.Slice();
            continue;
        }
        // Reset before looking, so an answer queued after the look sets the event again.
        m_responseEvent.Reset();
        if (TakeAnswer(serial, reply, result)) {
            answered = true;
            break;
        }
        // Only a late answer of an earlier request was there: keep waiting for ours.
    }
    if (!answered) {
        // Given up: the transfer ends now, so the next exchange need not wait for it.
        m_nAbandoned = serial;
        WakeWorker();
        result = false;
        if (!m_worker.joinable() || m_nReached.load() == serial)
            reply = kTimeoutText;
        else
            reply = std::string(kUnreachablePrefix) + "time-out, no connection to " + HostAndPort(url) +
                    " within " + SecondsText(waitMs);
    }
    Log().LogMessage(CFileLogMsg::LEVEL_INFO, "CCurl_Util::HttpPutGet::%s", "Exit");
    return result;
}

bool CCurl_Util::TakeAnswer(std::uint64_t serial, std::string& reply, bool& result)
{
    bool found = false;
    while (m_replies.Count() > 0) {
        Answer answer = m_replies.Take();
        if (answer.first == serial) {
            reply = std::move(answer.second);
            found = true;
        }
    }
    // An error text replaces a reply taken just before.
    while (m_errors.Count() > 0) {
        Answer answer = m_errors.Take();
        if (answer.first == serial) {
            reply = std::move(answer.second);
            result = false;
            found = true;
        }
    }
    return found;
}

RequestRecord CCurl_Util::TakeCurrentRequest()
{
    RequestRecord request = m_requests.Take();
    // Callers are serialised, so a newer request behind this one means its caller gave up.
    while (request.m_nSerial < m_nSerial.load() && m_requests.Count() > 0)
        request = m_requests.Take();
    return request;
}

void CCurl_Util::CurlPutgetThread()
{
    // The running flag was set by the constructor before this thread started.
    while (m_bRunning) {
        m_requestEvent.WaitForever();
        m_requestEvent.Reset();
        if (m_requests.Count() == 0)
            continue;
        Log().LogMessage(CFileLogMsg::LEVEL_INFO, "CCurl_Util::CurlPutgetThread::%s", "Request -IN");
        m_exchangeLock.Enter();
        const RequestRecord request = TakeCurrentRequest();
        if (request.m_nSerial != 0)
            Http_PutGet(request);
        m_exchangeLock.Leave();
        Log().LogMessage(CFileLogMsg::LEVEL_INFO, "CCurl_Util::CurlPutgetThread::%s", "Request-OUT");
    }
    Log().LogMessage(CFileLogMsg::LEVEL_INFO, "CCurl_Util::CurlPutgetThread::%s", "!Thread Terminated");
}

void CCurl_Util::Http_PutGet(const RequestRecord& request)
{
    CURL* curl = static_cast<CURL*>(m_pEasy);
    Log().LogMessage(CFileLogMsg::LEVEL_INFO, "CCurl_Util::Http_PutGet::%s", "Enter");
    Log().LogMessage(CFileLogMsg::LEVEL_NOTICE, " CCurl_Util::HttpPutGet:URL:%s\r\n\r\n", request.m_strURL.c_str());
    std::string answer;
    CReplySink sink;
    sink.m_pOut = &answer;
    sink.m_nMax = m_nMaxReplyBytes;
    char errorBuffer[CURL_ERROR_SIZE] = "";
    std::pair<CCurl_Util*, std::uint64_t> reached(this, request.m_nSerial);
    // The TLS flag selects nothing: https:// URLs are always verified, http:// never use TLS.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(request.m_nRespWait));
    SetReplySink(curl, sink);
    curl_easy_setopt(curl, CURLOPT_URL, request.m_strURL.c_str());
    // The size is given so that the body goes out whole, whatever bytes it holds.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.m_strBody.size()));
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.m_strBody.c_str());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(curl, CURLOPT_PREREQDATA, static_cast<void*>(&reached));

    const std::uint64_t serial = request.m_nSerial;
    const CURLcode rc = RunTransfer(static_cast<CURLM*>(m_pMulti), curl, kWorkerPollMs,
                                    [this, serial] { return StillWanted(serial); });
    if (rc == CURLE_ABORTED_BY_CALLBACK) {
        // Its caller stopped waiting (or the object is going away): nobody reads an answer.
        Log().LogMessage(CFileLogMsg::LEVEL_INFO, "CCurl_Util::Http_PutGet::%s", "abandoned");
    } else if (PassedBound(rc, sink)) {
        std::string().swap(answer);
        Log().LogMessage(CFileLogMsg::LEVEL_ERROR, "CCurl_Util::Http_PutGet::%s (more than %llu bytes)",
                         kReplyTooLargeText, static_cast<unsigned long long>(m_nMaxReplyBytes));
        m_errors.Push(Answer(serial, kReplyTooLargeText));
        m_responseEvent.Set();
    } else if (rc != CURLE_OK) {
        Log().LogMessage(CFileLogMsg::LEVEL_ERROR, " CCurl_Util::Http_PutGet::Error(1)%s\r\n\r\n", answer.c_str());
        std::string text = TransferFailureText(rc, curl, errorBuffer, request, answer);
        Log().LogMessage(CFileLogMsg::LEVEL_ERROR, "CCurl_Util::Http_PutGet::%s", text.c_str());
        m_errors.Push(Answer(serial, std::move(text)));
        m_responseEvent.Set();
    } else {
        long status = 0;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
        if (status != 200) {
            Log().LogMessage(CFileLogMsg::LEVEL_ERROR, " CCurl_Util::HttpPutGet::Error(2)%s\r\n\r\n",
                             answer.c_str());
            m_errors.Push(Answer(serial, ReplyEnvelope(answer, "container", 3)));
            m_responseEvent.Set();
        } else {
            Log().LogMessage(CFileLogMsg::LEVEL_INFO, " CCurl_Util::Http_PutGet::%s\r\n\r\n", answer.c_str());
            bool hasAutoCode = false;
            bool tooDeep = false;
            if (!CJsonProbe::Probe(answer, "AUTOCODE", hasAutoCode, &tooDeep)) {
                Log().LogMessage(CFileLogMsg::LEVEL_ERROR, " CCurl_Util::HttpPutGet::Error(3)%s\r\n\r\n",
                                 answer.c_str());
                // A page is read for its message; JSON nested too deep to read safely
                // is said so.
                std::string text = tooDeep ? std::string(kBrokenReplyPrefix) + "it is nested more than " +
                                                 std::to_string(CJsonProbe::kMaxDepth) + " levels deep"
                                           : ReplyEnvelope(answer, "Message", 3);
                m_errors.Push(Answer(serial, std::move(text)));
                m_responseEvent.Set();
            } else if (hasAutoCode) {
                m_replies.Push(Answer(serial, std::move(answer)));
                m_responseEvent.Set();
            }
            // Valid JSON without AUTOCODE is no answer: the caller's wait runs out.
        }
    }
    // Nothing of this request stays with the handle for the next one.
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, static_cast<char*>(nullptr));
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, static_cast<void*>(nullptr));
    curl_easy_setopt(curl, CURLOPT_PREREQDATA, static_cast<void*>(nullptr));
    Log().LogMessage(CFileLogMsg::LEVEL_INFO, "CCurl_Util::HttpPutGet::%s", "Exit");
}

std::string CCurl_Util::TransferFailureText(int code, void* handle, const char* errorBuffer,
                                            const RequestRecord& request, const std::string& answer) const
{
    // Whatever the server did send is read for its message.
    if (!answer.empty())
        return ReplyEnvelope(answer, "container", -1);
    CURL* curl = static_cast<CURL*>(handle);
    const CURLcode rc = static_cast<CURLcode>(code);
    const std::string where = HostAndPort(request.m_strURL);
    const std::string detail = errorBuffer && *errorBuffer ? std::string(errorBuffer) : curl_easy_strerror(rc);
    std::string reason;
    switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST:
        reason = "host not found (" + where + ")";
        break;
    case CURLE_COULDNT_RESOLVE_PROXY:
        reason = "proxy host not found (" + detail + ")";
        break;
    case CURLE_COULDNT_CONNECT: {
        long osError = 0;
        curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &osError);
        if (osError == ECONNREFUSED)
            reason = "connection refused (" + where + ")";
        else if (osError == ETIMEDOUT)
            reason = "time-out, no connection to " + where;
        else if (osError != 0)
            reason = CPlatformError::Text("no connection to " + where, static_cast<int>(osError));
        else
            reason = "no connection to " + where + " (" + detail + ")";
        break;
    }
    case CURLE_OPERATION_TIMEDOUT:
        // The transfer's own limit: an answer that was too slow is the caller's time-out.
        if (m_nReached.load() == request.m_nSerial)
            return kTimeoutText;
        reason = "time-out, no connection to " + where + " within " + std::to_string(request.m_nRespWait) + " s";
        break;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        reason = "the secure connection to " + where + " failed (" + detail + ")";
        break;
    case CURLE_UNSUPPORTED_PROTOCOL:
        reason = "the server address is not an http:// or https:// address";
        break;
    case CURLE_URL_MALFORMAT:
        reason = "the server address is not a valid address";
        break;
    case CURLE_GOT_NOTHING:
        reason = where + " closed the connection without answering";
        break;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
        reason = "the connection to " + where + " broke off (" + detail + ")";
        break;
    default:
        reason = detail;
        break;
    }
    return kUnreachablePrefix + reason;
}

std::string CCurl_Util::ReplyEnvelope(const std::string& answer, const std::string& id, int childLimit)
{
    HtmlReader reader;
    const HtmlDocument page = reader.Parse(answer);
    const HtmlElement::Ptr element = page.FindById(id);
    if (!element)
        return kUnknownErrorText;
    std::size_t count = element->ChildCount();
    if (childLimit >= 0)
        count = std::min(count, static_cast<std::size_t>(childLimit));
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string childText = element->Child(i)->TextOf();
        if (!childText.empty())
            text += childText + "\r\n";
    }
    return text;
}

std::size_t CCurl_Util::CurlWriteCallback(char* data, std::size_t size, std::size_t count, void* target)
{
    const std::size_t bytes = size * count;
    Log().LogMessage(CFileLogMsg::LEVEL_INFO, "CurlWriteCallback::%ld", static_cast<long>(bytes));
    static_cast<std::string*>(target)->append(data, bytes);
    return bytes;
}

bool CCurl_Util::DownloadFile(std::string& status, const std::string& remotePath, const std::string& localFile,
                              std::string* failure)
{
    if (!m_strSettingsError.empty()) {
        status = m_strSettingsError;
        return false;
    }
    // The path is appended as given; the caller decides which remote names it asks for.
    return HttpFileDownLoad(status, m_strDataURL + remotePath, localFile, failure);
}

bool CCurl_Util::HttpFileDownLoad(std::string& status, const std::string& url, const std::string& localFile,
                                  std::string* failure)
{
    if (failure)
        failure->clear();
    const CWaitingHere waiting;
    if (!waiting.IsFirst()) {
        Log().LogMessage(CFileLogMsg::LEVEL_ERROR, "CCurl_Util::HttpFileDownLoad::%s", kBusyText);
        status = kBusyText;
        return false;
    }
    CPumpedWait pumped(CWaitPump::ForThisThread());
    bool result = false;
    CURL* curl = curl_easy_init();
    curl_global_init(CURL_GLOBAL_ALL);
    CURLM* multi = curl ? curl_multi_init() : nullptr;
    if (curl && multi) {
        Log().LogMessage(CFileLogMsg::LEVEL_INFO, " CCurl_Util::HttpFileDownLoad:URL file:%s\r\n\r\n", url.c_str());
        Log().LogMessage(CFileLogMsg::LEVEL_INFO, " CCurl_Util::HttpFileDownLoad:Local File:%s\r\n\r\n",
                         localFile.c_str());
        status.clear();
        std::string answer;
        CReplySink sink;
        sink.m_pOut = &answer;
        sink.m_nMax = m_nMaxReplyBytes;
        char errorBuffer[CURL_ERROR_SIZE] = "";
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, kDownloadTimeLimitSeconds);
        SetReplySink(curl, sink);
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorBuffer);
        curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        SetTransferSafety(curl);

        // Runs on the calling thread; with a pump the window redraws between slices.
        const CURLcode rc = RunTransfer(multi, curl, pumped.Pumps() ? kPumpSliceMs : kWorkerPollMs, [&pumped] {
            pumped.Slice();
            return true;
        });
        if (rc != CURLE_OK) {
            std::fprintf(stderr, "curl_easy_perform() failed: %s\n", curl_easy_strerror(rc));
            std::string text = kReplyTooLargeText;
            if (!PassedBound(rc, sink)) {
                // No answer at all: said as such, not as a missing file.
                RequestRecord download;
                download.m_strURL = url;
                download.m_nRespWait = static_cast<std::int32_t>(kDownloadTimeLimitSeconds);
                download.m_nSerial = ~std::uint64_t{0};
                text = TransferFailureText(rc, curl, errorBuffer, download, std::string());
            }
            Log().LogMessage(CFileLogMsg::LEVEL_ERROR, "CCurl_Util::HttpFileDownLoad::%s", text.c_str());
            if (failure)
                *failure = std::move(text);
        } else {
            long code = 0;
            curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
            if (code == 200) {
                // Written whole or not at all: a failed write keeps the old file.
                std::string error;
                if (CPlatformFile::WriteFileAtomic(localFile, answer, &error)) {
                    result = true;
                } else {
                    status = "The downloaded file could not be written: " + error;
                }
            } else {
                Log().LogMessage(CFileLogMsg::LEVEL_INFO, " CCurl_Util::HttpFileDownLoad(200)::%s\r\n\r\n",
                                 answer.c_str());
                status = answer;
            }
        }
    }
    if (multi)
        curl_multi_cleanup(multi);
    if (curl)
        curl_easy_cleanup(curl);
    curl_global_cleanup();
    return result;
}

CCurl_Util& TransportInstance()
{
    // Never destroyed: its worker may be needed until the very end of the process.
    static CCurl_Util* const instance = new CCurl_Util();
    return *instance;
}
