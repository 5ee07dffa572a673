// The system services of platform/os/os.h on Windows: this is the one place outside the serial
// backend that calls the system directly.
#include <windows.h>

#include <aclapi.h>

#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <cstdio>

#include "platform/os/os.h"
#include "platform/os/windows/windows_error.h"

namespace {

// The end of the session (log off, shut down) reaches the windows as WM_ENDSESSION, after which
// the system may end the process at once: the program ends there and then, as "Exit" does.
class EndSessionFilter : public QAbstractNativeEventFilter {
public:
  EndSessionFilter(QObject* context, std::function<void()> end)
      : context_(context), end_(std::move(end)) {}
  bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
    if (type != "windows_generic_MSG" || done_) return false;
    const MSG* msg = static_cast<const MSG*>(message);
    if (msg->message == WM_ENDSESSION && msg->wParam != 0 && context_) {
      done_ = true;
      end_();
    }
    return false;
  }

private:
  QPointer<QObject> context_;
  std::function<void()> end_;
  bool done_ = false;
};

// Ctrl+C, Ctrl+Break and closing the console it was started from, when there is one: the handler
// runs on a thread of its own and hands the end to the context's thread.
QPointer<QObject> consoleContext;
std::function<void()> consoleEnd;
BOOL WINAPI OnConsoleEvent(DWORD) {
  if (consoleContext)
    QMetaObject::invokeMethod(
        consoleContext, [] { consoleEnd(); }, Qt::QueuedConnection);
  return TRUE;
}

// A path as os.h takes it (UTF-8) in Windows' own form.
std::wstring Wide(const std::string& path) {
  return QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size())).toStdWString();
}

// A name that Windows turns into a device rather than a file ("COM1", "C:\x\nul.txt", "\\.\pipe\p"
// ...): its full path is in the device namespace.
bool NamesDevice(const std::string& path) {
  const std::wstring wide = Wide(path);
  std::wstring full(32768, L'\0');
  const DWORD length =
      GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (length == 0 || length >= full.size()) return true;
  full.resize(length);
  return full.rfind(L"\\\\.\\", 0) == 0 || full.rfind(L"\\\\?\\", 0) == 0;
}

// A path in Windows' own form back as os.h takes it (UTF-8).
std::string Narrow(const std::wstring& path) {
  return QString::fromStdWString(path).toUtf8().toStdString();
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// How often a name that changes under an open is looked at again before the open gives up.
constexpr int kTries = 8;

// Whether the token names sid as its user, or as the owner it gives new objects (an elevated
// administrator's files belong to the Administrators group).
bool TokenNames(HANDLE token, PSID sid) {
  for (const TOKEN_INFORMATION_CLASS which : {TokenUser, TokenOwner}) {
    DWORD size = 0;
    (void)GetTokenInformation(token, which, nullptr, 0, &size);
    if (size == 0) continue;
    std::string buffer(size, '\0');
    if (!GetTokenInformation(token, which, buffer.data(), size, &size)) continue;
    const PSID named = which == TokenUser
                           ? reinterpret_cast<const TOKEN_USER*>(buffer.data())->User.Sid
                           : reinterpret_cast<const TOKEN_OWNER*>(buffer.data())->Owner;
    if (EqualSid(named, sid)) return true;
  }
  return false;
}

// Whether the object that handle is open on belongs to the user running the program.
bool OwnedByRunningUser(HANDLE object) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(object, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                      nullptr, &descriptor) != ERROR_SUCCESS)
    return false;
  bool ours = false;
  HANDLE token = nullptr;
  if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
    ours = owner != nullptr && TokenNames(token, owner);
    CloseHandle(token);
  }
  LocalFree(descriptor);
  return ours;
}

