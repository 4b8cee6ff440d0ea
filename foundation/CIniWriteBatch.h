// Several settings written together: all of them reach the file, or none does and the
// file stays exactly as it was (one replacement of the file). Enciphered entries are
// enciphered as they are added, under the key text given. A failed batch is logged as an
// ERROR entry, without values. Not thread-safe: one batch per write, on one thread.
#pragma once
#include <string>
#include <vector>

#include "../platform/CPlatformIni.h"

class CIniWriteBatch {
public:
    explicit CIniWriteBatch(std::string file);

    // Adds [section] key=value, stored as given.
    void Set(const std::string& section, const std::string& key, const std::string& value);
    // Adds the value enciphered as WriteSecureValue stores it. False when the key text
    // gives no usable cipher key; the batch then writes nothing at all.
    bool SetSecure(const std::string& section, const std::string& key, const std::string& value,
                   const std::string& keyText);
    // Writes every entry added, in order. False (file untouched, `error` set when given)
    // when an entry could not be enciphered, the format cannot hold one, or the file cannot
    // be read or written.
    bool Commit(std::string* error = nullptr);

private:
    std::string m_strFile;
    std::vector<IniEntry> m_entries;
    std::string m_strError;  // why the batch cannot be written, once known
};
