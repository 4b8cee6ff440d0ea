#include "CDavCasemap.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace {

void AppendUtf8(std::string& strOut, UChar32 c) {
  char buffer[U8_MAX_LENGTH];
  int32_t nLength = 0;
  UBool bError = false;
  U8_APPEND(reinterpret_cast<uint8_t*>(buffer), nLength, U8_MAX_LENGTH, c, bError);
  if (!bError) strOut.append(buffer, static_cast<std::size_t>(nLength));
}

const icu::Normalizer2* Decompositions() {
  // The decomposition mappings of the character database, canonical and compatibility ones.
  static const icu::Normalizer2* pNormalizer = [] {
    UErrorCode error = U_ZERO_ERROR;
    const icu::Normalizer2* p = icu::Normalizer2::getNFKCInstance(error);
    return U_SUCCESS(error) ? p : nullptr;
  }();
  return pNormalizer;
}

bool IsHangulSyllable(UChar32 c) { return c >= 0xAC00 && c <= 0xD7A3; }

void AppendFolded(std::string& strOut, UChar32 c, int nDepth) {
  const UChar32 title = u_totitle(c);
  icu::UnicodeString decomposition;
  const icu::Normalizer2* pNormalizer = Decompositions();
  // Hangul syllables decompose by rule, not by a mapping of the database: kept whole.
  if (nDepth < 8 && pNormalizer && !IsHangulSyllable(title) && pNormalizer->getRawDecomposition(title, decomposition)) {
    for (int32_t i = 0; i < decomposition.length();) {
      const UChar32 part = decomposition.char32At(i);
      AppendFolded(strOut, part, nDepth + 1);
      i += U16_LENGTH(part);
    }
    return;
  }
  AppendUtf8(strOut, title);
}

}  // namespace

std::string CDavCasemap::Fold(const std::string& strText) {
  std::string strOut;
  strOut.reserve(strText.size());
  const auto* pBytes = reinterpret_cast<const uint8_t*>(strText.data());
  const int32_t nLength = static_cast<int32_t>(strText.size());
  for (int32_t i = 0; i < nLength;) {
    const int32_t nStart = i;
    UChar32 c = 0;
    U8_NEXT(pBytes, i, nLength, c);
    if (c < 0) {
      strOut.append(strText, static_cast<std::size_t>(nStart), static_cast<std::size_t>(i - nStart));
      continue;
    }
    if (c < 0x80) {
      // ASCII has no decompositions: its titlecase is its upper case.
      strOut += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
      continue;
    }
    AppendFolded(strOut, c, 0);
  }
  return strOut;
}

bool CDavCasemap::Matches(const std::string& strValue, const std::string& strNeedle, EMatch eMatch) {
  return MatchesFolded(strValue, Fold(strNeedle), eMatch);
}

bool CDavCasemap::MatchesFolded(const std::string& strValue, const std::string& strFoldedNeedle, EMatch eMatch) {
  const std::string strHay = Fold(strValue);
  const std::size_t nNeedle = strFoldedNeedle.size();
  switch (eMatch) {
    case EMatch::Equals: return strHay == strFoldedNeedle;
    case EMatch::StartsWith: return strHay.compare(0, nNeedle, strFoldedNeedle) == 0;
    case EMatch::EndsWith:
      return strHay.size() >= nNeedle && strHay.compare(strHay.size() - nNeedle, nNeedle, strFoldedNeedle) == 0;
    case EMatch::Contains: break;
  }
  return strHay.find(strFoldedNeedle) != std::string::npos;
}
