#pragma once
// Turning the transmit window's bytes into what goes to the port.
#include <optional>
#include <string>
#include <string_view>

// Every byte but "(" passes unchanged; "(" up to the next ")" gives one byte, the low 8 bits of
// what ReadIntegerText reads from the text between, valid or not. A "(" with no ")" after it is
// sent as an ordinary character, and so is everything after it. Linear in the length.
[[nodiscard]] std::string ConvertTransmitText(std::string_view text);

// All bytes but the last two, each complemented; empty for fewer than three bytes.
[[nodiscard]] std::string InvertTransmitText(std::string_view converted);

// What Enter sends after a line when an ending is chosen (none: Enter only starts a new line).
enum class LineEnd { None, Cr, Lf, CrLf };
[[nodiscard]] std::optional<LineEnd> LineEndNamed(std::string_view name);  // none, cr, lf, crlf
[[nodiscard]] std::string_view LineEndName(LineEnd end);
[[nodiscard]] std::string_view LineEndBytes(LineEnd end);

// The bytes Enter sends for one line of the window: what TRANSMIT sends for the line followed by
// its ending (converted, and under Inverz complemented without the last two bytes).
[[nodiscard]] std::string LineToSend(std::string_view line, LineEnd end, bool inverted);
