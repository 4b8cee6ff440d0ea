#include "CCsvWriter.h"

#include "../platform/CPlatformFile.h"

bool CCsvWriter::NeedsQuoting(const std::string& value, const std::string& delimiter) {
    if (value.find_first_of("\"\r\n") != std::string::npos) return true;
    return !delimiter.empty() && value.find(delimiter) != std::string::npos;
}

std::string CCsvWriter::QuoteField(const std::string& value, const std::string& delimiter) {
    if (!NeedsQuoting(value, delimiter)) return value;
    std::string out = "\"";
    for (char c : value) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

std::string CCsvWriter::JoinFields(const std::vector<std::string>& fields, const std::string& delimiter) {
    std::string out;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) out += delimiter;
        out += QuoteField(fields[i], delimiter);
    }
    return out;
}

bool CCsvWriter::WriteFile(const std::string& path, const CsvLineList& lines, std::string* error) {
    std::string content;
    for (const auto& line : lines) {
        content += line.second;
        content += "\r\n";
    }
    // Through a temporary file and a rename: a failed write never leaves half a file.
    return CPlatformFile::WriteFileAtomic(path, content, error);
}
