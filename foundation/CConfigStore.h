// Access to INI settings files by file, section and key, and the settings file's path and
// passphrase. A missing value reads as "File Not Found" (no file) or "Error" (no entry).
// Writes report nothing to the caller; a failed write leaves the file as it was and is
// logged as an ERROR entry (the passphrase and key texts are never logged).
// Safe on any thread; nothing survives between calls.
#pragma once
#include <cstddef>
#include <string>

// Buffer sizes of the reads: values come back cut to size - 1.
constexpr std::size_t kIniValueBuffer = 2024;
constexpr std::size_t kIniSecureBuffer = 255;

extern const char* const kIniFileNotFound;  // "File Not Found"
extern const char* const kIniError;         // "Error"

// True for "File Not Found" and "Error".
bool IsIniMissing(const std::string& value);

// The stored value (cut to 2023 characters), "File Not Found" when the file does not exist,
// "Error" when it exists without the entry (or cannot be read).
std::string ReadIniValue(const std::string& file, const std::string& section, const std::string& key);
// Creates the file, section or key as needed, or replaces the value in place.
void WriteIniValue(const std::string& file, const std::string& section, const std::string& key,
                   const std::string& value);
// The deciphered value of at most 254 stored characters, cut at its first zero byte;
// "Error" when the entry is missing or deciphers to nothing (not Base64, too short).
std::string ReadSecureValue(const std::string& file, const std::string& section,
                            const std::string& key, const std::string& keyText);
// The Base64 cipher text is stored on one line (its line feeds left out), so values longer
// than 47 characters are kept too; a read gives back at most 176 characters of them.
// Nothing is written when the key text gives no usable cipher key.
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
