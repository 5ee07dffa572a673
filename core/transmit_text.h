#pragma once
// Turning the transmit window's bytes into what goes to the port.
#include <string>
#include <string_view>

// Every byte but "(" passes unchanged; "(" up to the next ")" gives one byte, the low 8 bits of
// what ReadIntegerText reads from the text between, valid or not. A "(" with no ")" after it is
// sent as an ordinary character, and so is everything after it. Linear in the length.
[[nodiscard]] std::string ConvertTransmitText(std::string_view text);

// All bytes but the last two, each complemented; empty for fewer than three bytes.
[[nodiscard]] std::string InvertTransmitText(std::string_view converted);
