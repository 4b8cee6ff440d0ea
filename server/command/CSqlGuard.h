// Decides whether a statement that arrived from the network may run under its command kind.
// It reads the statement the way the database does (quoted strings with backslash escapes,
// quoted identifiers, the three comment forms) and refuses, before the database sees it:
// a first keyword outside the kind's allowlist, a statement that starts with a comment,
// executable comments, a second statement, a NUL character, the SQL forms that reach the
// file system, and a table made with a storage engine other than InnoDB (one that loses
// its rows in a crash or holds them in the server's memory).
// Stateless; safe from any thread.
#pragma once

#include <string>

class CSqlGuard {
public:
  enum class EKind { Query, Count, Insert, Delete, TableInfo };

  // Maps the kind text of a command ("QUERY", "COUNT", "INSERT", "DELETE", "TABLEINFO").
  // Returns false and leaves eKind unchanged for any other text.
  static bool ParseKind(const std::string& strKind, EKind& eKind);
  static const char* KindName(EKind eKind);

  // Returns true when strSql may run under eKind. On false, strReason holds a sentence for
  // the user; strReason is not touched on true. TableInfo carries a name, not a statement,
  // and is always refused here.
  static bool Check(EKind eKind, const std::string& strSql, std::string& strReason);
  // The same, reading the statement once for MayUseSessionState as well: bMayUseSessionState
  // is set whatever the result (true when the statement cannot be read).
  static bool Check(EKind eKind, const std::string& strSql, std::string& strReason, bool& bMayUseSessionState);

  // True when the statement may read or leave state of its database session beyond itself:
  // a user or system variable ("@"), a user lock, the last insert id, row count or found
  // rows of an earlier statement, a sequence value. Statements of none of these can neither
  // see what an earlier request left in the session nor leave anything a later one could
  // see. Conservative: a statement it cannot read counts as true.
  static bool MayUseSessionState(const std::string& strSql);

  // The statement with the contents of every quoted string replaced by "?", for logs
  // that must not show values.
  static std::string MaskLiterals(const std::string& strSql);
};
