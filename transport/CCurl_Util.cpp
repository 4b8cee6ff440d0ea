#include "CCurl_Util.h"

#include "CJsonProbe.h"
#include "HtmlReader.h"

#include "../foundation/CConfigStore.h"
#include "../foundation/CFileLogMsg.h"
#include "../platform/CPlatformFile.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <system_error>

const char* const CCurl_Util::kDefaultServerAddress = "https://localhost";

namespace {

const char kSectionServer[] = "HTTP_SERVER";
const char kSectionData[] = "HTTP_SERVER_DATA";
const char kDefaultPostPath[] = "//api//example//jsondata";
const char kDefaultDataFolder[] = "//Vellicord";
const char kTimeoutText[] = "timeout";
const char kUnknownErrorText[] = "Known Error From Remote Server!";
const long kDownloadTimeLimitSeconds = 5000;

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

// Aborts a transfer once its object's worker is told to stop. libcurl calls this about once
// a second while a transfer waits, and more often while data flows.
int AbortWhenStopping(void* runningFlag, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<const std::atomic<bool>*>(runningFlag)->load() ? 0 : 1;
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
    if (!m_worker.joinable()) {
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
    // The worker leaves its loop at once when idle; a transfer in flight is aborted by
    // AbortWhenStopping within about a second, and cannot outlast its own time limit.
    if (m_worker.joinable())
        m_worker.join();
    m_requests.Clear();
    m_errors.Clear();
    m_replies.Clear();
}

void CCurl_Util::LoadSettings()
{
    const std::string file = CConfigStore::AppConfigPath();
    const std::string keyText = CConfigStore::KeyText();
    m_strPostURL = ReadIniValue(file, kSectionServer, "HttpURL");
    if (IsIniMissing(m_strPostURL)) {
        // First use: every entry is written, in this order, even those already present.
        WriteIniValue(file, kSectionData, "HttpURL", kDefaultServerAddress);
        m_strDataURL = kDefaultServerAddress;
        WriteSecureValue(file, kSectionData, "DataFolder", kDefaultDataFolder, keyText);
        m_strDataURL += kDefaultDataFolder;
        WriteIniValue(file, kSectionServer, "HttpURL", kDefaultServerAddress);
        m_strPostURL = kDefaultServerAddress;
        WriteSecureValue(file, kSectionServer, "PostMsg", kDefaultPostPath, keyText);
        m_strPostURL += kDefaultPostPath;
        WriteIniValue(file, kSectionServer, "HttpSSL", "true");
        m_strSSL = "true";
        WriteIniValue(file, kSectionServer, "HttpRespWait", "1000");
        // The object that creates the file keeps ten times the stored wait; every later
        // object reads "1000" back.
        m_strRespWait = "10000";
        WriteIniValue(file, "EXPORT", "CSV_DELIMITER", ",");
        WriteIniValue(file, "IMPORT", "CSV_DELIMITER", ",");
        return;
    }
    m_strDataURL = ReadIniValue(file, kSectionData, "HttpURL") +
                   ReadSecureValue(file, kSectionData, "DataFolder", keyText);
    m_strPostURL = ReadIniValue(file, kSectionServer, "HttpURL") +
                   ReadSecureValue(file, kSectionServer, "PostMsg", keyText);
    m_strSSL = ReadIniValue(file, kSectionServer, "HttpSSL");
    m_strRespWait = ReadIniValue(file, kSectionServer, "HttpRespWait");
}

bool CCurl_Util::HttpPutGet(std::int32_t nRespWait, bool bSSL, std::string& reply, const std::string& url,
                            const std::string& body)
{
    // A second caller waits for the first one's exchange instead of taking its answer.
    std::lock_guard<std::mutex> caller(m_callerMutex);
    bool result = true;
    reply.clear();
    Log().LogMessage(CFileLogMsg::LEVEL_INFO, "CCurl_Util::HttpPutGet::%s", "Enter");

    m_responseEvent.Reset();
    RequestRecord request;
    request.m_bSSL = bSSL;
    request.m_strURL = url;
    request.m_strBody = body;
    request.m_nRespWait = nRespWait;
    request.m_nSerial = ++m_nSerial;
    m_requests.Push(request);
    m_requestEvent.Set();

    const std::int64_t waitMs = static_cast<std::int64_t>(nRespWait == 0 ? 2000 : nRespWait) * 100;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    bool answered = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !m_responseEvent.Wait(left.count()))
            break;
        // Reset before looking, so an answer queued after the look sets the event again.
        m_responseEvent.Reset();
        if (TakeAnswer(request.m_nSerial, reply, result)) {
            answered = true;
            break;
        }
        // Only a late answer of an earlier request was there: keep waiting for ours.
    }
    if (!answered) {
        reply = kTimeoutText;
        result = false;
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
    CURL* curl = curl_easy_init();
    Log().LogMessage(CFileLogMsg::LEVEL_INFO, "CCurl_Util::Http_PutGet::%s", "Enter");
    if (curl) {
        curl_global_init(CURL_GLOBAL_ALL);
        Log().LogMessage(CFileLogMsg::LEVEL_NOTICE, " CCurl_Util::HttpPutGet:URL:%s\r\n\r\n",
                         request.m_strURL.c_str());
        std::string answer;
        // The TLS flag selects nothing: https:// URLs are always verified, http:// never use TLS.
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(request.m_nRespWait));
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CCurl_Util::CurlWriteCallback);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
        curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        curl_easy_setopt(curl, CURLOPT_URL, request.m_strURL.c_str());
        // The size is given so that the body goes out whole, whatever bytes it holds.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.m_strBody.size()));
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.m_strBody.c_str());
        SetTransferSafety(curl);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &AbortWhenStopping);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, static_cast<void*>(&m_bRunning));
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);

        const CURLcode rc = curl_easy_perform(curl);
        if (rc != CURLE_OK) {
            Log().LogMessage(CFileLogMsg::LEVEL_ERROR, " CCurl_Util::Http_PutGet::Error(1)%s\r\n\r\n",
                             answer.c_str());
            m_errors.Push(Answer(request.m_nSerial, ReplyEnvelope(answer, "container", -1)));
            m_responseEvent.Set();
            answer.clear();
        } else {
            long status = 0;
            curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
            if (status != 200) {
                Log().LogMessage(CFileLogMsg::LEVEL_ERROR, " CCurl_Util::HttpPutGet::Error(2)%s\r\n\r\n",
                                 answer.c_str());
                m_errors.Push(Answer(request.m_nSerial, ReplyEnvelope(answer, "container", 3)));
                m_responseEvent.Set();
                answer.clear();
            } else {
                Log().LogMessage(CFileLogMsg::LEVEL_INFO, " CCurl_Util::Http_PutGet::%s\r\n\r\n", answer.c_str());
                bool hasAutoCode = false;
                if (!CJsonProbe::Probe(answer, "AUTOCODE", hasAutoCode)) {
                    Log().LogMessage(CFileLogMsg::LEVEL_ERROR, " CCurl_Util::HttpPutGet::Error(3)%s\r\n\r\n",
                                     answer.c_str());
                    m_errors.Push(Answer(request.m_nSerial, ReplyEnvelope(answer, "Message", 3)));
                    m_responseEvent.Set();
                    answer.clear();
                } else if (hasAutoCode) {
                    m_replies.Push(Answer(request.m_nSerial, answer));
                    answer.clear();
                    m_responseEvent.Set();
                }
                // Valid JSON without AUTOCODE is no answer: the caller's wait runs out.
            }
        }
        curl_easy_cleanup(curl);
        curl_global_cleanup();
    }
    Log().LogMessage(CFileLogMsg::LEVEL_INFO, "CCurl_Util::HttpPutGet::%s", "Exit");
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

