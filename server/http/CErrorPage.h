// The HTML page of every refused or failed request. The client shows the texts of the
// children of the element whose id is "container", so the page puts a heading and one
// paragraph with the reason there. Stateless.
#pragma once

#include <string>

class CErrorPage {
public:
  // Returns a complete HTML document. In strTitle and strReason "&", "<" and ">" are escaped
  // (so a database message cannot open an element) and NUL bytes dropped; quotes stay as
  // they are, because the client's reader shows entity texts literally.
  static std::string Build(const std::string& strTitle, const std::string& strReason);
  static std::string Escape(const std::string& strText);
};
