#pragma once
// Conversions between Unicode and code page 936 (GBK), the code page every text of the program
// is held in; the player service reads the program's addresses with them, so both read the same
// bytes alike. They are the system's own conversions: each platform backend defines them
// (Windows with MultiByteToWideChar / WideCharToMultiByte, Linux with ICU's copy of the Windows
// table), and whatever links them links the backend's miravue_platform_codepage.

#include <string>
#include <string_view>

namespace miravue::codepage {

// UTF-8 to UTF-16 code units. Never rejects input: each malformed sequence becomes U+FFFD.
std::u16string Utf8ToUtf16Units(std::string_view utf8);

// UTF-16 code units to code page 936 with the Windows table. A base character followed by
// a non-spacing mark is composed into the precomposed character where one exists; what the
// code page cannot hold becomes "?".
std::string Utf16UnitsToGbk(std::u16string_view units);

// Code page 936 to UTF-8, for handing our texts to UTF-8 interfaces (never fails).
std::string GbkToUtf8(std::string_view gbk);

// UTF-8 straight to code page 936: the two steps above, where a UTF-8 text of the system (a
// clipboard text, a dropped path, a response body) becomes one of ours.
inline std::string Utf8ToGbk(std::string_view utf8) {
    return Utf16UnitsToGbk(Utf8ToUtf16Units(utf8));
}

}  // namespace miravue::codepage
