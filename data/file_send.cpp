#include "data/file_send.h"

#include <QDir>
#include <stdexcept>

#include "core/byte_format.h"
#include "platform/os/os.h"
#include "platform/ui/qt_text.h"

namespace {
constexpr std::size_t kLeftOut = 2;  // what the inverted form leaves out at the end
}

FileSend::FileSend(const QString& fileName, bool inverted)
    : fileName_(fileName), file_(fileName), inverted_(inverted) {
  // only a regular file: opening a FIFO would wait for a writer, and a device may act on a read
  if (!IsRegularFile(EncodeFileName(fileName)) || !file_.open(QIODevice::ReadOnly))
    throw std::runtime_error("Cannot open file " +
                             QDir::toNativeSeparators(fileName).toStdString());
}

std::string FileSend::NextPiece() {
  std::string piece = std::move(held_);
  held_.clear();
  const std::size_t start = piece.size();
  piece.resize(start + PieceBytes);
  const qint64 got = file_.read(piece.data() + start, static_cast<qint64>(PieceBytes));
  if (got < 0)
    throw std::runtime_error("Cannot read file " +
                             QDir::toNativeSeparators(fileName_).toStdString());
  piece.resize(start + static_cast<std::size_t>(got));
  if (!inverted_) return piece;
  if (got == 0) return {};  // the file's last two bytes are not sent
  const std::size_t keep = std::min(kLeftOut, piece.size());
  held_.assign(piece.end() - static_cast<std::ptrdiff_t>(keep), piece.end());
  piece.resize(piece.size() - keep);
  for (char& byte : piece) byte = static_cast<char>(InvertByte(static_cast<std::uint8_t>(byte)));
  if (piece.empty() && !held_.empty()) return NextPiece();  // a piece of two bytes or fewer
  return piece;
}

int FileSend::Percent() const {
  const qint64 size = file_.size();
  if (size <= 0) return 100;
  return static_cast<int>(file_.pos() * 100 / size);
}