bool IsReparsePoint(HANDLE file) {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  return GetFileInformationByHandleEx(file, FileAttributeTagInfo, &tag, sizeof tag) &&
         (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Where a write under path lands: path itself, or, when path is a reparse point (a symbolic link,
// a junction) that belongs to the user running the program, the file it finally leads to.
// Another user's reparse point is refused (ForeignLink).
std::error_code FollowOwnLinks(const std::string& path, std::wstring& reached) {
  const std::wstring name = Wide(path);
  HANDLE itself = CreateFileW(name.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                              OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (itself == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND) return WindowsError(error);
    reached = name;  // a new file
    return {};
  }
  const bool link = IsReparsePoint(itself);
  const bool ours = link && OwnedByRunningUser(itself);
  CloseHandle(itself);
  if (!link) {
    reached = name;
    return {};
  }
  if (!ours) return FileRefusal::ForeignLink;
  HANDLE target = CreateFileW(name.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (target == INVALID_HANDLE_VALUE) return LastWindowsError();
  std::wstring final(32768, L'\0');
  const DWORD length =
      GetFinalPathNameByHandleW(target, final.data(), static_cast<DWORD>(final.size()), 0);
  const std::error_code error = length == 0 ? LastWindowsError() : std::error_code();
  CloseHandle(target);
  if (error) return error;
  final.resize(length);
  reached = final;
  return {};
}

// A regular file, not a folder, a device or a link that appeared after the look.
bool IsPlainFile(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info{};
  return GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) &&
         (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

// A name beside target that nobody else has.
std::wstring NameBeside(const std::wstring& target) {
  static unsigned counter = 0;
  return target + L"." + std::to_wstring(GetCurrentProcessId()) + L"-" +
         std::to_wstring(counter++) + L"-" + std::to_wstring(GetTickCount64() % 1000000) + L".tmp";
}

}  // namespace

void CallOnEndRequest(QObject* context, std::function<void()> end) {
  consoleContext = context;
  consoleEnd = end;
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
  // kept for the life of the program: the session may end at any time
  static EndSessionFilter* filter = nullptr;
  if (filter == nullptr && QCoreApplication::instance() != nullptr) {
    filter = new EndSessionFilter(context, std::move(end));
    QCoreApplication::instance()->installNativeEventFilter(filter);
  }
}

void UseParentConsole() {
  const auto leadsNowhere = [](DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    return handle == nullptr || handle == INVALID_HANDLE_VALUE;
  };
  const bool out = leadsNowhere(STD_OUTPUT_HANDLE);
  const bool err = leadsNowhere(STD_ERROR_HANDLE);
  if (!out && !err) return;
  if (!AttachConsole(ATTACH_PARENT_PROCESS)) return;  // started from Explorer: no console at all
  // a stream that cannot be reopened stays as it was: the text is lost as it was before
  if (out) (void)std::freopen("CONOUT$", "w", stdout);
  if (err) (void)std::freopen("CONOUT$", "w", stderr);
}

unsigned SystemAnsiCodePage() { return GetACP(); }

bool StandardErrorIsTerminal() {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

const char* LocalDeviceHelp() {
  return "a COM port by its name, such as COM3, or as \\\\.\\COM12; serivox --list-ports "
         "lists them";
}

bool IsDevicePath(const std::string& path) {
  // "COM12", "\\.\COM12", "//./COM12", and anything else in the device namespace
  static const QRegularExpression com(QStringLiteral("^(\\\\\\\\\\.\\\\|//\\./)?COM[0-9]+$"),
                                      QRegularExpression::CaseInsensitiveOption);
  const QString name = QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
  return com.match(name).hasMatch() || name.startsWith(QStringLiteral("\\\\.\\")) ||
         name.startsWith(QStringLiteral("//./"));
}

bool IsRegularFile(const std::string& path) {
  if (path.empty() || NamesDevice(path)) return false;
  const DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES &&
         (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

std::optional<std::string> ReadRegularFile(const std::string& path, std::size_t maxBytes) {
  // never open a device by its name: a serial port's open alone raises DTR
  if (path.empty() || NamesDevice(path)) return std::nullopt;
  HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    CloseHandle(file);
    return std::nullopt;
  }
  std::string bytes;
  const unsigned long long size =
      (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  bytes.reserve(static_cast<std::size_t>(std::min<unsigned long long>(maxBytes, size)));
  char chunk[65536];
  bool failed = false;
  while (bytes.size() < maxBytes) {
    const DWORD want = static_cast<DWORD>(std::min(sizeof chunk, maxBytes - bytes.size()));
    DWORD got = 0;
    if (!ReadFile(file, chunk, want, &got, nullptr)) {
      failed = true;
      break;
    }
    if (got == 0) break;
    bytes.append(chunk, got);
  }
  CloseHandle(file);
  if (failed) return std::nullopt;
  return bytes;
}

AppendFile::~AppendFile() {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the handle is kept as a number, as os.h has it
  if (handle_ >= 0) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

std::error_code AppendFile::Open(const std::string& path) {
  if (handle_ >= 0) return {};
  // a device is never opened: a serial port's open alone raises DTR
  if (NamesDevice(path)) return FileRefusal::NotRegular;
  for (int tries = 0; tries < kTries; ++tries) {
    std::wstring target;
    if (const std::error_code error = FollowOwnLinks(path, target)) return error;
    // an existing file is appended to; a missing one is made here and now, and whatever another
    // process puts there meanwhile is looked at again rather than opened
    HANDLE file = CreateFileW(target.c_str(), FILE_APPEND_DATA, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND)
      file = CreateFileW(target.c_str(), FILE_APPEND_DATA, kShareAll, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      if (GetLastError() == ERROR_FILE_EXISTS) continue;
      return LastWindowsError();
    }
    if (IsReparsePoint(file)) {  // a link appeared since: looked at again
      CloseHandle(file);
      continue;
    }
    if (!IsPlainFile(file)) {
      CloseHandle(file);
      return FileRefusal::NotRegular;
    }
    handle_ = reinterpret_cast<std::intptr_t>(file);
    return {};
  }
  return WindowsError(ERROR_SHARING_VIOLATION);  // the name changed at every look
}

std::error_code AppendFile::Write(const char* data, std::size_t size) {
  if (handle_ < 0) return WindowsError(ERROR_INVALID_HANDLE);
  HANDLE file = reinterpret_cast<HANDLE>(handle_);  // NOLINT(performance-no-int-to-ptr)
  FILE_STANDARD_INFO standard{};
  if (size > 0 &&
      GetFileInformationByHandleEx(file, FileStandardInfo, &standard, sizeof standard) &&
      standard.DeletePending) {
    CloseHandle(file);
    handle_ = -1;
    return FileRefusal::Deleted;
  }
  while (size > 0) {
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1U << 30));
    DWORD written = 0;
    if (!WriteFile(file, data, want, &written, nullptr) || written == 0) {
      const std::error_code error = written == 0 && GetLastError() == ERROR_SUCCESS
                                        ? WindowsError(ERROR_DISK_FULL)
                                        : LastWindowsError();
      CloseHandle(file);
      handle_ = -1;
      return error;
    }
    data += written;
    size -= written;
  }
  return {};
}

std::error_code AppendFile::Close() {
  if (handle_ < 0) return {};
  HANDLE file = reinterpret_cast<HANDLE>(handle_);  // NOLINT(performance-no-int-to-ptr)
  handle_ = -1;
  if (!CloseHandle(file)) return LastWindowsError();
  return {};
}

SaveFile::~SaveFile() { Discard(); }

void SaveFile::Discard() {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the handle is kept as a number, as os.h has it
  if (handle_ >= 0) CloseHandle(reinterpret_cast<HANDLE>(handle_));
  handle_ = -1;
  if (!temporary_.empty()) (void)DeleteFileW(Wide(temporary_).c_str());
  temporary_.clear();
}

std::error_code SaveFile::Open(const std::string& path, bool writeInPlace) {
  Discard();
  failed_ = {};
  if (NamesDevice(path)) return FileRefusal::NotRegular;
  for (int tries = 0; tries < kTries; ++tries) {
    std::wstring target;
    if (const std::error_code error = FollowOwnLinks(path, target)) return error;
    const DWORD attributes = GetFileAttributesW(target.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (exists && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) continue;  // appeared since
    if (exists && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0)
      return FileRefusal::NotRegular;
    const std::wstring beside = NameBeside(target);
    HANDLE file = CreateFileW(beside.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      handle_ = reinterpret_cast<std::intptr_t>(file);
      final_ = Narrow(target);
      temporary_ = Narrow(beside);
      return {};
    }
    const DWORD refusal = GetLastError();
    if (refusal == ERROR_FILE_EXISTS) continue;
    if (!writeInPlace || !exists || refusal != ERROR_ACCESS_DENIED) return WindowsError(refusal);
    file = CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, TRUNCATE_EXISTING,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return WindowsError(refusal);
    if (!IsPlainFile(file)) {
      CloseHandle(file);
      return FileRefusal::NotRegular;
    }
    handle_ = reinterpret_cast<std::intptr_t>(file);
    final_ = Narrow(target);
    return {};
  }
  return WindowsError(ERROR_SHARING_VIOLATION);
}

std::error_code SaveFile::Write(const char* data, std::size_t size) {
  if (failed_) return failed_;
  if (handle_ < 0) return failed_ = WindowsError(ERROR_INVALID_HANDLE);
  HANDLE file = reinterpret_cast<HANDLE>(handle_);  // NOLINT(performance-no-int-to-ptr)
  while (size > 0) {
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1U << 30));
    DWORD written = 0;
    if (!WriteFile(file, data, want, &written, nullptr) || written == 0)
      return failed_ = written == 0 && GetLastError() == ERROR_SUCCESS
                           ? WindowsError(ERROR_DISK_FULL)
                           : LastWindowsError();
    data += written;
    size -= written;
  }
  return {};
}

std::error_code SaveFile::Commit() {
  if (!failed_ && handle_ < 0) failed_ = WindowsError(ERROR_INVALID_HANDLE);
  if (!failed_) {
    HANDLE file = reinterpret_cast<HANDLE>(handle_);  // NOLINT(performance-no-int-to-ptr)
    handle_ = -1;
    const bool flushed = FlushFileBuffers(file) != 0;
    if (!flushed) failed_ = LastWindowsError();
    if (!CloseHandle(file) && !failed_) failed_ = LastWindowsError();
  }
  // the rename replaces whatever is at the name now, a link included, never what it leads to
  if (!failed_ && !temporary_.empty()) {
    if (MoveFileExW(Wide(temporary_).c_str(), Wide(final_).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
      temporary_.clear();
    else
      failed_ = LastWindowsError();
  }
  const std::error_code result = failed_;
  Discard();
  return result;
}

void* AllocateBlockMemory(std::size_t size) {
  // large pages need a privilege that programs do not have; whole committed pages still spare
  // the heap's bookkeeping
  return VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void ReleaseBlockMemory(void* block, std::size_t) {
  if (block) (void)VirtualFree(block, 0, MEM_RELEASE);
}
