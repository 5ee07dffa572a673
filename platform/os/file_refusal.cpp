// Why a file was refused, in words: the same on every system.
#include <string>
#include <system_error>

#include "platform/os/os.h"

// Pairs the refusal's number with a category whose message() turns it back into text; returning a
// FileRefusal as a std::error_code calls this implicitly.
std::error_code make_error_code(FileRefusal refusal) {
  class Category final : public std::error_category {
  public:
    const char* name() const noexcept override { return "file"; }
    std::string message(int value) const override {
      switch (static_cast<FileRefusal>(value)) {
        case FileRefusal::Deleted: return "the file has been deleted";
        case FileRefusal::ForeignLink: return "the file is a link that another user owns";
        case FileRefusal::NotRegular: break;
      }
      // Reached by NotRegular and by any number that is no FileRefusal.
      return "not a regular file";
    }
  };
  // Error categories compare by address, so every call must share this one object.
  static const Category category;
  return {static_cast<int>(refusal), category};
}
