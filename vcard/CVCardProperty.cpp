#include "CVCardProperty.h"

#include <cctype>
#include <cstdlib>

namespace {

bool SameLetters(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

}  // namespace

std::string CVCardProperty::Param(const std::string& name) const {
    for (const auto& param : m_vParams) {
        if (param.first == name) return param.second;
    }
    return std::string();
}

bool CVCardProperty::HasParam(const std::string& name) const {
    for (const auto& param : m_vParams) {
        if (param.first == name) return true;
    }
    return false;
}

bool CVCardProperty::HasType(const std::string& type) const {
    for (const auto& param : m_vParams) {
        if (param.first == "TYPE" && SameLetters(param.second, type)) return true;
    }
    return false;
}

int CVCardProperty::PreferenceRank() const {
    int rank = 100;
    for (const auto& param : m_vParams) {
        if (param.first == "PREF") {
            const long n = std::strtol(param.second.c_str(), nullptr, 10);
            if (n >= 1 && n < rank) rank = static_cast<int>(n);
        } else if (param.first == "TYPE" && SameLetters(param.second, "pref") && rank > 1) {
            rank = 1;
        }
    }
    return rank;
}

std::string CVCardProperty::Encoding() const {
    std::string encoding = Param("ENCODING");
    for (char& c : encoding) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return encoding;
}

bool CVCardProperty::IsQuotedPrintable() const {
    const std::string encoding = Encoding();
    return encoding == "QUOTED-PRINTABLE" || encoding == "QP";
}
