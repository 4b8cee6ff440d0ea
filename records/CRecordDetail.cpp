#include "CRecordDetail.h"

#include <cctype>
#include "CContactText.h"

namespace {

std::string Unquoted(const std::string& text) {
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return text.substr(1, text.size() - 2);
    return text;
}

}  // namespace

const char* const CRecordDetail::kColumnsParam = "X-CORVINADEX-COLUMNS";

bool CRecordDetail::IsColumnsPart() const {
    return m_strParams.find(kColumnsParam) != std::string::npos && Param(kColumnsParam) == "1";
}

CRecordDetail CRecordDetail::ColumnsPart(const std::string& name, const std::string& type,
                                         const std::vector<std::string>& components) {
    std::string params = type.empty() ? std::string() : "TYPE=" + type + ";";
    params += std::string(kColumnsParam) + "=1";
    std::string value;
    for (std::size_t i = 0; i < components.size(); ++i) {
        if (i > 0) value += ';';
        value += components[i];
    }
    return CRecordDetail(name, params, value);
}

void CRecordDetail::AddColumnsPart(std::vector<CRecordDetail>& details, const CRecordDetail& part) {
    for (CRecordDetail& own : details) {
        if (!own.IsColumnsPart() || own.m_strName != part.m_strName || own.Types() != part.Types()) continue;
        std::vector<std::string> components = own.Components();
        const std::vector<std::string> added = part.Components();
        if (components.size() < added.size()) components.resize(added.size());
        for (std::size_t i = 0; i < added.size(); ++i) {
            if (!added[i].empty()) components[i] = added[i];
        }
        std::string value;
        for (std::size_t i = 0; i < components.size(); ++i) value += (i == 0 ? "" : ";") + components[i];
        own.m_strValue = value;
        return;
    }
    details.insert(details.begin(), part);
}

std::vector<std::pair<std::string, std::string>> CRecordDetail::Params() const {
    std::vector<std::pair<std::string, std::string>> out;
    if (m_strParams.empty()) return out;
    for (const std::string& param : CContactText::SplitOutsideQuotes(m_strParams, ';')) {
        if (param.empty()) continue;
        const std::size_t equals = param.find('=');
        if (equals == std::string::npos) {
            out.emplace_back("TYPE", param);
            continue;
        }
        const std::string name = CContactText::Upper(param.substr(0, equals));
        for (const std::string& value : CContactText::SplitOutsideQuotes(param.substr(equals + 1), ','))
            out.emplace_back(name, Unquoted(value));
    }
    return out;
}

std::vector<std::string> CRecordDetail::Types() const {
    std::vector<std::string> types;
    for (const auto& param : Params()) {
        if (param.first == "TYPE") types.push_back(CContactText::Lower(param.second));
    }
    return types;
}

bool CRecordDetail::HasType(const std::string& type) const {
    const std::string wanted = CContactText::Lower(type);
    for (const std::string& t : Types()) {
        if (t == wanted) return true;
    }
    return false;
}

std::string CRecordDetail::Param(const std::string& name) const {
    const std::string wanted = CContactText::Upper(name);
    for (const auto& param : Params()) {
        if (param.first == wanted) return param.second;
    }
    return std::string();
}

std::string CRecordDetail::ParamsText(const std::vector<std::pair<std::string, std::string>>& params) {
    std::vector<std::pair<std::string, std::vector<std::string>>> byName;
    for (const auto& param : params) {
        auto it = byName.begin();
        while (it != byName.end() && it->first != CContactText::Upper(param.first)) ++it;
        if (it == byName.end()) {
            byName.emplace_back(CContactText::Upper(param.first), std::vector<std::string>());
            it = byName.end() - 1;
        }
        it->second.push_back(param.second);
    }
    std::string text;
    for (const auto& entry : byName) {
        if (!text.empty()) text += ';';
        text += entry.first + '=';
        for (std::size_t i = 0; i < entry.second.size(); ++i) {
            const std::string& value = entry.second[i];
            if (i > 0) text += ',';
            if (value.find_first_of(";,:") != std::string::npos)
                text += '"' + value + '"';
            else
                text += value;
        }
    }
    return text;
}

std::vector<std::string> CRecordDetail::Components() const {
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < m_strValue.size(); ++i) {
        const char c = m_strValue[i];
        if (c == '\\' && i + 1 < m_strValue.size()) {
            parts.back() += c;
            parts.back() += m_strValue[++i];
        } else if (c == ';') {
            parts.emplace_back();
        } else {
            parts.back() += c;
        }
    }
    return parts;
}

std::string CRecordDetail::Escape(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\' || c == ',' || c == ';') {
            out += '\\';
            out += c;
        } else if (c == '\r' || c == '\n') {
            out += "\\n";
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += c;
        }
    }
    return out;
}

std::string CRecordDetail::Unescape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char next = text[i + 1];
        if (next == '\\' || next == ',' || next == ';' || next == ':') {
            out += next;
            ++i;
        } else if (next == 'n' || next == 'N') {
            out += '\n';
            ++i;
        } else {
            out += '\\';
        }
    }
    return out;
}
