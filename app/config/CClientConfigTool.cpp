#include "CClientConfigTool.h"

#include <cctype>
#include <initializer_list>
#include <map>

#include "../../foundation/CAppFolder.h"
#include "../../foundation/CConfigStore.h"
#include "../../foundation/CIniWriteBatch.h"
#include "../../platform/CPlatformFile.h"
#include "../../transport/CCurl_Util.h"

namespace {

bool IsDigits(const std::string& text) {
    if (text.empty() || text.size() > 9) return false;
    for (unsigned char c : text)
        if (!std::isdigit(c)) return false;
    return true;
}

// http(s)://host[:port] with nothing after the authority but an optional slash.
bool CheckServerAddress(std::string& url, std::string& why) {
    std::string rest;
    if (url.rfind("http://", 0) == 0) rest = url.substr(7);
    else if (url.rfind("https://", 0) == 0) rest = url.substr(8);
    else {
        why = "the server address must start with http:// or https://";
        return false;
    }
    while (!rest.empty() && rest.back() == '/') {
        rest.pop_back();
        url.pop_back();
    }
    if (rest.empty()) {
        why = "the server address names no host";
        return false;
    }
    for (unsigned char c : rest) {
        if (c <= ' ' || c == '/' || c == '\\' || c == '?' || c == '#' || c == '@' || c >= 0x7f) {
            why = "the server address must be scheme, host and port only (no path, user or query)";
            return false;
        }
    }
    return true;
}

bool CheckPath(const std::string& name, const std::string& value, std::string& why) {
    if (value.empty() || value[0] != '/') {
        why = name + " must start with '/'";
        return false;
    }
    if (value.size() > CClientConfigTool::kMaxSecureValue) {
        why = name + " is longer than " + std::to_string(CClientConfigTool::kMaxSecureValue) +
              " characters and cannot be stored enciphered";
        return false;
    }
    for (unsigned char c : value) {
        if (c < ' ' || c == 0x7f || c == '?' || c == '#') {
            why = name + " holds a character that cannot be part of a URL path";
            return false;
        }
    }
    return true;
}

}  // namespace

std::string CClientConfigTool::Usage() {
    return "usage: corvinadex-config [options]\n"
           "Writes the client's connection settings into AppConfig.ini.\n"
           "  --app-dir DIR       application folder (default: CORVINADEX_HOME or the program's folder)\n"
           "  --server URL        gateway address, e.g. https://book.example.org:8443 (no path)\n"
           "  --post-path PATH    command path on the gateway (default //api//example//jsondata)\n"
           "  --data-folder PATH  file path on the gateway (default //Vellicord)\n"
           "  --tls true|false    the HttpSSL entry\n"
           "  --wait TENTHS       response wait in tenths of a second (HttpRespWait)\n"
           "  --show              print the settings as the client will read them\n"
           "  --help              this text\n";
}

