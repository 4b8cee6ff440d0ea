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

void WriteIniValue(const std::string& file, const std::string& section, const std::string& key,
                   const std::string& value)
{
    std::string error;
    if (!CPlatformIni::WriteString(file, section, key, value, &error))
        CFileLogMsg::GetInstance().LogMessage(CFileLogMsg::LEVEL_ERROR,
                                              "CConfigStore::WriteIniValue:[%s]%s:%s", section.c_str(),
                                              key.c_str(), error.c_str());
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

void WriteSecureValue(const std::string& file, const std::string& section, const std::string& key,
                      const std::string& value, const std::string& keyText)
{
    std::string cipherText = Cipher::Instance().EncryptValue(keyText, value);
    if (cipherText.empty()) {
        CFileLogMsg::GetInstance().LogMessage(CFileLogMsg::LEVEL_ERROR,
                                              "CConfigStore::WriteSecureValue:[%s]%s:%s", section.c_str(),
                                              key.c_str(), "the key text gives no usable cipher key");
        return;
    }
    // Long values wrap after 72 Base64 characters; an INI value is one line, and decoding
    // skips white space, so the breaks are simply left out.
    std::string oneLine;
    oneLine.reserve(cipherText.size());
    for (char c : cipherText)
        if (c != '\n')
            oneLine += c;
    WriteIniValue(file, section, key, oneLine);
}

std::string CConfigStore::AppConfigPath()
{
    return CAppFolder::Get() + "//AppConfig.ini";
}

const char* CConfigStore::DefaultPassphrase()
{
    return kDefaultPassphrase;
}

std::string CConfigStore::Passphrase()
{
    const std::string fromEnv = TrimBlanks(CPlatformFile::GetEnv("CORVINADEX_CONFIG_KEY"));
    if (!fromEnv.empty())
        return fromEnv;
    std::string bytes;
    if (CPlatformFile::ReadFile(CAppFolder::Get() + "//config.key", bytes)) {
        const std::string firstLine = TrimBlanks(bytes.substr(0, bytes.find('\n')));
        if (!firstLine.empty())
            return firstLine;
    }
    return kDefaultPassphrase;
}

std::string CConfigStore::KeyText()
{
    return CCodecs::DeriveKeyText(Passphrase());
}
