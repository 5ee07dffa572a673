#pragma once
// What the find field (ReceiveFind) needs of the window it searches, and all it may reach of it:
// the text and how a typed text becomes the characters the window shows, which character folds to
// which, where the user is (the selection, the top of what is shown), showing a match, the area
// the field sits over, and taking the focus back when the field closes. The receive window
// implements it; the field knows no more of the window than this.
#include <QRect>
#include <QString>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "core/text_search.h"

class ReceiveText;

class FindTarget {
public:
  [[nodiscard]] virtual const ReceiveText& Text() const = 0;
  // What a typed text searches for as the characters the window shows; none when a character of
  // it is shown by no byte.
  [[nodiscard]] virtual std::optional<std::string> ShownCharactersOf(const QString& text) const = 0;
  // Each character's lower case among the characters shown.
  [[nodiscard]] virtual TextSearch::Fold CaseFold() const = 0;
  // The selection [first, second), empty where the cursor stands.
  [[nodiscard]] virtual std::pair<std::size_t, std::size_t> Selection() const = 0;
  // The first character of the top row shown.
  [[nodiscard]] virtual std::size_t TopPosition() const = 0;
  // Selects [from, to) and scrolls it into view.
  virtual void Reveal(std::size_t from, std::size_t to) = 0;
  // Where the field goes over, in the coordinates of the field's parent.
  [[nodiscard]] virtual QRect FindArea() const = 0;
  // The field closed: the window takes the focus.
  virtual void EndFind() = 0;

protected:
  FindTarget() = default;
  FindTarget(const FindTarget&) = default;
  FindTarget& operator=(const FindTarget&) = default;
  ~FindTarget() = default;
};
