#pragma once
// A file sent from the transmit window: its bytes raw, a piece at a time, so that a file of any
// size costs the memory of one piece. Inverted as TRANSMIT inverts typed text: every byte
// complemented, and the file's last two bytes left out.
#include <QFile>
#include <QString>
#include <cstddef>
#include <string>

class FileSend {
public:
  static constexpr std::size_t PieceBytes = 4096;

  // Opens the file; throws "Cannot open file %s" when it cannot, or when it is no regular file.
  FileSend(const QString& fileName, bool inverted);
  // The next piece to write, empty once the whole file has gone; throws when a read fails.
  [[nodiscard]] std::string NextPiece();
  [[nodiscard]] const QString& FileName() const { return fileName_; }
  // How much of the file has been read for sending, 0 to 100.
  [[nodiscard]] int Percent() const;

private:
  QString fileName_;
  QFile file_;
  bool inverted_;
  std::string held_;  // inverted: the last two bytes read, sent only when more follow
};
