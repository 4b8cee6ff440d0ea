#include "CSqlGuard.h"

#include <cctype>
#include <vector>

namespace {

enum class ETokenType { Word, String, Identifier, Symbol };

struct CToken {
  ETokenType m_eType;
  std::string m_strText;  // upper-cased for words
};

bool IsWordByte(unsigned char c) { return std::isalnum(c) || c == '_' || c == '$' || c >= 0x80; }

bool IsBlank(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Splits a statement into tokens; comments and blanks are dropped. Returns false with a
// reason when the text cannot be read the way the database would read it.
bool Tokenize(const std::string& strSql, std::vector<CToken>& vecTokens, bool& bStartsWithComment,
              std::string& strReason) {
  bStartsWithComment = false;
  const std::size_t nSize = strSql.size();
  std::size_t i = 0;
  while (i < nSize) {
    const unsigned char c = static_cast<unsigned char>(strSql[i]);
    if (IsBlank(c)) {
      ++i;
      continue;
    }
    const bool bFirst = vecTokens.empty();
    const bool bDashComment = c == '-' && i + 1 < nSize && strSql[i + 1] == '-' &&
                              (i + 2 >= nSize || IsBlank(static_cast<unsigned char>(strSql[i + 2])) ||
                               static_cast<unsigned char>(strSql[i + 2]) < 0x20);
    if (c == '#' || bDashComment) {
      if (bFirst) bStartsWithComment = true;
      while (i < nSize && strSql[i] != '\n') ++i;
      continue;
    }
    if (c == '/' && i + 1 < nSize && strSql[i + 1] == '*') {
      if (bFirst) bStartsWithComment = true;
      // "/*!" and "/*M!" run their content as SQL, hidden from a reader that skips comments.
      if ((i + 2 < nSize && strSql[i + 2] == '!') ||
          (i + 3 < nSize && strSql[i + 2] == 'M' && strSql[i + 3] == '!')) {
        strReason = "Executable comments are not allowed.";
        return false;
      }
      const auto nEnd = strSql.find("*/", i + 2);
      if (nEnd == std::string::npos) {
        strReason = "The statement has an unterminated comment.";
        return false;
      }
      i = nEnd + 2;
      continue;
    }
    if (c == '\'' || c == '"' || c == '`') {
      const char cQuote = static_cast<char>(c);
      std::string strText;
      std::size_t j = i + 1;
      bool bClosed = false;
      while (j < nSize) {
        const char d = strSql[j];
        if (d == '\\' && cQuote != '`') {
          if (j + 1 < nSize) strText += strSql[j + 1];
          j += 2;
          continue;
        }
        if (d == cQuote) {
          if (j + 1 < nSize && strSql[j + 1] == cQuote) {
            strText += d;
            j += 2;
            continue;
          }
          bClosed = true;
          ++j;
          break;
        }
        strText += d;
        ++j;
      }
      if (!bClosed) {
        strReason = "The statement has an unterminated quoted text.";
        return false;
      }
      vecTokens.push_back({cQuote == '`' ? ETokenType::Identifier : ETokenType::String, strText});
      i = j;
      continue;
    }
    if (IsWordByte(c)) {
      std::string strWord;
      while (i < nSize && IsWordByte(static_cast<unsigned char>(strSql[i]))) {
        strWord += static_cast<char>(std::toupper(static_cast<unsigned char>(strSql[i])));
        ++i;
      }
      vecTokens.push_back({ETokenType::Word, strWord});
      continue;
    }
    vecTokens.push_back({ETokenType::Symbol, std::string(1, static_cast<char>(c))});
    ++i;
  }
  return true;
}

bool IsWord(const CToken& token, const char* pszWord) {
  return token.m_eType == ETokenType::Word && token.m_strText == pszWord;
}

}  // namespace

bool CSqlGuard::ParseKind(const std::string& strKind, EKind& eKind) {
  if (strKind == "QUERY") eKind = EKind::Query;
  else if (strKind == "COUNT") eKind = EKind::Count;
  else if (strKind == "INSERT") eKind = EKind::Insert;
  else if (strKind == "DELETE") eKind = EKind::Delete;
  else if (strKind == "TABLEINFO") eKind = EKind::TableInfo;
  else return false;
  return true;
}

const char* CSqlGuard::KindName(EKind eKind) {
  switch (eKind) {
    case EKind::Query: return "QUERY";
    case EKind::Count: return "COUNT";
    case EKind::Insert: return "INSERT";
    case EKind::Delete: return "DELETE";
    case EKind::TableInfo: return "TABLEINFO";
  }
  return "";
}

bool CSqlGuard::Check(EKind eKind, const std::string& strSql, std::string& strReason) {
  // The database would read a NUL as it stands, but a reader that stops at it (a log, a
  // check like this one) would see a shorter statement than the one that runs.
  if (strSql.find('\0') != std::string::npos) {
    strReason = "A statement may not contain a NUL character.";
    return false;
  }
  std::vector<CToken> vecTokens;
  bool bStartsWithComment = false;
  if (!Tokenize(strSql, vecTokens, bStartsWithComment, strReason)) return false;
  if (bStartsWithComment) {
    strReason = "A statement must not start with a comment.";
    return false;
  }
  if (vecTokens.empty()) {
    strReason = "The command holds no statement.";
    return false;
  }

  // Only a trailing ";" is accepted: everything after it must be blank or comment.
  for (std::size_t i = 0; i < vecTokens.size(); ++i) {
    if (vecTokens[i].m_eType == ETokenType::Symbol && vecTokens[i].m_strText == ";" &&
        i + 1 < vecTokens.size()) {
      strReason = "Only one statement per request is allowed.";
      return false;
    }
  }

  const CToken& first = vecTokens.front();
  bool bAllowed = false;
  const char* pszAllowed = "";
  switch (eKind) {
    case EKind::Query:
    case EKind::Count:
      bAllowed = IsWord(first, "SELECT");
      pszAllowed = "SELECT";
      break;
    case EKind::Insert:
      bAllowed = IsWord(first, "INSERT") || IsWord(first, "UPDATE") ||
                 (IsWord(first, "CREATE") && vecTokens.size() > 1 && IsWord(vecTokens[1], "TABLE"));
      pszAllowed = "INSERT, UPDATE or CREATE TABLE";
      break;
    case EKind::Delete:
      bAllowed = IsWord(first, "DELETE");
      pszAllowed = "DELETE";
      break;
    case EKind::TableInfo:
      strReason = "TABLEINFO takes a table name, not a statement.";
      return false;
  }
  if (!bAllowed) {
    strReason = std::string(eKind == EKind::Insert ? "An " : "A ") + KindName(eKind) + " command may only run " +
                pszAllowed + ".";
    return false;
  }

  for (std::size_t i = 0; i < vecTokens.size(); ++i) {
    const CToken& token = vecTokens[i];
    // A quoted name followed by "(" still calls the built-in function of that name.
    if (token.m_eType == ETokenType::Identifier && i + 1 < vecTokens.size() &&
        vecTokens[i + 1].m_eType == ETokenType::Symbol && vecTokens[i + 1].m_strText == "(") {
      std::string strName = token.m_strText;
      for (char& c : strName) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      if (strName == "LOAD_FILE") {
        strReason = "Statements may not read or write files.";
        return false;
      }
    }
    if (token.m_eType != ETokenType::Word) continue;
    if (token.m_strText == "LOAD_FILE" || token.m_strText == "OUTFILE" ||
        token.m_strText == "DUMPFILE") {
      strReason = "Statements may not read or write files.";
      return false;
    }
    if (token.m_strText == "LOAD" && i + 1 < vecTokens.size() &&
        (IsWord(vecTokens[i + 1], "DATA") || IsWord(vecTokens[i + 1], "XML"))) {
      strReason = "Statements may not read or write files.";
      return false;
    }
    // Table options that place table files in folders of the caller's choosing.
    if (token.m_strText == "DIRECTORY" && i > 0 &&
        (IsWord(vecTokens[i - 1], "DATA") || IsWord(vecTokens[i - 1], "INDEX"))) {
      strReason = "Statements may not choose where table files are stored.";
      return false;
    }
  }
  return true;
}

bool CSqlGuard::MayUseSessionState(const std::string& strSql) {
  // Everything a statement can keep in its session beyond its own end, or read back from an
  // earlier statement of the session: user variables (and system variables, "@@"), user
  // locks, the values the session keeps of its last statements, and sequences.
  static const char* const apszWords[] = {
      "GET_LOCK", "RELEASE_LOCK", "RELEASE_ALL_LOCKS", "IS_FREE_LOCK", "IS_USED_LOCK", "LAST_INSERT_ID",
      "ROW_COUNT", "FOUND_ROWS", "SQL_CALC_FOUND_ROWS", "LASTVAL", "NEXTVAL", "SETVAL", "PREVIOUS", "NEXT",
  };
  std::vector<CToken> vecTokens;
  bool bStartsWithComment = false;
  std::string strReason;
  if (strSql.find('\0') != std::string::npos || !Tokenize(strSql, vecTokens, bStartsWithComment, strReason))
    return true;
  for (const CToken& token : vecTokens) {
    if (token.m_eType == ETokenType::Symbol && token.m_strText == "@") return true;
    if (token.m_eType != ETokenType::Word && token.m_eType != ETokenType::Identifier) continue;
    std::string strName = token.m_strText;
    for (char& c : strName) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const char* pszWord : apszWords) {
      if (strName == pszWord) return true;
    }
  }
  return false;
}

