#pragma once
// The error box's title and text.
#include <string>
#include <string_view>

// The executable's file name without folder, cut before its first period, first character kept
// and the rest lower-cased: "/usr/bin/SERIVOX.exe" gives "Serivox".
[[nodiscard]] std::string ApplicationTitle(std::string_view executablePath);

// Appends a period when the message is not empty and its last character's code is above that of
// the period: "Abc" gets one, "Abc." , "Abc!" , "Abc)" and "Abc " do not.
[[nodiscard]] std::string ErrorBoxText(std::string_view message);
