// Interface texts from a language file: a label looked up by key with a built-in default
// (written back when missing), and the decoding of backslash-separated hexadecimal values.
#pragma once
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

// The decoded value of [section] key, or `defaultText` (then also written to the file)
// when the entry or the file is missing.
std::string ReadLabel(const std::string& file, const std::string& section, const std::string& key,
                      const std::string& defaultText);

// One text of a window: its key in a language file's section and its English text, used
// (and written to the file) when the file lacks the key.
struct CLabelEntry {
    const char* m_pszKey;
    const char* m_pszEnglish;
};
// ReadLabel of each of `count` entries, in order.
std::vector<std::string> ReadLabels(const std::string& file, const std::string& section, const CLabelEntry* entries,
                                    std::size_t count);
// The English texts of the entries, nothing read or written.
std::vector<std::string> EnglishLabels(const CLabelEntry* entries, std::size_t count);

// "\45\64\69\74" gives "Edit"; a value with fewer than two non-empty parts between
// backslashes comes back unchanged. The result may hold zero bytes (a part without
// leading hexadecimal digits); use DecodeLabelText for C-string use.
std::string DecodeLabel(const std::string& value);
// DecodeLabel cut at its first zero byte.
std::string DecodeLabelText(const std::string& value);

// `text` with every "{placeholder}" replaced by `value`, in one pass: a value that holds
// braces is put in as it stands.
std::string FillPlaceholder(const std::string& text, const std::string& placeholder, const std::string& value);
// The same for several placeholders at once (name, value pairs).
std::string FillPlaceholders(const std::string& text,
                             const std::vector<std::pair<std::string, std::string>>& values);
