// The file endpoint's work on one request (a GET or HEAD under the data path, the path below
// it in the exchange's m_strFile): the file is read on a worker thread, since the disk may
// be slow, and answered with its content type, or a 404 page when the store has no such
// file. Shared by all connections; the workers must outlive it.
#pragma once

#include "../http/CHttpHandler.h"
#include "CFileStore.h"

#include <string>

class CWorkerPool;
struct CHttpExchange;

class CFileEndpoint : public CHttpHandler {
public:
  CFileEndpoint(std::string strRoot, CWorkerPool& workers);

  bool Handle(const CHttpJob& job) const override;

  // Sets the answer for the file named in exchange.m_strFile. On any thread.
  void Answer(CHttpExchange& exchange) const;

private:
  CFileStore m_store;
  CWorkerPool& m_workers;
};
