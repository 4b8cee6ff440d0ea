#include "CHttpConnection.h"

#include "../core/CServerLog.h"
#include "../core/CWorkerPool.h"
#include "CHttpHandler.h"
#include "CHttpJob.h"
#include "CHttpResponseHead.h"
#include "CPathUtil.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

#include <sys/socket.h>
#include <sys/uio.h>

#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string_view>

namespace asio = boost::asio;
using boost::system::error_code;

namespace {

// Bytes a connection reads ahead of the request it works on (pipelined requests) before it
// stops reading until the answer is out.
constexpr std::size_t kReadAheadBound = 64u * 1024u;
constexpr std::size_t kReadChunk = 16u * 1024u;
constexpr std::size_t kBodyReadChunk = 256u * 1024u;
// A buffer grown for a large body is given back once the request is answered.
constexpr std::size_t kKeptInputCapacity = 64u * 1024u;
// Over TLS every write is a record of its own: small bodies travel in the head's record.
constexpr std::size_t kTlsMergeBody = 64u * 1024u;
// How long a closing connection still reads (and drops) what the client sends, so that
// the answer is not destroyed by a reset before the client has read it.
constexpr std::chrono::seconds kLinger(2);

const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";

// The end of what the client sends, as a plain or a TLS stream reports it.
bool IsEndOfInput(const error_code& ec) {
  return ec == asio::error::eof || ec == asio::ssl::error::stream_truncated;
}

void AppendNumber(std::string& strOut, long nValue) {
  char szDigits[24];
  const auto result = std::to_chars(szDigits, szDigits + sizeof szDigits, nValue);
  strOut.append(szDigits, static_cast<std::size_t>(result.ptr - szDigits));
}

}  // namespace

CHttpConnection::CHttpConnection(CIoLoop& loop, CShared& shared, asio::ip::tcp::socket socket,
                                 std::shared_ptr<CPeerTable::CPeer> pPeer, ERefuse eRefuse)
    : m_loop(loop), m_shared(shared), m_socket(std::move(socket)), m_eRefuse(eRefuse), m_pPeer(std::move(pPeer)) {
  m_strPeer = m_pPeer->m_strAddress;
}

CHttpConnection::~CHttpConnection() { Uncount(); }

void CHttpConnection::Uncount() {
  if (!m_bCounted) return;
  m_bCounted = false;
  if (m_eRefuse != ERefuse::No) {
    --m_shared.m_nRefusing;
  } else {
    --m_shared.m_nOpen;
    --m_pPeer->m_nConnections;
  }
}

template <class TBuffers, class THandler>
void CHttpConnection::AsyncWriteSome(const TBuffers& buffers, THandler&& handler) {
  if (m_pTls) m_pTls->async_write_some(buffers, std::forward<THandler>(handler));
  else m_socket.async_write_some(buffers, std::forward<THandler>(handler));
}

void CHttpConnection::Start() {
  m_itSelf = m_loop.Add(shared_from_this());
  m_nSocket = m_socket.native_handle();
  m_tpPhase = m_tpLastRead = Clock::now();
  m_pExchange = std::make_unique<CHttpExchange>();
  m_pExchange->m_bodyShare.SetPeer(m_pPeer.get());
  error_code ec;
  m_socket.set_option(asio::ip::tcp::no_delay(true), ec);
  if (m_shared.m_bStopping) {
    Close();
    return;
  }
  if (m_shared.m_pTls) {
    m_pTls = std::make_unique<asio::ssl::stream<asio::ip::tcp::socket&>>(m_socket, *m_shared.m_pTls);
    m_ePhase = EPhase::Handshake;
    m_pTls->async_handshake(asio::ssl::stream_base::server,
                            [self = shared_from_this()](const error_code& ecHandshake) { self->OnHandshake(ecHandshake); });
    return;
  }
  if (m_eRefuse != ERefuse::No) Refuse();
  else StartRequest();
}

void CHttpConnection::OnHandshake(const error_code& ec) {
  if (m_ePhase == EPhase::Closed) return;
  if (ec) {
    Close();
    return;
  }
  if (m_eRefuse != ERefuse::No) Refuse();
  else StartRequest();
}

