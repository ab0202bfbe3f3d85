/*
 * Reads a description file into memory and parses it in place with RapidXML; LoadOrSay adds the
 * log line that Load leaves to its caller.
 */
#include "engine/core/XmlFile.h"

#include "engine/core/Log.h"
#include "engine/core/Utils.h"

namespace vd {
namespace utl {

CXmlFile::EResult CXmlFile::Load(const char* path) {
  // The old document is cleared before m_buffer is replaced, since its nodes point into that
  // buffer.
  m_document.clear();
  m_error.clear();
  std::string text;
  ReadTextFile(path ? path : "", text);
  if (text.empty()) return EResult::Missing;
  m_buffer.assign(text.begin(), text.end());
  // RapidXML reads up to a terminating zero.
  m_buffer.push_back('\0');
  try {
    m_document.parse<0>(m_buffer.data());
  } catch (const rapidxml::parse_error& e) {
    m_error = e.what();
    m_document.clear();
    return EResult::Malformed;
  }
  return EResult::Ok;
}

bool CXmlFile::LoadOrSay(const char* path, const char* what) {
  switch (Load(path)) {
    case EResult::Missing:
      LogPrintf("%s file %s is missing or empty\n", what, path ? path : "");
      return false;
    case EResult::Malformed:
      LogPrintf("%s file %s is not valid XML: %s\n", what, path, m_error.c_str());
      return false;
    case EResult::Ok:
      break;
  }
  return true;
}

}  // namespace utl
}  // namespace vd
