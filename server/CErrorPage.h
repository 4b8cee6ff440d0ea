// The HTML page of every refused or failed request. The client shows the texts of the
// children of the element whose id is "container", so the page puts a heading and one
// paragraph with the reason there. Stateless.
#pragma once

#include <string>

class CErrorPage {
public:
  // Returns a complete HTML document; strTitle and strReason are HTML-escaped, so any bytes
  // in a database message are shown as text.
  static std::string Build(const std::string& strTitle, const std::string& strReason);
  static std::string Escape(const std::string& strText);
};
