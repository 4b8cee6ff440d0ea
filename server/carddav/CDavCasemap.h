// The text comparison of addressbook-query's text-match (the i;unicode-casemap collation,
// the default one for CardDAV): each text is brought to its titlecased canonical form - every
// character replaced by its simple titlecase mapping and then by its decomposition, again
// and again until neither changes anything - and the forms are compared byte by byte, so
// "müller" equals "MÜLLER" and "ПЕТРОВ" contains "петр". Bytes that are not UTF-8 are kept
// as they are (compared as octets). Pure functions; safe on any thread.
#pragma once

#include <string>

class CDavCasemap {
public:
  enum class EMatch { Equals, Contains, StartsWith, EndsWith };

  // The titlecased canonical form of UTF-8 text.
  static std::string Fold(const std::string& strText);

  // Whether strValue matches strNeedle in that way; both are folded first.
  static bool Matches(const std::string& strValue, const std::string& strNeedle, EMatch eMatch);
  // The same with the needle folded already.
  static bool MatchesFolded(const std::string& strValue, const std::string& strFoldedNeedle, EMatch eMatch);
};
