#include "CConfigStore.h"

#include "CAppFolder.h"
#include "CCodecs.h"
#include "CFileLogMsg.h"
#include "Cipher.h"

#include "../platform/CPlatformFile.h"
#include "../platform/CPlatformIni.h"

const char* const kIniFileNotFound = "File Not Found";
const char* const kIniError = "Error";

namespace {

const char kDefaultPassphrase[] = "9a3c5d70-e2b4-41f8-a6c9-d05b38e7f214";

std::string TrimBlanks(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return std::string();
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

}  // namespace

bool IsIniMissing(const std::string& value)
{
    return value == kIniFileNotFound || value == kIniError;
}

std::string ReadIniValue(const std::string& file, const std::string& section, const std::string& key)
{
    std::string value;
    if (CPlatformIni::ReadString(file, section, key, kIniError, kIniValueBuffer, value) ==
        IniReadStatus::NoFile)
        return kIniFileNotFound;
    return value;
}

bool WriteIniValue(const std::string& file, const std::string& section, const std::string& key,
                   const std::string& value)
{
    std::string error;
    if (CPlatformIni::WriteString(file, section, key, value, &error))
        return true;
    CFileLogMsg::GetInstance().LogMessage(CFileLogMsg::LEVEL_ERROR, "CConfigStore::WriteIniValue:[%s]%s:%s",
                                          section.c_str(), key.c_str(), error.c_str());
    return false;
}

std::string ReadSecureValue(const std::string& file, const std::string& section,
                            const std::string& key, const std::string& keyText)
{
    std::string raw;
    CPlatformIni::ReadString(file, section, key, kIniError, kIniSecureBuffer, raw);
    if (raw == kIniError)
        return kIniError;
    const std::string plain = Cipher::Instance().DecryptValue(keyText, raw);
    return plain.empty() ? std::string(kIniError) : plain;
}

bool EncipherIniValue(const std::string& value, const std::string& keyText, std::string& stored)
{
    stored.clear();
    const std::string cipherText = Cipher::Instance().EncryptValue(keyText, value);
    if (cipherText.empty())
        return false;
    // Long values wrap after 72 Base64 characters; an INI value is one line, and decoding
    // skips white space, so the breaks are simply left out.
    stored.reserve(cipherText.size());
    for (char c : cipherText)
        if (c != '\n')
            stored += c;
    return true;
}

bool WriteSecureValue(const std::string& file, const std::string& section, const std::string& key,
                      const std::string& value, const std::string& keyText)
{
    std::string stored;
    if (!EncipherIniValue(value, keyText, stored)) {
        CFileLogMsg::GetInstance().LogMessage(CFileLogMsg::LEVEL_ERROR,
                                              "CConfigStore::WriteSecureValue:[%s]%s:%s", section.c_str(),
                                              key.c_str(), "the key text gives no usable cipher key");
        return false;
    }
    return WriteIniValue(file, section, key, stored);
}

std::string CConfigStore::AppConfigPath()
{
    return CAppFolder::Get() + "//AppConfig.ini";
}

const char* CConfigStore::DefaultPassphrase()
{
    return kDefaultPassphrase;
}

namespace {

// The passphrase and the setting it came from.
std::string FindPassphrase(std::string& source)
{
    const std::string fromEnv = TrimBlanks(CPlatformFile::GetEnv(CConfigStore::kPassphraseVariable));
    if (!fromEnv.empty()) {
        source = std::string("the environment variable ") + CConfigStore::kPassphraseVariable;
        return fromEnv;
    }
    const std::string keyFile = CAppFolder::Get() + "//config.key";
    std::string bytes;
    if (CPlatformFile::ReadFile(keyFile, bytes)) {
        const std::string firstLine = TrimBlanks(bytes.substr(0, bytes.find('\n')));
        if (!firstLine.empty()) {
            source = "the file " + keyFile;
            return firstLine;
        }
    }
    source = "the built-in default";
    return kDefaultPassphrase;
}

}  // namespace

std::string CConfigStore::Passphrase()
{
    std::string source;
    return FindPassphrase(source);
}

std::string CConfigStore::PassphraseSource()
{
    std::string source;
    FindPassphrase(source);
    return source;
}

std::string CConfigStore::KeyText()
{
    return CCodecs::DeriveKeyText(Passphrase());
}

bool CConfigStore::IsUsablePassphrase(const std::string& passphrase)
{
    return Cipher::CipherKey(CCodecs::DeriveKeyText(passphrase)).size() == 16;
}

bool CConfigStore::UsableKeyText(std::string& keyText, std::string& error)
{
    std::string source;
    const std::string passphrase = FindPassphrase(source);
    keyText = CCodecs::DeriveKeyText(passphrase);
    const std::size_t keyLength = Cipher::CipherKey(keyText).size();
    if (keyLength == 16) {
        error.clear();
        return true;
    }
    keyText.clear();
    error = "The settings passphrase from " + source + " cannot be used: it gives a cipher key of " +
            std::to_string(keyLength) +
            " characters, and the enciphered settings need 16. Set another passphrase there (about one "
            "in eight is refused; see \"Settings passphrase\" in the README) and write the settings "
            "again with corvinadex-config.";
    return false;
}