int CClientConfigTool::Run(const std::vector<std::string>& args, std::string& out, std::string& err) {
    std::map<std::string, std::string> values;
    bool show = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            out += Usage();
            return 0;
        }
        if (a == "--show") {
            show = true;
            continue;
        }
        if (a == "--app-dir" || a == "--server" || a == "--post-path" || a == "--data-folder" ||
            a == "--tls" || a == "--wait") {
            if (i + 1 >= args.size()) {
                err += "corvinadex-config: " + a + " needs a value\n";
                return 2;
            }
            values[a] = args[++i];
            continue;
        }
        err += "corvinadex-config: unknown option " + a + "\n" + Usage();
        return 2;
    }

    if (values.count("--app-dir")) {
        const std::string dir = values["--app-dir"];
        if (!CPlatformFile::IsDirectory(dir)) {
            err += "corvinadex-config: " + dir + " is not a folder\n";
            return 1;
        }
        CAppFolder::SetOverride(dir);
    }
    std::string why;
    if (values.count("--server") && !CheckServerAddress(values["--server"], why)) {
        err += "corvinadex-config: " + why + "\n";
        return 1;
    }
    if (values.count("--post-path") && !CheckPath("the post path", values["--post-path"], why)) {
        err += "corvinadex-config: " + why + "\n";
        return 1;
    }
    if (values.count("--data-folder") && !CheckPath("the data folder", values["--data-folder"], why)) {
        err += "corvinadex-config: " + why + "\n";
        return 1;
    }
    if (values.count("--tls") && values["--tls"] != "true" && values["--tls"] != "false") {
        err += "corvinadex-config: --tls takes true or false\n";
        return 1;
    }
    if (values.count("--wait") && !IsDigits(values["--wait"])) {
        err += "corvinadex-config: --wait takes a whole number of tenths of a second\n";
        return 1;
    }

    const std::string file = CConfigStore::AppConfigPath();
    // Refused before anything is read or written: under such a passphrase nothing can be
    // enciphered, and the client would refuse to start.
    std::string keyText, passphraseError;
    if (!CConfigStore::UsableKeyText(keyText, passphraseError)) {
        err += "corvinadex-config: " + passphraseError + "\n";
        return 1;
    }
    const bool writing = values.size() > (values.count("--app-dir") ? 1u : 0u);
    if (writing) {
        // A file without HTTP_SERVER/HttpURL makes the client rewrite every entry with its
        // defaults, so all of them are written, the given values replacing the defaults.
        const bool fresh = IsIniMissing(ReadIniValue(file, "HTTP_SERVER", "HttpURL"));
        auto pick = [&](const char* option, const char* section, const char* key, const char* def) {
            if (values.count(option)) return values[option];
            std::string stored = ReadIniValue(file, section, key);
            return (fresh || IsIniMissing(stored)) ? std::string(def) : stored;
        };
        auto pickSecure = [&](const char* option, const char* section, const char* key, const char* def) {
            if (values.count(option)) return values[option];
            std::string stored = ReadSecureValue(file, section, key, keyText);
            return (fresh || IsIniMissing(stored)) ? std::string(def) : stored;
        };
        const std::string server = pick("--server", "HTTP_SERVER", "HttpURL", CCurl_Util::kDefaultServerAddress);
        const std::string dataServer =
            values.count("--server") ? server : pick("--server", "HTTP_SERVER_DATA", "HttpURL", server.c_str());
        const std::string dataFolder = pickSecure("--data-folder", "HTTP_SERVER_DATA", "DataFolder", "//Vellicord");
        const std::string postPath = pickSecure("--post-path", "HTTP_SERVER", "PostMsg", "//api//example//jsondata");
        const std::string tls = pick("--tls", "HTTP_SERVER", "HttpSSL", "true");
        const std::string wait = pick("--wait", "HTTP_SERVER", "HttpRespWait", "1000");
        const std::string exportDelimiter = pick("", "EXPORT", "CSV_DELIMITER", ",");
        const std::string importDelimiter = pick("", "IMPORT", "CSV_DELIMITER", ",");

        // All entries reach the file or none does.
        CIniWriteBatch batch(file);
        batch.Set("HTTP_SERVER_DATA", "HttpURL", dataServer);
        batch.SetSecure("HTTP_SERVER_DATA", "DataFolder", dataFolder, keyText);
        batch.Set("HTTP_SERVER", "HttpURL", server);
        batch.SetSecure("HTTP_SERVER", "PostMsg", postPath, keyText);
        batch.Set("HTTP_SERVER", "HttpSSL", tls);
        batch.Set("HTTP_SERVER", "HttpRespWait", wait);
        batch.Set("EXPORT", "CSV_DELIMITER", exportDelimiter);
        batch.Set("IMPORT", "CSV_DELIMITER", importDelimiter);
        std::string writeError;
        if (!batch.Commit(&writeError)) {
            err += "corvinadex-config: could not write " + file + ": " + writeError + "\n";
            return 1;
        }
        // What the client will read: an earlier duplicate of an entry would win over ours.
        if (ReadIniValue(file, "HTTP_SERVER", "HttpURL") != server ||
            ReadSecureValue(file, "HTTP_SERVER", "PostMsg", keyText) != postPath ||
            ReadSecureValue(file, "HTTP_SERVER_DATA", "DataFolder", keyText) != dataFolder) {
            err += "corvinadex-config: " + file +
                   " was written, but the client reads other values back (duplicate sections or entries "
                   "earlier in the file?)\n";
            return 1;
        }
        out += "corvinadex-config: wrote " + file + "\n";
    }
    if (show || !writing) {
        // A missing file or entry is said as such, not shown as the store's failure texts
        // glued together.
        const bool noFile = !CPlatformFile::Exists(file);
        auto shown = [&](std::initializer_list<std::string> parts) {
            std::string joined;
            for (const std::string& part : parts) {
                if (IsIniMissing(part)) return std::string(noFile ? "(no file yet)" : "(not set)");
                joined += part;
            }
            return joined;
        };
        out += "file:        " + file + "\n";
        out += "post URL:    " + shown({ReadIniValue(file, "HTTP_SERVER", "HttpURL"),
                                        ReadSecureValue(file, "HTTP_SERVER", "PostMsg", keyText)}) + "\n";
        out += "data URL:    " + shown({ReadIniValue(file, "HTTP_SERVER_DATA", "HttpURL"),
                                        ReadSecureValue(file, "HTTP_SERVER_DATA", "DataFolder", keyText)}) + "\n";
        out += "HttpSSL:     " + shown({ReadIniValue(file, "HTTP_SERVER", "HttpSSL")}) + "\n";
        out += "RespWait:    " + shown({ReadIniValue(file, "HTTP_SERVER", "HttpRespWait")}) + "\n";
    }
    return 0;
}
