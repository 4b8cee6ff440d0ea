// What works on the requests of the gateway's connections: the dispatcher at the root, and
// every service it hands a path to (the command endpoint, the file endpoint, further ones
// mounted by path). A handler is given each complete request (header and body read within
// the limits) on the I/O thread of its connection, and must not block that thread: work
// that waits goes without blocking through the loop, or to a worker thread.
// Handlers are shared by all connections: Handle runs on many I/O threads at once, so a
// handler keeps no per-request state of its own outside the exchange and its lambdas.
#pragma once

#include <string>

class CHttpJob;

class CHttpHandler {
public:
  virtual ~CHttpHandler() = default;

  // Takes the request of job. Either sets the answer in job.Exchange() and returns false
  // (it goes out at once), or returns true and later calls job.Done() exactly once, from any
  // thread, when the answer is set; until then the connection leaves the exchange alone,
  // except for its cancel link, which is cancelled when the client goes away.
  virtual bool Handle(const CHttpJob& job) const = 0;

  // How a request target is shown in the access log when the request could not be read
  // whole: decoded and made printable. A handler whose paths are secret says so here.
  virtual std::string LogPath(const std::string& strTarget) const;
};
