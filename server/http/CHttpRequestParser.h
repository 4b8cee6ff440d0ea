// Reads one HTTP/1.x request from the bytes of a connection, within the gateway's limits:
// the size of the request line and header, the number of header fields and the size of the
// body (Content-Length or chunked). Built on the parser of Boost.Beast, which refuses the
// framing that could smuggle a second request (Content-Length with chunked, two different
// lengths, bad chunk sizes). A body larger than CBodyBudget::kFreeBytes is counted in the
// gateway's budget for all bodies (its length at once when it is given, chunked bodies as
// they grow) and refused when the budget has no room. One object reads one request; make a
// new one for the next.
// Not thread-safe; used by one connection at a time.
#pragma once

#include "CBodyBudget.h"

#include <boost/beast/http/basic_parser.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

class CHttpRequestParser : public boost::beast::http::basic_parser<true> {
public:
  struct CLimits {
    std::size_t m_nMaxHeaderSize = 16u * 1024u;  // request line and header fields
    int m_nMaxHeaderCount = 100;
    std::uint64_t m_nMaxBody = 32u * 1024u * 1024u;
    CBodyBudget* m_pBodyBudget = nullptr;  // bodies of all connections; none: not counted
  };

  enum class EState { NeedMore, HeaderDone, Done, Failed };
  // What was wrong with a failed request; its answer is 400, 414, 431, 431, 413 or 503.
  enum class EFailure { None, Malformed, RequestLineTooLong, HeaderTooLarge, TooManyFields, BodyTooLarge, NoBodyRoom };

  // The body is collected in strBody (cleared here), and counted in share, which must both
  // outlive the parser; the share is released by its owner once the request is answered.
  // pFields (may be null; cleared here) receives the header fields, "Name: value\r\n" each.
  CHttpRequestParser(const CLimits& limits, std::string& strBody, CBodyBudget::CShare& share,
                     std::string* pFields = nullptr);

  // Parses from the start of the bytes not yet consumed; returns how many were consumed
  // (remove them from the input). NeedMore: call again with what is left when some bytes
  // were consumed, else once more bytes have come. HeaderDone is reported once, when the
  // header is complete and a body is still to come; Done when the whole request is there
  // (bytes after it belong to the next request). After Failed, Failure() tells why; the
  // connection cannot be read further, since the end of the request is not known.
  std::size_t Feed(const char* pData, std::size_t nSize, EState& eState);

  EFailure Failure() const { return m_eFailure; }

  const std::string& Method() const { return m_strMethod; }
  const std::string& Target() const { return m_strTarget; }
  int Version() const { return m_nVersion; }  // 10 or 11
  // The client waits for "100 Continue" before it sends the body.
  bool ExpectsContinue() const { return m_bExpectContinue; }

private:
  void on_request_impl(boost::beast::http::verb eMethod, boost::beast::string_view strMethod,
                       boost::beast::string_view strTarget, int nVersion, boost::beast::error_code& ec) override;
  void on_response_impl(int, boost::beast::string_view, int, boost::beast::error_code&) override {}
  void on_field_impl(boost::beast::http::field eName, boost::beast::string_view strName,
                     boost::beast::string_view strValue, boost::beast::error_code& ec) override;
  void on_header_impl(boost::beast::error_code&) override {}
  void on_body_init_impl(const boost::optional<std::uint64_t>& nLength, boost::beast::error_code& ec) override;
  std::size_t on_body_impl(boost::beast::string_view strBody, boost::beast::error_code& ec) override;
  void on_chunk_header_impl(std::uint64_t, boost::beast::string_view, boost::beast::error_code&) override {}
  std::size_t on_chunk_body_impl(std::uint64_t, boost::beast::string_view strBody, boost::beast::error_code& ec) override;
  void on_finish_impl(boost::beast::error_code&) override {}

  CLimits m_limits;
  int m_nFields = 0;
  bool m_bTooManyFields = false;
  bool m_bNoBodyRoom = false;
  bool m_bHeaderReported = false;
  bool m_bExpectContinue = false;
  EFailure m_eFailure = EFailure::None;
  std::string m_strMethod;
  std::string m_strTarget;
  int m_nVersion = 11;
  std::string& m_strBody;
  CBodyBudget::CShare& m_share;
  std::string* m_pFields;

  // Counts a body of nTotal bytes in the budget; false (and the failure noted) without room.
  bool CoverBody(std::uint64_t nTotal);
};