void CHttpConnection::Refuse() {
  CHttpExchange& exchange = *m_pExchange;
  exchange.m_tpReceived = Clock::now();
  exchange.m_strExtraFields = "Retry-After: 1\r\n";
  if (m_eRefuse == ERefuse::PeerFull) {
    exchange.m_strOutcome = "peer-connections";
    exchange.SetErrorPage(503, "Your address holds as many connections to this gateway as it allows one address (" +
                                   std::to_string(m_shared.m_nPeerConnections) +
                                   "); please close some or try again shortly.");
  } else {
    exchange.m_strOutcome = "too-many-connections";
    exchange.SetErrorPage(503, "The gateway is serving as many connections as it allows (" +
                                   std::to_string(m_shared.m_nMaxConnections) + "); please try again shortly.");
  }
  m_bCloseAfter = true;
  m_ePhase = EPhase::Working;
  SendAnswer();
}

void CHttpConnection::StartRequest() {
  if (!m_pExchange) {
    m_pExchange = std::move(m_pSpare);
    if (m_pExchange) m_pExchange->Reset();
    else m_pExchange = std::make_unique<CHttpExchange>();
  }
  m_parser.emplace(m_shared.m_limits, m_pExchange->m_strBody, m_pExchange->m_bodyShare, &m_pExchange->m_strFields);
  m_ePhase = EPhase::Idle;
  m_tpPhase = Clock::now();
  if (m_nBegin < m_nEnd) ParseInput();  // requests sent ahead
  if (m_bInputEnded && (m_ePhase == EPhase::Idle || m_ePhase == EPhase::Header || m_ePhase == EPhase::Body)) {
    Close();  // the client has sent all it will, and no whole request is left
    return;
  }
  Read();
}

void CHttpConnection::Read() {
  if (m_bReading || m_bInputEnded || m_ePhase == EPhase::Closed || m_ePhase == EPhase::Handshake) return;
  if ((m_ePhase == EPhase::Working || m_ePhase == EPhase::Answering) && m_nEnd - m_nBegin >= kReadAheadBound) return;
  // The buffer moves only here, while no read is posted into it.
  if (m_nBegin == m_nEnd) {
    m_nBegin = m_nEnd = 0;
    if (m_ePhase != EPhase::Body && m_vecInput.size() > kKeptInputCapacity) std::vector<char>().swap(m_vecInput);
  }
  const std::size_t nChunk = m_ePhase == EPhase::Body ? kBodyReadChunk : kReadChunk;
  if (m_vecInput.size() - m_nEnd < nChunk) {
    if (m_nBegin > 0) {
      std::memmove(m_vecInput.data(), m_vecInput.data() + m_nBegin, m_nEnd - m_nBegin);
      m_nEnd -= m_nBegin;
      m_nBegin = 0;
    }
    if (m_vecInput.size() - m_nEnd < nChunk) m_vecInput.resize(m_nEnd + nChunk);
  }
  m_bReading = true;
  auto buffer = asio::buffer(m_vecInput.data() + m_nEnd, m_vecInput.size() - m_nEnd);
  auto handler = [self = shared_from_this()](const error_code& ec, std::size_t nRead) { self->OnRead(ec, nRead); };
  if (m_pTls) m_pTls->async_read_some(buffer, std::move(handler));
  else m_socket.async_read_some(buffer, std::move(handler));
}

void CHttpConnection::OnRead(const error_code& ec, std::size_t nRead) {
  m_bReading = false;
  if (m_ePhase == EPhase::Closed) return;
  if (!ec) {
    m_nEnd += nRead;
    m_tpLastRead = Clock::now();
  }
  if (m_ePhase == EPhase::Working) {
    // The handler may be done already and have left the rest for this turn of the loop.
    m_bWakeWhenDone.store(true);
    m_loop.TakeHanded();
    if (m_ePhase == EPhase::Closed) return;
  }
  if (ec) {
    if (IsEndOfInput(ec) && (m_ePhase == EPhase::Working || m_ePhase == EPhase::Answering)) {
      // The client has sent all it will (perhaps only its sending side is shut): requests
      // that arrived whole are still answered.
      InputEnded();
      return;
    }
    if (m_ePhase == EPhase::Answering) {
      // The answer still goes out; the connection ends after it.
      m_bCloseAfter = true;
      return;
    }
    if (m_ePhase == EPhase::Lingering) Close();
    else PeerGone();
    return;
  }
  switch (m_ePhase) {
    case EPhase::Lingering: m_nBegin = m_nEnd; break;
    case EPhase::Idle:
    case EPhase::Header:
    case EPhase::Body: ParseInput(); break;
    default: break;  // kept for after the answer
  }
  Read();
}

