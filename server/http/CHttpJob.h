// The hold of a handler on one request of a connection: the request and its answer
// (Exchange), the I/O loop the connection is served on, the client's address, and Done,
// which hands the answer back. Copies share the one request; they keep the connection
// alive (also after its client went away) until the last copy is gone.
// Exchange, Loop and Peer from any thread while the handler has the request; Done once.
#pragma once

#include "../core/CPeerTable.h"

#include <memory>
#include <string>

class CHttpConnection;
class CIoLoop;
struct CHttpExchange;

class CHttpJob {
public:
  explicit CHttpJob(std::shared_ptr<CHttpConnection> pConnection);

  CHttpExchange& Exchange() const;
  CIoLoop& Loop() const;
  // The client's address as text ("127.0.0.1"), "-" when it is not known.
  const std::string& Peer() const;
  // What the client's address holds (for the bounds of one client).
  const std::shared_ptr<CPeerTable::CPeer>& PeerEntry() const;

  // The answer in Exchange() is set: it goes out now. From any thread; over plain TCP the
  // calling thread sends it itself when the socket takes it at once.
  void Done() const;

private:
  std::shared_ptr<CHttpConnection> m_pConnection;
};
