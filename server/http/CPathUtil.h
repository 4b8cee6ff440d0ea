// Small helpers for request paths. Stateless.
#pragma once

#include <string>
#include <string_view>

class CPathUtil {
public:
  // Collapses every run of "/" into one ("//api//x" becomes "/api/x"); nothing else changes.
  static std::string CollapseSlashes(const std::string& strPath);
  static void CollapseSlashesInPlace(std::string& strPath);

  // True when strPath is strPrefix or lies below it ("/Vellicord/x" under "/Vellicord").
  // On true, strRest receives the part after the prefix (without the leading "/").
  static bool StripPrefix(const std::string& strPath, const std::string& strPrefix, std::string& strRest);

  // The path of a request target: an absolute-form target ("http://host/p") loses its
  // scheme and authority, the query ("?...") is dropped and %XX escapes are decoded.
  // Returns false when an escape is malformed or the path does not start with "/".
  static bool TargetPath(std::string_view strTarget, std::string& strPath);

  // The text shown for a client-supplied path in a log line: at most nMax bytes, with
  // control bytes, blanks, backslashes and bytes above 0x7e written as \xNN, so that a
  // path can never start a line of its own or hide what it is.
  static std::string Printable(std::string_view strText, std::size_t nMax = 200);
};