void CHttpConnection::InputEnded() {
  m_bInputEnded = true;
  // A client that closed its connection altogether answers what is sent to it with a
  // reset, which ends the request's work; one that only shut its sending side reads it
  // and waits for the answer. The probe is an interim answer, which every HTTP/1.1 client
  // must take (none may go to an HTTP/1.0 client: its request is simply answered).
  if (m_ePhase == EPhase::Working && m_pExchange->m_nVersion >= 11 && !m_bContinueWriting) {
    bool bProbe = false;
    {
      std::lock_guard<std::mutex> lock(m_mtxSocket);
      // From now on only the loop writes; an answer already sent whole needs no probe.
      bProbe = !m_bSentOffLoop;
      m_bOffLoopClosed = true;
    }
    if (bProbe) SendContinue();
  }
  WatchForReset();
}

void CHttpConnection::WatchForReset() {
  m_socket.async_wait(asio::ip::tcp::socket::wait_error, [self = shared_from_this()](const error_code& ec) {
    if (ec || self->m_ePhase == EPhase::Closed) return;
    if (self->m_ePhase == EPhase::Working) self->PeerGone();
    else self->Close();
  });
}

void CHttpConnection::ParseInput() {
  while (m_nBegin < m_nEnd) {
    if (m_ePhase == EPhase::Idle) {
      m_ePhase = EPhase::Header;
      m_tpPhase = Clock::now();
    }
    CHttpRequestParser::EState eState;
    const std::size_t nUsed = m_parser->Feed(m_vecInput.data() + m_nBegin, m_nEnd - m_nBegin, eState);
    m_nBegin += nUsed;
    switch (eState) {
      case CHttpRequestParser::EState::NeedMore:
        if (nUsed == 0) return;  // the rest of a header or chunk is still to come
        break;
      case CHttpRequestParser::EState::HeaderDone:
        m_ePhase = EPhase::Body;
        m_tpPhase = Clock::now();
        if (m_parser->ExpectsContinue() && m_nBegin == m_nEnd) SendContinue();
        break;
      case CHttpRequestParser::EState::Done:
        OnRequest();
        return;
      case CHttpRequestParser::EState::Failed:
        OnParseFailure();
        return;
    }
  }
}

void CHttpConnection::OnParseFailure() {
  const CHttpRequestParser::CLimits& limits = m_shared.m_limits;
  switch (m_parser->Failure()) {
    case CHttpRequestParser::EFailure::RequestLineTooLong:
      Fail(414, "The request line is longer than this gateway accepts (" + std::to_string(limits.m_nMaxHeaderSize) +
                    " bytes at most).", "line-too-long");
      break;
    case CHttpRequestParser::EFailure::HeaderTooLarge:
      Fail(431, "The request header is larger than this gateway accepts (" +
                    std::to_string(limits.m_nMaxHeaderSize) + " bytes at most).", "header-too-large");
      break;
    case CHttpRequestParser::EFailure::TooManyFields:
      Fail(431, "The request has more header fields than this gateway accepts (" +
                    std::to_string(limits.m_nMaxHeaderCount) + " at most).", "too-many-fields");
      break;
    case CHttpRequestParser::EFailure::BodyTooLarge:
      Fail(413, "The request body is larger than this gateway accepts (" + std::to_string(limits.m_nMaxBody) +
                    " bytes at most).", "too-large");
      break;
    case CHttpRequestParser::EFailure::NoBodyRoom:
      Fail(503, "The gateway is receiving too many large requests at once; please send this one again shortly.",
           "no-body-room", "Retry-After: 1\r\n");
      break;
    default:
      Fail(400, "The request could not be read as HTTP/1.1.", "bad-request");
      break;
  }
}

