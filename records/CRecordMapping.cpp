#include "CRecordMapping.h"

#include <cctype>
#include <limits>

#include <boost/property_tree/ptree.hpp>

#include "../foundation/CCodecs.h"

namespace {

void SetCut(std::string& field, const std::string& value, std::size_t capacity) {
    field = CRecordMapping::CutToCapacity(value, capacity);
}

bool ParseDigits(const std::string& text, bool allowSign, bool& negative, std::uint64_t& magnitude) {
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    negative = false;
    if (allowSign && i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::size_t first = i;
    std::uint64_t v = 0;
    while (i < n && std::isdigit(static_cast<unsigned char>(text[i]))) {
        unsigned digit = static_cast<unsigned>(text[i] - '0');
        if (v > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return false;
        v = v * 10 + digit;
        ++i;
    }
    if (i == first) return false;
    while (i < n && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    if (i != n) return false;
    magnitude = v;
    return true;
}

void SetError(std::string* error, const std::string& column, const std::string& value) {
    if (error != nullptr) *error = "column " + column + ": \"" + value + "\" is not a number";
}

}  // namespace

std::string CRecordMapping::CutToCapacity(const std::string& value, std::size_t capacity) {
    // A cut in bytes would shorten a valid non-ASCII value, and a later save would store it
    // shortened.
    const std::size_t limit = capacity == 0 ? 0 : capacity - 1;
    std::size_t characters = 0;
    std::size_t end = 0;
    for (; end < value.size(); ++end) {
        const bool startsCharacter = (static_cast<unsigned char>(value[end]) & 0xC0) != 0x80;
        if (startsCharacter) {
            if (characters == limit) break;
            ++characters;
        }
    }
    return value.substr(0, end);
}

bool CRecordMapping::ParseUnsigned64(const std::string& text, std::uint64_t& value) {
    bool negative = false;
    std::uint64_t v = 0;
    if (!ParseDigits(text, false, negative, v)) return false;
    value = v;
    return true;
}

bool CRecordMapping::ParseSigned64(const std::string& text, std::int64_t& value) {
    bool negative = false;
    std::uint64_t v = 0;
    if (!ParseDigits(text, true, negative, v)) return false;
    const std::uint64_t limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (negative) {
        if (v > limit + 1) return false;
        value = v == limit + 1 ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(v);
    } else {
        if (v > limit) return false;
        value = static_cast<std::int64_t>(v);
    }
    return true;
}

bool CRecordMapping::RowToRecord(const boost::property_tree::ptree& row, AddressRecord& record,
                                 std::string* error) {
    for (const auto& member : row) {
        const std::string& name = member.first;
        const std::string& value = member.second.data();
        if (name == "user_id" || name == "gui_attribute") {
            std::uint64_t number = 0;
            if (!ParseUnsigned64(value, number)) {
                SetError(error, name, value);
                return false;
            }
            (name == "user_id" ? record.user_id : record.gui_attribute) = number;
        } else if (name == "user_image") {
            record.user_image = value.empty() ? std::string() : CCodecs::Base64Decode(value);
        } else if (name == "birthday" && value == "null") {
            // A date-time column holds no text: this is SQL NULL, no birthday known.
            record.birthday.clear();
        } else if (std::string* field = record.TextField(name)) {
            SetCut(*field, value, AddressRecord::Capacity(name));
        }
    }
    return true;
}

bool CRecordMapping::RowToColumnValues(const boost::property_tree::ptree& row, ColumnValueList& values,
                                       std::string* error) {
    for (const auto& member : row) {
        const std::string& name = member.first;
        if (!AddressRecord::IsColumn(name)) continue;
        auto pair = values.begin();
        while (pair != values.end() && pair->first != name) ++pair;
        if (pair == values.end()) continue;
        const std::string& value = member.second.data();
        if (name == "user_id" || name == "gui_attribute") {
            std::uint64_t number = 0;
            if (!ParseUnsigned64(value, number)) {
                SetError(error, name, value);
                return false;
            }
            pair->second = std::to_string(number);
        } else {
            // Texts as received; the photo stays Base64.
            pair->second = value;
        }
    }
    return true;
}

bool CRecordMapping::RowToUser(const boost::property_tree::ptree& row, UserRecord& record, std::string* error) {
    for (const auto& member : row) {
        const std::string& name = member.first;
        const std::string& value = member.second.data();
        if (name == "user_id") {
            if (!ParseUnsigned64(value, record.user_id)) {
                SetError(error, name, value);
                return false;
            }
        } else if (name == "gui_attribute") {
            if (!ParseSigned64(value, record.gui_attribute)) {
                SetError(error, name, value);
                return false;
            }
        } else if (name == "CLSID") {
            SetCut(record.CLSID, value, 256);
        } else if (name == "username") {
            SetCut(record.username, value, 41);
        } else if (name == "password") {
            SetCut(record.password, value, 513);
        } else if (name == "email") {
            SetCut(record.email, value, 256);
        } else if (name == "mobnumber") {
            SetCut(record.mobnumber, value, 256);
        } else if (name == "gpsloc") {
            SetCut(record.gpsloc, value, 513);
        } else if (name == "server_cfg_file") {
            SetCut(record.server_cfg_file, value, 2049);
        }
    }
    return true;
}
