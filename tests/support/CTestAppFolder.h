// A temporary application folder for one test: made with mkdtemp (under TMPDIR or /tmp),
// installed with CAppFolder::SetOverride for as long as the object lives, and removed with
// everything in it by the destructor (which also clears the override).
// WriteClientConfig writes an AppConfig.ini through the real settings store that points a
// client at a test server ("http://127.0.0.1:PORT"), so transport objects built afterwards
// talk to it. Not thread-safe: the override is process-wide, so use one per test process.
// Needs cvx_foundation.
#pragma once

#include "foundation/CAppFolder.h"
#include "foundation/CConfigStore.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

class CTestAppFolder {
public:
    CTestAppFolder()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/cvx-app-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (!::mkdtemp(buffer.data()))
            throw std::runtime_error("mkdtemp failed for " + pattern);
        m_strPath = buffer.data();
        CAppFolder::SetOverride(m_strPath);
    }
    ~CTestAppFolder()
    {
        CAppFolder::SetOverride(std::string());
        std::error_code ec;
        // Tests may take rights away from files inside; give them back so removal works.
        for (auto it = std::filesystem::recursive_directory_iterator(m_strPath, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            ::chmod(it->path().c_str(), 0700);
        std::filesystem::remove_all(m_strPath, ec);
    }
    CTestAppFolder(const CTestAppFolder&) = delete;
    CTestAppFolder& operator=(const CTestAppFolder&) = delete;

    // The folder, without a trailing separator.
    const std::string& Path() const { return m_strPath; }
    // <folder>//AppConfig.ini, the path the program itself uses.
    std::string ConfigPath() const { return m_strPath + "//AppConfig.ini"; }
    std::string operator/(const std::string& name) const { return m_strPath + "/" + name; }

    // Writes every transport entry (and both CSV delimiters) so that the post URL is
    // baseUrl + "//api//example//jsondata" and the data URL baseUrl + "//Vellicord".
    // respWait is HttpRespWait in tenths of a second ("50": 5 s).
    void WriteClientConfig(const std::string& baseUrl, const std::string& respWait = "50") const
    {
        const std::string file = ConfigPath();
        const std::string keyText = CConfigStore::KeyText();
        WriteIniValue(file, "HTTP_SERVER", "HttpURL", baseUrl);
        WriteSecureValue(file, "HTTP_SERVER", "PostMsg", "//api//example//jsondata", keyText);
        WriteIniValue(file, "HTTP_SERVER", "HttpSSL", "false");
        WriteIniValue(file, "HTTP_SERVER", "HttpRespWait", respWait);
        WriteIniValue(file, "HTTP_SERVER_DATA", "HttpURL", baseUrl);
        WriteSecureValue(file, "HTTP_SERVER_DATA", "DataFolder", "//Vellicord", keyText);
        WriteIniValue(file, "EXPORT", "CSV_DELIMITER", ",");
        WriteIniValue(file, "IMPORT", "CSV_DELIMITER", ",");
    }

    // "http://127.0.0.1:PORT"
    static std::string LocalBaseUrl(int port) { return "http://127.0.0.1:" + std::to_string(port); }

private:
    std::string m_strPath;
};
