// The system services of platform/os/os.h on Windows: this is the one place outside the serial
// backend that calls the system directly.
#include <windows.h>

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
  HANDLE file = CreateFileW(Wide(path).c_str(), FILE_APPEND_DATA,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return LastWindowsError();
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    return FileRefusal::NotRegular;
  }
  handle_ = reinterpret_cast<std::intptr_t>(file);
  return {};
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

void* AllocateBlockMemory(std::size_t size) {
  // large pages need a privilege that programs do not have; whole committed pages still spare
  // the heap's bookkeeping
  return VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
}

void ReleaseBlockMemory(void* block, std::size_t) {
  if (block) (void)VirtualFree(block, 0, MEM_RELEASE);
}
