#include "CHttpJob.h"

#include "CHttpConnection.h"

CHttpJob::CHttpJob(std::shared_ptr<CHttpConnection> pConnection) : m_pConnection(std::move(pConnection)) {}

CHttpExchange& CHttpJob::Exchange() const { return *m_pConnection->m_pExchange; }

CIoLoop& CHttpJob::Loop() const { return m_pConnection->m_loop; }

const std::string& CHttpJob::Peer() const { return m_pConnection->m_strPeer; }

const std::shared_ptr<CPeerTable::CPeer>& CHttpJob::PeerEntry() const { return m_pConnection->m_pPeer; }

void CHttpJob::Done() const { m_pConnection->WorkDone(); }
