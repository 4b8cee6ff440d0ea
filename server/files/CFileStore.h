// The data directory served by the file endpoint. A request path is mapped to a regular
// file inside the directory; every path that would leave it (a ".." part, a NUL byte, a link
// pointing outside) is refused. Read-only; safe from any thread.
#pragma once

#include <string>

class CFileStore {
public:
  // strRoot need not exist yet; a missing root makes every lookup fail.
  explicit CFileStore(std::string strRoot);

  // Reads the file at strRelative (parts separated by "/"). Returns false, leaving the
  // outputs unchanged, when the path is refused or names no regular file inside the root.
  bool Read(const std::string& strRelative, std::string& strContent, std::string& strContentType) const;

  // The content type sent for a file name, by its extension.
  static std::string ContentTypeFor(const std::string& strName);

private:
  std::string m_strRoot;
};
