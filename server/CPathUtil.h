// Small helpers for request paths. Stateless.
#pragma once

#include <string>

class CPathUtil {
public:
  // Collapses every run of "/" into one ("//api//x" becomes "/api/x"); nothing else changes.
  static std::string CollapseSlashes(const std::string& strPath);

  // True when strPath is strPrefix or lies below it ("/Vellicord/x" under "/Vellicord").
  // On true, strRest receives the part after the prefix (without the leading "/").
  static bool StripPrefix(const std::string& strPath, const std::string& strPrefix, std::string& strRest);
};