void CHttpConnection::OnRequest() {
  CHttpExchange& exchange = *m_pExchange;
  exchange.m_tpReceived = Clock::now();
  exchange.m_strMethod = m_parser->Method();
  exchange.m_nVersion = m_parser->Version();
  exchange.m_bKeepAlive = m_parser->keep_alive();
  exchange.m_strTarget = m_parser->Target();
  m_parser.reset();
  ++m_nRequests;
  m_ePhase = EPhase::Working;
  // Over TLS only the loop may use the stream; an interim answer on its way must go first.
  exchange.m_bSendOffLoop = !m_pTls && !m_bContinueWriting && !m_bInputEnded;
  {
    std::lock_guard<std::mutex> lock(m_mtxSocket);
    m_bOffLoopClosed = !exchange.m_bSendOffLoop;
    m_bSentOffLoop = false;
  }
  exchange.m_bKeepAfter = KeepAfter(exchange);
  m_bWakeWhenDone.store(m_nBegin < m_nEnd);  // requests sent ahead wait for this answer
  // The handler may finish at once, even inside Handle; after true nothing here touches
  // the exchange any more.
  if (!m_shared.m_pHandler->Handle(CHttpJob(shared_from_this()))) SendAnswer();
}

void CHttpConnection::WorkDone() {
  CHttpExchange& exchange = *m_pExchange;
  const bool bOnOwnLoop = m_loop.Context().get_executor().running_in_this_thread();
  auto self = shared_from_this();
  if (exchange.m_bSendOffLoop && exchange.m_bKeepAfter && !exchange.m_bClose && SendOffLoop(exchange)) {
    if (bOnOwnLoop) {
      OnWorkDone();
      return;
    }
    // The client has its answer; the loop brings the connection to its next request at its
    // next turn, which the client's next request makes anyway.
    m_loop.Hand([self] { self->OnWorkDone(); });
    if (m_bWakeWhenDone.load()) m_loop.WakeForHanded();
    return;
  }
  if (bOnOwnLoop) OnWorkDone();
  else asio::post(m_loop.Context(), [self] { self->OnWorkDone(); });
}

void CHttpConnection::Fail(int nStatus, const std::string& strReason, const char* pszOutcome,
                           const char* pszExtraFields) {
  CHttpExchange& exchange = *m_pExchange;
  exchange.m_tpReceived = Clock::now();
  if (m_parser && !m_parser->Method().empty()) {
    exchange.m_strLogMethod = CPathUtil::Printable(m_parser->Method(), 20);
    exchange.m_strLogPath = m_shared.m_pHandler->LogPath(m_parser->Target());
    exchange.m_nVersion = m_parser->Version();
  }
  exchange.m_strOutcome = pszOutcome;
  exchange.m_bClose = true;
  exchange.m_strExtraFields = pszExtraFields ? pszExtraFields : "";
  exchange.SetErrorPage(nStatus, strReason);
  m_parser.reset();
  m_bCloseAfter = true;
  m_ePhase = EPhase::Working;
  SendAnswer();
}

void CHttpConnection::OnWorkDone() {
  if (m_ePhase != EPhase::Working) {
    // Closed meanwhile: the client went away, before or after its answer was sent.
    LogAnswer(*m_pExchange, m_pExchange->m_tpSent == Clock::time_point());
    return;
  }
  SendAnswer();
}

void CHttpConnection::SendContinue() {
  m_bContinueWriting = true;
  auto handler = [self = shared_from_this()](const error_code& ec, std::size_t) {
    self->m_bContinueWriting = false;
    if (self->m_ePhase == EPhase::Closed) return;
    if (ec) {
      self->PeerGone();
      return;
    }
    if (self->m_bAnswerWaiting) {
      self->m_bAnswerWaiting = false;
      self->WriteSome();
    }
  };
  auto buffer = asio::buffer(kContinue, sizeof kContinue - 1);
  if (m_pTls) asio::async_write(*m_pTls, buffer, std::move(handler));
  else asio::async_write(m_socket, buffer, std::move(handler));
}

bool CHttpConnection::KeepAfter(const CHttpExchange& exchange) const {
  if (m_bCloseAfter || exchange.m_bClose || !exchange.m_bKeepAlive || m_shared.m_bStopping) return false;
  if (m_bInputEnded) return m_nBegin < m_nEnd;  // only requests already sent are answered
  // At the request limit the connection closes, unless the client has already sent more.
  return m_nRequests < m_shared.m_nKeepAliveMax || m_nBegin < m_nEnd;
}

