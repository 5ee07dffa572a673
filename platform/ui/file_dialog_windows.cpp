// The setup file dialogs on Windows: the system's own Open and Save dialogs (IFileDialog), as
// every Windows program shows them. Qt's dialog would keep its folder history in the registry; the
// system's keeps nothing of this program's.
#include <shobjidl.h>
#include <windows.h>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <QWidget>
#include <vector>

#include "platform/ui/file_dialog.h"

namespace {

// Releases a COM interface at the end of its scope.
template <class Interface>
class ComPtr {
public:
  ComPtr() = default;
  ~ComPtr() {
    if (pointer_ != nullptr) pointer_->Release();
  }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  Interface* operator->() const { return pointer_; }
  Interface* get() const { return pointer_; }
  Interface** out() { return &pointer_; }
  void** outVoid() { return reinterpret_cast<void**>(&pointer_); }

private:
  Interface* pointer_ = nullptr;
};

std::wstring Wide(const QString& text) { return text.toStdWString(); }

// Starts the dialog in folder, when that folder exists.
void SetFolder(IFileDialog* dialog, const QString& folder) {
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) return;
  ComPtr<IShellItem> item;
  const std::wstring path = Wide(QDir::toNativeSeparators(folder));
  if (SUCCEEDED(SHCreateItemFromParsingName(path.c_str(), nullptr, IID_IShellItem, item.outVoid())))
    dialog->SetFolder(item.get());
}

}  // namespace

bool TFileDialog::Execute(QWidget* parent) {
  // Qt's window platform has set up COM for this thread already; a second call only counts.
  const HRESULT comStarted = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const auto comEnd = [comStarted] {
    if (SUCCEEDED(comStarted)) CoUninitialize();
  };
  bool accepted = false;
  {
    ComPtr<IFileDialog> dialog;
    const CLSID kind = kind_ == SaveKind ? CLSID_FileSaveDialog : CLSID_FileOpenDialog;
    if (FAILED(CoCreateInstance(kind, nullptr, CLSCTX_INPROC_SERVER, IID_IFileDialog,
                                dialog.outVoid()))) {
      comEnd();
      return false;
    }
    FILEOPENDIALOGOPTIONS options = 0;
    dialog->GetOptions(&options);
    options |= FOS_FORCEFILESYSTEM | FOS_NOCHANGEDIR | FOS_DONTADDTORECENT;
    // a save replaces an existing file without asking; an open takes a name that does not exist
    options &= ~static_cast<FILEOPENDIALOGOPTIONS>(FOS_OVERWRITEPROMPT | FOS_FILEMUSTEXIST);
    dialog->SetOptions(options);
    dialog->SetTitle(Wide(Title).c_str());

    // "description|pattern|..." as the dialog's file types, in their order
    const QStringList parts = Filter.split(u'|');
    std::vector<std::wstring> texts;
    texts.reserve(static_cast<std::size_t>(parts.size()));
    for (const QString& part : parts) texts.push_back(Wide(part));
    std::vector<COMDLG_FILTERSPEC> types;
    for (std::size_t i = 0; i + 1 < texts.size(); i += 2)
      types.push_back({texts[i].c_str(), texts[i + 1].c_str()});
    if (!types.empty()) {
      dialog->SetFileTypes(static_cast<UINT>(types.size()), types.data());
      if (FilterIndex >= 1 && static_cast<std::size_t>(FilterIndex) <= types.size())
        dialog->SetFileTypeIndex(static_cast<UINT>(FilterIndex));
    }
    if (!DefaultExt.isEmpty()) dialog->SetDefaultExtension(Wide(DefaultExt).c_str());

    // the folder of the last file, or the user's documents the first time (the working folder of
    // a Start-menu entry is Program Files, which a user may not write)
    if (FileName.isEmpty()) {
      SetFolder(dialog.get(), QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    } else {
      const QFileInfo last(FileName);
      SetFolder(dialog.get(), last.absolutePath());
      dialog->SetFileName(Wide(last.fileName()).c_str());
    }

    // NOLINTNEXTLINE(performance-no-int-to-ptr): a window's id is its HWND as a number
    HWND owner = parent != nullptr ? reinterpret_cast<HWND>(parent->window()->winId()) : nullptr;
    if (SUCCEEDED(dialog->Show(owner))) {
      ComPtr<IShellItem> result;
      PWSTR path = nullptr;
      if (SUCCEEDED(dialog->GetResult(result.out())) &&
          SUCCEEDED(result->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
        FileName = QDir::fromNativeSeparators(QString::fromWCharArray(path));
        CoTaskMemFree(path);
        UINT type = 0;
        if (SUCCEEDED(dialog->GetFileTypeIndex(&type)) && type >= 1)
          FilterIndex = static_cast<int>(type);
        accepted = true;
      }
    }
  }
  comEnd();
  return accepted;
}
