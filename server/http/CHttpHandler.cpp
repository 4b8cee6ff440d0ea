#include "CHttpHandler.h"

#include "CPathUtil.h"

std::string CHttpHandler::LogPath(const std::string& strTarget) const {
  std::string strDecoded;
  if (!CPathUtil::TargetPath(strTarget, strDecoded)) return CPathUtil::Printable(strTarget);
  return CPathUtil::Printable(CPathUtil::CollapseSlashes(strDecoded));
}