void CHttpConnection::PrepareAnswer(CHttpExchange& exchange, bool bKeep, bool bTls) const {
  CHttpResponseHead::CFields fields;
  fields.m_nStatus = exchange.m_nStatus;
  fields.m_strContentType = exchange.m_strContentType;
  fields.m_nContentLength = exchange.m_strAnswer.size();
  fields.m_bKeepAlive = bKeep;
  fields.m_nVersion = exchange.m_nVersion;
  fields.m_nKeepAliveTimeoutSec = static_cast<int>(m_shared.m_keepAliveTimeout.count());
  fields.m_strExtra = exchange.m_strExtraFields;
  CHttpResponseHead::Build(fields, exchange.m_strHead);
  exchange.m_nBodyToSend = exchange.m_bHead ? 0 : exchange.m_strAnswer.size();
  if (bTls && exchange.m_nBodyToSend <= kTlsMergeBody) {
    exchange.m_strHead.append(exchange.m_strAnswer.data(), exchange.m_nBodyToSend);
    exchange.m_nBodyToSend = 0;
  }
  exchange.m_nSent = 0;
  exchange.m_bKeepAfter = bKeep;
  exchange.m_bPrepared = true;
}

bool CHttpConnection::SendOffLoop(CHttpExchange& exchange) {
  std::lock_guard<std::mutex> lock(m_mtxSocket);
  if (m_nSocket < 0 || m_bOffLoopClosed) return false;
  PrepareAnswer(exchange, exchange.m_bKeepAfter, false);
  // Head and body in one system call, straight from the thread that finished the work;
  // whatever the socket does not take now the loop sends later.
  iovec aParts[2];
  aParts[0].iov_base = exchange.m_strHead.data();
  aParts[0].iov_len = exchange.m_strHead.size();
  aParts[1].iov_base = exchange.m_strAnswer.data();
  aParts[1].iov_len = exchange.m_nBodyToSend;
  msghdr message{};
  message.msg_iov = aParts;
  message.msg_iovlen = 2;
  const ssize_t nSent = ::sendmsg(m_nSocket, &message, MSG_DONTWAIT | MSG_NOSIGNAL);
  if (nSent <= 0) return false;
  m_bSentOffLoop = true;
  exchange.m_nSent = static_cast<std::size_t>(nSent);
  if (exchange.m_nSent < exchange.m_strHead.size() + exchange.m_nBodyToSend) return false;
  exchange.m_tpSent = Clock::now();
  return true;
}

void CHttpConnection::SendAnswer() {
  CHttpExchange& exchange = *m_pExchange;
  m_ePhase = EPhase::Answering;
  m_tpLastWrite = Clock::now();
  if (!exchange.m_bPrepared) PrepareAnswer(exchange, KeepAfter(exchange), m_pTls != nullptr);
  if (exchange.m_nSent == exchange.m_strHead.size() + exchange.m_nBodyToSend) {
    OnAnswered();  // sent whole off the loop
    return;
  }
  if (m_bContinueWriting) {
    m_bAnswerWaiting = true;
    return;
  }
  WriteSome();
}

void CHttpConnection::WriteSome() {
  // Head and body go to the kernel in one call (a gathered write) whenever they fit.
  const CHttpExchange& exchange = *m_pExchange;
  const std::size_t nHead = exchange.m_strHead.size();
  const std::size_t nHeadSent = std::min(exchange.m_nSent, nHead);
  const std::size_t nBodySent = exchange.m_nSent - nHeadSent;
  const std::array<asio::const_buffer, 2> buffers = {
      asio::buffer(exchange.m_strHead.data() + nHeadSent, nHead - nHeadSent),
      asio::buffer(exchange.m_strAnswer.data() + nBodySent, exchange.m_nBodyToSend - nBodySent)};
  AsyncWriteSome(buffers, [self = shared_from_this()](const error_code& ec, std::size_t nWritten) {
    self->OnWrite(ec, nWritten);
  });
}

void CHttpConnection::OnWrite(const error_code& ec, std::size_t nWritten) {
  if (m_ePhase == EPhase::Closed) return;
  if (ec) {
    LogAnswer(*m_pExchange, true);
    Close();
    return;
  }
  CHttpExchange& exchange = *m_pExchange;
  exchange.m_nSent += nWritten;
  m_tpLastWrite = Clock::now();
  if (exchange.m_nSent < exchange.m_strHead.size() + exchange.m_nBodyToSend) {
    WriteSome();
    return;
  }
  OnAnswered();
}

void CHttpConnection::OnAnswered() {
  LogAnswer(*m_pExchange, false);
  const bool bKeep = m_pExchange->m_bKeepAfter && !m_bCloseAfter && !m_shared.m_bStopping &&
                     (!m_bInputEnded || m_nBegin < m_nEnd);
  m_pSpare = std::move(m_pExchange);
  if (bKeep) StartRequest();
  else BeginLinger();
}