bool CCurl_Util::DownloadFile(std::string& status, const std::string& remotePath, const std::string& localFile)
{
    // The path is appended as given; the caller decides which remote names it asks for.
    return HttpFileDownLoad(status, m_strDataURL + remotePath, localFile);
}

bool CCurl_Util::HttpFileDownLoad(std::string& status, const std::string& url, const std::string& localFile)
{
    bool result = false;
    CURL* curl = curl_easy_init();
    curl_global_init(CURL_GLOBAL_ALL);
    if (curl) {
        Log().LogMessage(CFileLogMsg::LEVEL_INFO, " CCurl_Util::HttpFileDownLoad:URL file:%s\r\n\r\n", url.c_str());
        Log().LogMessage(CFileLogMsg::LEVEL_INFO, " CCurl_Util::HttpFileDownLoad:Local File:%s\r\n\r\n",
                         localFile.c_str());
        status.clear();
        std::string answer;
        curl_easy_setopt(curl, CURLOPT_TIMEOUT, kDownloadTimeLimitSeconds);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &CCurl_Util::CurlWriteCallback);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
        curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        SetTransferSafety(curl);

        const CURLcode rc = curl_easy_perform(curl);
        if (rc != CURLE_OK) {
            std::fprintf(stderr, "curl_easy_perform() failed: %s\n", curl_easy_strerror(rc));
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
        curl_easy_cleanup(curl);
    }
    curl_global_cleanup();
    return result;
}

CCurl_Util& TransportInstance()
{
    // Never destroyed: its worker may be needed until the very end of the process.
    static CCurl_Util* const instance = new CCurl_Util();
    return *instance;
}
