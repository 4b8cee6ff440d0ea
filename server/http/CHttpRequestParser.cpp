#include "CHttpRequestParser.h"

#include <boost/beast/core/string.hpp>
#include <boost/beast/http/error.hpp>

#include <algorithm>
#include <cstring>

namespace http = boost::beast::http;

CHttpRequestParser::CHttpRequestParser(const CLimits& limits, std::string& strBody, CBodyBudget::CShare& share,
                                       std::string* pFields)
    : m_limits(limits), m_strBody(strBody), m_share(share), m_pFields(pFields) {
  m_strBody.clear();
  if (m_pFields) m_pFields->clear();
  header_limit(static_cast<std::uint32_t>(limits.m_nMaxHeaderSize));
  body_limit(limits.m_nMaxBody);
}

std::size_t CHttpRequestParser::Feed(const char* pData, std::size_t nSize, EState& eState) {
  if (m_eFailure != EFailure::None) {
    eState = EState::Failed;
    return 0;
  }
  boost::beast::error_code ec;
  const std::size_t nUsed = put(boost::asio::const_buffer(pData, nSize), ec);
  if (ec == http::error::need_more) ec = {};
  if (ec) {
    if (m_bTooManyFields) {
      m_eFailure = EFailure::TooManyFields;
    } else if (m_bNoBodyRoom) {
      m_eFailure = EFailure::NoBodyRoom;
    } else if (ec == http::error::header_limit) {
      // The request line itself is too long when it has no end within the limit (the
      // bytes given start with it while it is not read yet).
      const bool bLineRead = !m_strMethod.empty() ||
                             std::memchr(pData, '\n', std::min(nSize, m_limits.m_nMaxHeaderSize)) != nullptr;
      m_eFailure = bLineRead ? EFailure::HeaderTooLarge : EFailure::RequestLineTooLong;
    } else if (ec == http::error::body_limit) {
      m_eFailure = EFailure::BodyTooLarge;
    } else {
      m_eFailure = EFailure::Malformed;
    }
    eState = EState::Failed;
    return nUsed;
  }
  if (is_done()) {
    eState = EState::Done;
  } else if (is_header_done() && !m_bHeaderReported) {
    m_bHeaderReported = true;
    eState = EState::HeaderDone;
  } else {
    eState = EState::NeedMore;
  }
  return nUsed;
}

void CHttpRequestParser::on_request_impl(http::verb, boost::beast::string_view strMethod,
                                         boost::beast::string_view strTarget, int nVersion,
                                         boost::beast::error_code& ec) {
  if (nVersion != 10 && nVersion != 11) {
    ec = http::error::bad_version;
    return;
  }
  m_strMethod.assign(strMethod.data(), strMethod.size());
  m_strTarget.assign(strTarget.data(), strTarget.size());
  m_nVersion = nVersion;
}

void CHttpRequestParser::on_field_impl(http::field eName, boost::beast::string_view strName,
                                       boost::beast::string_view strValue, boost::beast::error_code& ec) {
  if (++m_nFields > m_limits.m_nMaxHeaderCount) {
    m_bTooManyFields = true;
    ec = http::error::header_limit;
    return;
  }
  if (m_pFields) {
    m_pFields->append(strName.data(), strName.size());
    m_pFields->append(": ", 2);
    m_pFields->append(strValue.data(), strValue.size());
    m_pFields->append("\r\n", 2);
  }
  if (eName == http::field::expect) m_bExpectContinue = boost::beast::iequals(strValue, "100-continue");
}

bool CHttpRequestParser::CoverBody(std::uint64_t nTotal) {
  if (!m_limits.m_pBodyBudget || m_share.Cover(*m_limits.m_pBodyBudget, nTotal)) return true;
  m_bNoBodyRoom = true;
  return false;
}

void CHttpRequestParser::on_body_init_impl(const boost::optional<std::uint64_t>& nLength, boost::beast::error_code& ec) {
  // Interim answers exist only in HTTP/1.1.
  if (m_nVersion < 11) m_bExpectContinue = false;
  if (!nLength) return;
  const std::uint64_t nBody = std::min<std::uint64_t>(*nLength, m_limits.m_nMaxBody);
  // A length past the bound is refused by the parser itself. The room for the whole body is
  // taken as its first bytes come, so a refused client has sent next to nothing in vain.
  if (*nLength <= m_limits.m_nMaxBody && !CoverBody(nBody)) {
    ec = http::error::body_limit;
    return;
  }
  m_strBody.reserve(static_cast<std::size_t>(nBody));
}

std::size_t CHttpRequestParser::on_body_impl(boost::beast::string_view strBody, boost::beast::error_code&) {
  m_strBody.append(strBody.data(), strBody.size());
  return strBody.size();
}

std::size_t CHttpRequestParser::on_chunk_body_impl(std::uint64_t, boost::beast::string_view strBody,
                                                   boost::beast::error_code& ec) {
  const std::uint64_t nTotal = m_strBody.size() + strBody.size();
  if (nTotal > m_share.Bytes() && nTotal > CBodyBudget::kFreeBytes) {
    // Room is taken in steps, so that a growing body does not touch the budget per chunk.
    constexpr std::uint64_t kStep = 256u * 1024u;
    const std::uint64_t nCover = std::min<std::uint64_t>(m_limits.m_nMaxBody, (nTotal + kStep - 1) / kStep * kStep);
    if (!CoverBody(std::max(nCover, nTotal))) {
      ec = http::error::body_limit;
      return 0;
    }
  }
  m_strBody.append(strBody.data(), strBody.size());
  return strBody.size();
}