void CHttpConnection::BeginLinger() {
  m_ePhase = EPhase::Lingering;
  m_tpPhase = Clock::now();
  m_nBegin = m_nEnd;  // what the client sent ahead is dropped
  m_parser.reset();
  error_code ec;
  m_socket.shutdown(asio::ip::tcp::socket::shutdown_send, ec);
  if (ec) {
    Close();
    return;
  }
  Read();
}

void CHttpConnection::PeerGone() {
  if (m_ePhase == EPhase::Working) {
    // The cancel action may talk to the database: it runs on a thread of its own, never on
    // the loop. The exchange stays with this (closed) connection until the handler is done.
    m_shared.m_pCancels->Submit([self = shared_from_this()] { self->m_pExchange->m_cancel->Cancel(); });
  }
  Close();
}

void CHttpConnection::Close() {
  if (m_ePhase == EPhase::Closed) return;
  m_ePhase = EPhase::Closed;
  {
    std::lock_guard<std::mutex> lock(m_mtxSocket);
    m_nSocket = -1;
    error_code ec;
    m_socket.close(ec);
  }
  Uncount();
  if (m_itSelf) {
    const auto it = *m_itSelf;
    m_itSelf.reset();
    m_loop.Remove(it);  // may release the last reference but the caller's: nothing after this
  }
}

void CHttpConnection::CheckDeadline(Clock::time_point tpNow) {
  switch (m_ePhase) {
    case EPhase::Handshake:
      if (tpNow - m_tpPhase > m_shared.m_headerTimeout) Close();
      break;
    case EPhase::Idle:
      if (tpNow - m_tpPhase > (m_nRequests == 0 ? m_shared.m_headerTimeout : m_shared.m_keepAliveTimeout)) Close();
      break;
    case EPhase::Header:
    case EPhase::Body: {
      const auto whole = m_ePhase == EPhase::Header ? m_shared.m_headerTimeout : m_shared.m_bodyTimeout;
      if (tpNow - m_tpPhase > whole || tpNow - m_tpLastRead > m_shared.m_readTimeout)
        Fail(408, "The request did not arrive within the time this gateway allows.", "timeout");
      break;
    }
    case EPhase::Answering:
      if (tpNow - m_tpLastWrite > m_shared.m_writeTimeout) {
        LogAnswer(*m_pExchange, true);
        Close();
      }
      break;
    case EPhase::Lingering:
      if (tpNow - m_tpPhase > kLinger) Close();
      break;
    case EPhase::Working:
    case EPhase::Closed:
      break;
  }
}

void CHttpConnection::BeginStop() {
  switch (m_ePhase) {
    case EPhase::Handshake:
    case EPhase::Idle: Close(); break;
    case EPhase::Lingering:
    case EPhase::Closed: break;
    default: m_bCloseAfter = true; break;  // answered, then closed
  }
}

void CHttpConnection::ForceClose() { PeerGone(); }

void CHttpConnection::LogAnswer(const CHttpExchange& exchange, bool bClientGone) const {
  if (!CServerLog::IsEnabled(CServerLog::ELevel::Info)) return;
  const Clock::time_point tpEnd = exchange.m_tpSent != Clock::time_point() ? exchange.m_tpSent : Clock::now();
  const long nTenths = static_cast<long>(
      std::chrono::duration_cast<std::chrono::microseconds>(tpEnd - exchange.m_tpReceived).count() / 100);
  thread_local std::string t_strLine;
  std::string& strLine = t_strLine;
  strLine.clear();
  strLine += m_strPeer;
  strLine += ' ';
  strLine += exchange.m_strLogMethod;
  strLine += ' ';
  strLine += exchange.m_strLogPath;
  if (bClientGone) {
    strLine += " -";
  } else {
    strLine += ' ';
    AppendNumber(strLine, exchange.m_nStatus);
  }
  strLine += " kind=";
  strLine += exchange.m_strKind;
  strLine += " outcome=";
  strLine += bClientGone ? std::string_view("client-gone") : std::string_view(exchange.m_strOutcome);
  strLine += ' ';
  AppendNumber(strLine, nTenths / 10);
  strLine += '.';
  AppendNumber(strLine, nTenths % 10);
  strLine += "ms";
  CServerLog::Info(strLine);
}
