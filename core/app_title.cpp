#include "core/app_title.h"

namespace {
#ifdef _WIN32
constexpr std::string_view kSeparators = "\\/";
#else
constexpr std::string_view kSeparators = "/";
#endif
}  // namespace

std::string ApplicationTitle(std::string_view executablePath) {
  // The path's own bytes: a conversion through the system's path encoding would change any byte
  // it cannot map.
  const std::size_t slash = executablePath.find_last_of(kSeparators);
  std::string name(slash == std::string_view::npos ? executablePath
                                                   : executablePath.substr(slash + 1));
  name = name.substr(0, name.find('.'));
  // Only ASCII letters are lowered: the name's bytes may be UTF-8, which byte-wise case mapping
  // beyond ASCII would break.
  for (std::size_t i = 1; i < name.size(); ++i)
    if (name[i] >= 'A' && name[i] <= 'Z') name[i] = static_cast<char>(name[i] - 'A' + 'a');
  return name;
}

std::string ErrorBoxText(std::string_view message) {
  std::string text(message);
  // Bytes compare unsigned: a message ending in a byte of 128 or more gets a period too.
  if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.'))
    text.push_back('.');
  return text;
}
