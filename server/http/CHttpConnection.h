// One client connection of the gateway, plain or TLS, served on one CIoLoop. It reads each
// request whole on the loop (header and body within their limits and times), hands it to
// the gateway's handler (CHttpHandler) and sends the answer in one write when the handler
// is done. A read stays posted meanwhile, so a client that goes away is seen at once and
// the request's work is cancelled. Requests sent ahead (pipelining) wait in the input and
// are answered one after the other, in order. Idle keep-alive connections and slow senders
// hold nothing but their socket and buffer; the loop's tick closes them when their time is
// up.
// A handler finishes on whatever thread its work ended (this loop, the loop of a database
// session, a worker). Finished elsewhere, the answer is sent by that thread itself over
// plain TCP (SendOffLoop, under m_mtxSocket) and the rest is left to the loop's next
// turn, so that neither the answer nor that thread waits for the loop to wake up; over TLS
// only the loop touches the stream.
// Owned by its loop's connection list and by the jobs in flight (CHttpJob holds a
// shared_ptr); the member functions run on the loop's thread, except WorkDone and what it
// calls, which run on the thread that finished the work.
#pragma once

#include "CHttpExchange.h"
#include "CHttpRequestParser.h"
#include "../core/CIoLoop.h"
#include "../core/CPeerTable.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class CHttpHandler;
class CHttpJob;
class CWorkerPool;

class CHttpConnection : public CIoLoop::CConnection, public std::enable_shared_from_this<CHttpConnection> {
public:
  using Clock = std::chrono::steady_clock;

  // What all connections of one server share.
  struct CShared {
    CHttpRequestParser::CLimits m_limits;
    std::chrono::seconds m_headerTimeout{10};
    std::chrono::seconds m_bodyTimeout{120};
    std::chrono::seconds m_readTimeout{10};
    std::chrono::seconds m_writeTimeout{10};
    std::chrono::seconds m_keepAliveTimeout{5};
    int m_nKeepAliveMax = 1000;
    int m_nMaxConnections = 2000;
    int m_nPeerConnections = 0;               // of one client address; 0: no bound
    const CHttpHandler* m_pHandler = nullptr;  // works on every request
    CWorkerPool* m_pCancels = nullptr;        // runs the cancel actions off the loops
    boost::asio::ssl::context* m_pTls = nullptr;
    std::atomic<int> m_nOpen{0};              // connections being served
    std::atomic<int> m_nRefusing{0};          // connections being told the server is full
    std::atomic<bool> m_bStopping{false};
  };

  // Why a new connection is refused: the gateway holds as many connections as it allows,
  // or its client's address does.
  enum class ERefuse { No, Full, PeerFull };

  // The socket must belong to loop's context; pPeer is the entry of its client's address.
  // A refusing connection answers 503 at once and closes; it counts in m_nRefusing instead
  // of m_nOpen and its peer's connections (the caller counted it).
  CHttpConnection(CIoLoop& loop, CShared& shared, boost::asio::ip::tcp::socket socket,
                  std::shared_ptr<CPeerTable::CPeer> pPeer, ERefuse eRefuse);
  ~CHttpConnection() override;

  // Joins the loop's list and starts serving. On the loop's thread.
  void Start();

  // Closes the connection when its current phase has run out of time.
  void CheckDeadline(Clock::time_point tpNow) override;

  // Graceful stop: an idle connection closes now, one with a request under way closes
  // after its answer.
  void BeginStop() override;

  // The end of a stop that took too long: closes now, cancelling the work in flight.
  void ForceClose() override;

private:
  friend class CHttpJob;

  enum class EPhase { Handshake, Idle, Header, Body, Working, Answering, Lingering, Closed };

  void OnHandshake(const boost::system::error_code& ec);
  void Refuse();
  void StartRequest();
  void Read();
  void OnRead(const boost::system::error_code& ec, std::size_t nRead);
  // The client has sent all it will while a request is worked on or answered.
  void InputEnded();
  void WatchForReset();
  void ParseInput();
  void OnParseFailure();
  void OnRequest();
  // The handler is done with the request; on the thread that finished its work.
  void WorkDone();
  // Answers with an error page and ends the connection after it; pszExtraFields: complete
  // field lines for the head (e.g. "Retry-After: 1\r\n").
  void Fail(int nStatus, const std::string& strReason, const char* pszOutcome, const char* pszExtraFields = nullptr);
  void OnWorkDone();
  void SendContinue();
  bool KeepAfter(const CHttpExchange& exchange) const;
  void PrepareAnswer(CHttpExchange& exchange, bool bKeep, bool bTls) const;
  bool SendOffLoop(CHttpExchange& exchange);  // off the loop; true: all sent
  void SendAnswer();
  void WriteSome();
  void OnWrite(const boost::system::error_code& ec, std::size_t nWritten);
  void OnAnswered();
  void BeginLinger();
  void PeerGone();
  void Close();
  void Uncount();
  void LogAnswer(const CHttpExchange& exchange, bool bClientGone) const;

  template <class TBuffers, class THandler>
  void AsyncWriteSome(const TBuffers& buffers, THandler&& handler);

  CIoLoop& m_loop;
  CShared& m_shared;
  boost::asio::ip::tcp::socket m_socket;
  std::unique_ptr<boost::asio::ssl::stream<boost::asio::ip::tcp::socket&>> m_pTls;
  const ERefuse m_eRefuse;
  const std::shared_ptr<CPeerTable::CPeer> m_pPeer;
  bool m_bCounted = true;  // still counted in m_nOpen or m_nRefusing
  std::optional<CIoLoop::ConnectionList::iterator> m_itSelf;
  std::string m_strPeer;

  EPhase m_ePhase = EPhase::Handshake;
  Clock::time_point m_tpPhase;      // when the current phase began
  Clock::time_point m_tpLastRead;
  Clock::time_point m_tpLastWrite;
  int m_nRequests = 0;
  bool m_bReading = false;
  bool m_bContinueWriting = false;  // "100 Continue" on its way
  bool m_bAnswerWaiting = false;    // an answer waits for the interim one to be written
  bool m_bCloseAfter = false;
  bool m_bInputEnded = false;       // the client sends nothing more (it shut its sending side)

  // Bytes read and not yet parsed are [m_nBegin, m_nEnd); a posted read writes at m_nEnd,
  // so the buffer is moved and the indexes reset only while no read is posted.
  std::vector<char> m_vecInput;
  std::size_t m_nBegin = 0;
  std::size_t m_nEnd = 0;
  std::optional<CHttpRequestParser> m_parser;

  // The request being read, worked on or answered; while a handler has it (phase Working)
  // the loop does not touch it (nor replace it) except through its cancel link.
  std::unique_ptr<CHttpExchange> m_pExchange;
  std::unique_ptr<CHttpExchange> m_pSpare;  // the previous one, reused

  // Another thread writes an answer straight to the socket; the lock keeps the loop from
  // closing the socket (and its number being reused) meanwhile. m_nSocket is -1 once closed.
  std::mutex m_mtxSocket;
  int m_nSocket = -1;
  bool m_bOffLoopClosed = false;  // the loop writes this answer itself (under m_mtxSocket)
  bool m_bSentOffLoop = false;    // another thread has sent (some of) it (under m_mtxSocket)
  // Set by the loop when more input came while a handler had the request: the finishing
  // thread then wakes the loop instead of leaving the rest to the loop's next turn.
  std::atomic<bool> m_bWakeWhenDone{false};
};
