// Reads the XML command document that the client posts: the root element objAutCodeUser
// with its DbExcute part, of which only the kind and the statement matter to the gateway.
// A value is the element's whole text: entities decoded, CDATA sections taken as they
// stand, comments and processing instructions left out (never cut short at one); line ends
// and blanks are kept byte for byte. A field holding an element, and a NUL character, raw
// or as a character reference, are refused.
// Documents of the shape the client writes (elements with attributes and either text or
// child elements, blanks between them) are read by a quick reader in one pass without
// building a tree; every other document (comments, CDATA, declarations, mixed content, and
// every malformed one) by the full XML reader, which gives the same values for what the
// quick reader takes.
// Stateless; safe from any thread.
#pragma once

#include <string>

class CCommandBody {
public:
  std::string m_strFindType;
  std::string m_strFindSqlQuery;

  enum class EReader {
    Any,    // the quick reader when it takes the document, else the full one
    Quick,  // only the quick reader: false with an empty strError when it does not take it
    Full,   // only the full reader
  };

  // Parses strBody. Returns false with a sentence for the user in strError when the text is
  // not well-formed XML, lacks the root element, the DbExcute part, the kind or the
  // statement, or holds a NUL character; the members are then left empty.
  bool Parse(const std::string& strBody, std::string& strError, EReader eReader = EReader::Any);
};
