#include "CSqlGuard.h"

#include <string_view>

namespace {

enum class ETokenType { Word, String, Identifier, Symbol };

// One token as a view into the statement: a word as written, a quoted name without its grave
// accents (a doubled one left doubled), a quoted text with its quotes, or one symbol byte.
struct CToken {
  ETokenType m_eType = ETokenType::Symbol;
  std::string_view m_strText;
};

// What each byte can be in a statement, looked up once per byte.
enum : unsigned char { kOther = 0, kWordByte = 1, kBlank = 2 };

struct CByteClasses {
  unsigned char m_aClass[256] = {};
  constexpr CByteClasses() {
    for (int c = 0; c < 256; ++c) {
      const bool bWord = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                         c == '$' || c >= 0x80;
      const bool bBlank = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
      m_aClass[c] = bWord ? kWordByte : bBlank ? kBlank : kOther;
    }
  }
};

constexpr CByteClasses kClasses;

bool IsWordByte(unsigned char c) { return kClasses.m_aClass[c] == kWordByte; }

bool IsBlank(unsigned char c) { return kClasses.m_aClass[c] == kBlank; }

// True when strText is strUpper in any letter case (ASCII letters only, as the database reads
// keywords and function names).
bool EqualsUpper(std::string_view strText, std::string_view strUpper) {
  if (strText.size() != strUpper.size()) return false;
  for (std::size_t i = 0; i < strText.size(); ++i) {
    char c = strText[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != strUpper[i]) return false;
  }
  return true;
}

bool IsWord(const CToken& token, std::string_view strUpper) {
  return token.m_eType == ETokenType::Word && EqualsUpper(token.m_strText, strUpper);
}

bool IsSymbol(const CToken& token, char c) {
  return token.m_eType == ETokenType::Symbol && token.m_strText[0] == c;
}

// Reads a statement token by token the way the database reads it, dropping comments and
// blanks, without copying anything.
class CTokenReader {
public:
  explicit CTokenReader(const std::string& strSql) : m_strSql(strSql) {}

  // The next token: false at the end, or when the text cannot be read the way the database
  // would read it (Failure then tells why).
  bool Next(CToken& token);

  const char* Failure() const { return m_pszFailure; }
  bool StartsWithComment() const { return m_bStartsWithComment; }

private:
  std::string_view m_strSql;
  std::size_t m_nPos = 0;
  bool m_bAnyToken = false;
  bool m_bStartsWithComment = false;
  const char* m_pszFailure = nullptr;
};

bool CTokenReader::Next(CToken& token) {
  const std::size_t nSize = m_strSql.size();
  std::size_t i = m_nPos;
  while (i < nSize) {
    const unsigned char c = static_cast<unsigned char>(m_strSql[i]);
    if (IsBlank(c)) {
      ++i;
      continue;
    }
    const bool bDashComment = c == '-' && i + 1 < nSize && m_strSql[i + 1] == '-' &&
                              (i + 2 >= nSize || IsBlank(static_cast<unsigned char>(m_strSql[i + 2])) ||
                               static_cast<unsigned char>(m_strSql[i + 2]) < 0x20);
    if (c == '#' || bDashComment) {
      if (!m_bAnyToken) m_bStartsWithComment = true;
      while (i < nSize && m_strSql[i] != '\n') ++i;
      continue;
    }
    if (c == '/' && i + 1 < nSize && m_strSql[i + 1] == '*') {
      if (!m_bAnyToken) m_bStartsWithComment = true;
      // "/*!" and "/*M!" run their content as SQL, hidden from a reader that skips comments.
      if ((i + 2 < nSize && m_strSql[i + 2] == '!') ||
          (i + 3 < nSize && m_strSql[i + 2] == 'M' && m_strSql[i + 3] == '!')) {
        m_pszFailure = "Executable comments are not allowed.";
        return false;
      }
      const auto nEnd = m_strSql.find("*/", i + 2);
      if (nEnd == std::string_view::npos) {
        m_pszFailure = "The statement has an unterminated comment.";
        return false;
      }
      i = nEnd + 2;
      continue;
    }
    m_bAnyToken = true;
    if (c == '\'' || c == '"' || c == '`') {
      const char cQuote = static_cast<char>(c);
      std::size_t j = i + 1;
      bool bClosed = false;
      while (j < nSize) {
        const char d = m_strSql[j];
        if (d == '\\' && cQuote != '`') {
          j += 2;
          continue;
        }
        if (d == cQuote) {
          if (j + 1 < nSize && m_strSql[j + 1] == cQuote) {
            j += 2;
            continue;
          }
          bClosed = true;
          break;
        }
        ++j;
      }
      if (!bClosed) {
        m_pszFailure = "The statement has an unterminated quoted text.";
        return false;
      }
      if (cQuote == '`') token = {ETokenType::Identifier, m_strSql.substr(i + 1, j - i - 1)};
      else token = {ETokenType::String, m_strSql.substr(i, j + 1 - i)};
      m_nPos = j + 1;
      return true;
    }
    if (IsWordByte(c)) {
      std::size_t j = i + 1;
      while (j < nSize && IsWordByte(static_cast<unsigned char>(m_strSql[j]))) ++j;
      token = {ETokenType::Word, m_strSql.substr(i, j - i)};
      m_nPos = j;
      return true;
    }
    token = {ETokenType::Symbol, m_strSql.substr(i, 1)};
    m_nPos = i + 1;
    return true;
  }
  m_nPos = nSize;
  return false;
}

// A word or quoted name that reads or keeps state of the session: user locks, the values the
// session keeps of its last statements, and sequences.
bool IsSessionStateName(const CToken& token) {
  static constexpr std::string_view kNames[] = {
      "GET_LOCK", "RELEASE_LOCK", "RELEASE_ALL_LOCKS", "IS_FREE_LOCK", "IS_USED_LOCK", "LAST_INSERT_ID",
      "ROW_COUNT", "FOUND_ROWS", "SQL_CALC_FOUND_ROWS", "LASTVAL", "NEXTVAL", "SETVAL", "PREVIOUS", "NEXT",
  };
  if (token.m_eType != ETokenType::Word && token.m_eType != ETokenType::Identifier) return false;
  // Most words are too short or too long to be one of them.
  if (token.m_strText.size() < 4 || token.m_strText.size() > 19) return false;
  for (const std::string_view& strName : kNames) {
    if (EqualsUpper(token.m_strText, strName)) return true;
  }
  return false;
}

bool UsesSessionState(const CToken& token) { return IsSymbol(token, '@') || IsSessionStateName(token); }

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
  bool bSessionState = true;
  return Check(eKind, strSql, strReason, bSessionState);
}

