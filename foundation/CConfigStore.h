// Access to INI settings files by file, section and key, and the settings file's path and
// passphrase. A missing value reads as "File Not Found" (no file) or "Error" (no entry).
// Writes say whether they reached the file; a failed write leaves the file as it was and
// is logged as an ERROR entry (the passphrase and key texts are never logged).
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
// Creates the file, section or key as needed, or replaces the value in place. False when
// the file was left as it was (logged).
bool WriteIniValue(const std::string& file, const std::string& section, const std::string& key,
                   const std::string& value);
// The deciphered value of at most 254 stored characters, cut at its first zero byte;
// "Error" when the entry is missing or deciphers to nothing (not Base64, too short).
std::string ReadSecureValue(const std::string& file, const std::string& section,
                            const std::string& key, const std::string& keyText);
// The Base64 cipher text is stored on one line (its line feeds left out), so values longer
// than 47 characters are kept too; a read gives back at most 176 characters of them.
// Nothing is written (false) when the key text gives no usable cipher key.
bool WriteSecureValue(const std::string& file, const std::string& section, const std::string& key,
                      const std::string& value, const std::string& keyText);
// The text WriteSecureValue stores for `value`: the Base64 cipher text on one line. False
// (and `stored` empty) when the key text gives no usable cipher key.
bool EncipherIniValue(const std::string& value, const std::string& keyText, std::string& stored);

class CConfigStore {
public:
    static constexpr const char* kPassphraseVariable = "CORVINADEX_CONFIG_KEY";

    // <application folder>//AppConfig.ini
    static std::string AppConfigPath();
    // The installation's passphrase: the environment variable CORVINADEX_CONFIG_KEY, else
    // the first line of "config.key" in the application folder, else the built-in default.
    static std::string Passphrase();
    // Where Passphrase() took its text from, as a message names it: "the environment
    // variable CORVINADEX_CONFIG_KEY", "the file <folder>//config.key" or "the built-in
    // default".
    static std::string PassphraseSource();
    static const char* DefaultPassphrase();
    // DeriveKeyText of the passphrase.
    static std::string KeyText();

    // Whether `passphrase` can key the enciphered entries: its key text must give a cipher
    // key of 16 characters (an AES-128 key). About one passphrase in eight gives a shorter
    // one, with which nothing can be enciphered or deciphered.
    static bool IsUsablePassphrase(const std::string& passphrase);
    // The key text of the installation's passphrase when it is usable. Otherwise false, and
    // `error` says which setting holds the passphrase and what to do; the passphrase itself
    // is not part of the message.
    static bool UsableKeyText(std::string& keyText, std::string& error);
};