std::string CSqlGuard::MaskLiterals(const std::string& strSql) {
  std::string strOut;
  strOut.reserve(strSql.size());
  const std::size_t nSize = strSql.size();
  std::size_t i = 0;
  while (i < nSize) {
    const char c = strSql[i];
    if (c == '`') {
      // A quoted name is kept as it is; a quote inside it opens no text.
      std::size_t j = i + 1;
      for (; j < nSize; ++j) {
        if (strSql[j] != '`') continue;
        if (j + 1 < nSize && strSql[j + 1] == '`') {
          ++j;  // a doubled grave accent stays inside the name
          continue;
        }
        break;
      }
      const std::size_t nEnd = j < nSize ? j + 1 : nSize;
      strOut.append(strSql, i, nEnd - i);
      i = nEnd;
      continue;
    }
    if (c == '\'' || c == '"') {
      strOut += c;
      strOut += '?';
      std::size_t j = i + 1;
      while (j < nSize) {
        if (strSql[j] == '\\') {
          j += 2;
          continue;
        }
        if (strSql[j] == c) {
          if (j + 1 < nSize && strSql[j + 1] == c) {
            j += 2;
            continue;
          }
          break;
        }
        ++j;
      }
      if (j < nSize) strOut += c;
      i = j + 1;
      continue;
    }
    strOut += c;
    ++i;
  }
  return strOut;
}
