// Access to INI settings files by file, section and key, and the settings file's path and
// passphrase. A missing value reads as "File Not Found" (no file) or "Error" (no entry).
// Safe on any thread; nothing survives between calls.
#pragma once
#include <string>

// Buffer sizes of the reads: values come back cut to size - 1.
constexpr std::size_t kIniValueBuffer = 2024;
constexpr std::size_t kIniSecureBuffer = 255;

extern const char* const kIniFileNotFound;  // "File Not Found"
extern const char* const kIniError;         // "Error"

// True for "File Not Found" and "Error".
bool IsIniMissing(const std::string& value);

std::string ReadIniValue(const std::string& file, const std::string& section, const std::string& key);
void WriteIniValue(const std::string& file, const std::string& section, const std::string& key,
                   const std::string& value);
std::string ReadSecureValue(const std::string& file, const std::string& section,
                            const std::string& key, const std::string& keyText);
void WriteSecureValue(const std::string& file, const std::string& section, const std::string& key,
                      const std::string& value, const std::string& keyText);

class CConfigStore {
public:
    // <application folder>//AppConfig.ini
    static std::string AppConfigPath();
    // The installation's passphrase: the environment variable CORVINADEX_CONFIG_KEY, else
    // the first line of "config.key" in the application folder, else the built-in default.
    static std::string Passphrase();
    static const char* DefaultPassphrase();
    // DeriveKeyText of the passphrase.
    static std::string KeyText();
};