bool CSqlGuard::Check(EKind eKind, const std::string& strSql, std::string& strReason, bool& bMayUseSessionState) {
  bMayUseSessionState = true;
  // The database would read a NUL as it stands, but a reader that stops at it (a log, a
  // check like this one) would see a shorter statement than the one that runs.
  if (strSql.find('\0') != std::string::npos) {
    strReason = "A statement may not contain a NUL character.";
    return false;
  }
  // One reading of the statement; what it found is judged at the end, in a fixed order.
  CTokenReader reader(strSql);
  CToken token;
  CToken previous;
  CToken first;
  CToken second;
  std::size_t nTokens = 0;
  bool bAfterSemicolon = false;
  bool bSecondStatement = false;
  bool bSessionState = false;
  const char* pszFileReason = nullptr;
  // A table's storage engine, wherever a CREATE statement names one (the table's options,
  // a partition's); a column named "engine" is none.
  int nDepth = 0;
  bool bEngineNamed = false;   // ENGINE read, its name (after an optional "=") comes next
  bool bOtherEngine = false;
  while (reader.Next(token)) {
    if (nTokens == 0) first = token;
    else if (nTokens == 1) second = token;
    if (IsWord(first, "CREATE")) {
      if (bEngineNamed) {
        if (IsSymbol(token, '=')) {
          previous = token;
          ++nTokens;
          continue;
        }
        bEngineNamed = false;
        const bool bName = token.m_eType != ETokenType::Symbol;
        std::string_view strName = token.m_strText;
        if (token.m_eType == ETokenType::String) strName = strName.substr(1, strName.size() - 2);
        if (bName && !EqualsUpper(strName, "INNODB")) bOtherEngine = true;
      } else if (IsWord(token, "ENGINE") && nTokens > 0) {
        const bool bColumnName = nDepth > 0 && (IsSymbol(previous, '(') || IsSymbol(previous, ','));
        const bool bTableName = IsWord(previous, "TABLE") || IsWord(previous, "EXISTS");
        bEngineNamed = !bColumnName && !bTableName;
      }
      if (IsSymbol(token, '(')) ++nDepth;
      else if (IsSymbol(token, ')') && nDepth > 0) --nDepth;
    }
    // Only a trailing ";" is accepted: everything after it must be blank or comment.
    if (bAfterSemicolon) bSecondStatement = true;
    if (IsSymbol(token, ';')) bAfterSemicolon = true;
    if (!bSessionState && UsesSessionState(token)) bSessionState = true;
    if (!pszFileReason) {
      if (IsSymbol(token, '(') && nTokens > 0 && previous.m_eType == ETokenType::Identifier &&
          EqualsUpper(previous.m_strText, "LOAD_FILE")) {
        // A quoted name followed by "(" still calls the built-in function of that name.
        pszFileReason = "Statements may not read or write files.";
      } else if (IsWord(token, "LOAD_FILE") || IsWord(token, "OUTFILE") || IsWord(token, "DUMPFILE") ||
                 ((IsWord(token, "DATA") || IsWord(token, "XML")) && nTokens > 0 && IsWord(previous, "LOAD"))) {
        pszFileReason = "Statements may not read or write files.";
      } else if (IsWord(token, "DIRECTORY") && nTokens > 0 && (IsWord(previous, "DATA") || IsWord(previous, "INDEX"))) {
        // Table options that place table files in folders of the caller's choosing.
        pszFileReason = "Statements may not choose where table files are stored.";
      }
    }
    previous = token;
    ++nTokens;
  }
  if (reader.Failure()) {
    strReason = reader.Failure();
    return false;
  }
  bMayUseSessionState = bSessionState;
  if (reader.StartsWithComment()) {
    strReason = "A statement must not start with a comment.";
    return false;
  }
  if (nTokens == 0) {
    strReason = "The command holds no statement.";
    return false;
  }
  if (bSecondStatement) {
    strReason = "Only one statement per request is allowed.";
    return false;
  }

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
                 (IsWord(first, "CREATE") && nTokens > 1 && IsWord(second, "TABLE"));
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
  if (pszFileReason) {
    strReason = pszFileReason;
    return false;
  }
  if (bOtherEngine) {
    strReason = "Tables may only be made with the InnoDB storage engine, which keeps every saved change across a crash.";
    return false;
  }
  return true;
}

bool CSqlGuard::MayUseSessionState(const std::string& strSql) {
  // Everything a statement can keep in its session beyond its own end, or read back from an
  // earlier statement of the session: user variables (and system variables, "@@"), user
  // locks, the values the session keeps of its last statements, and sequences.
  if (strSql.find('\0') != std::string::npos) return true;
  CTokenReader reader(strSql);
  CToken token;
  while (reader.Next(token)) {
    if (UsesSessionState(token)) return true;
  }
  return reader.Failure() != nullptr;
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
