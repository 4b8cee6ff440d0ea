// Reads the XML command document that the client posts: the root element objAutCodeUser
// with its DbExcute part, of which only the kind and the statement matter to the gateway.
// Entities are decoded; line ends and blanks inside the values are kept byte for byte. A NUL
// character, raw or as a character reference, is refused.
// Stateless; safe from any thread.
#pragma once

#include <string>

class CCommandBody {
public:
  std::string m_strFindType;
  std::string m_strFindSqlQuery;

  // Parses strBody. Returns false with a sentence for the user in strError when the text is
  // not well-formed XML, lacks the root element, the DbExcute part, the kind or the
  // statement, or holds a NUL character; the members are then left empty.
  bool Parse(const std::string& strBody, std::string& strError);
};
