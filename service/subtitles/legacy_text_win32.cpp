/*
 * Windows build: decodes the bytes in the system's ANSI code page (CP_ACP) by way of UTF-16. Each
 * conversion is called twice, once to get the size and once to fill.
 */
#include <windows.h>

#include <string>

#include "subtitles/legacy_text.h"

namespace miravue::player_service {

std::optional<DecodedText> DecodeLegacyText(std::string_view bytes) {
    if (bytes.empty()) {
        // Handled first because a zero-length call to MultiByteToWideChar fails and would
        // otherwise come back as nullopt.
        return DecodedText{"", "ANSI"};
    }
    const int size = static_cast<int>(bytes.size());
    // With a null buffer the call only counts the UTF-16 units needed. Zero or less means the
    // bytes cannot be read in this code page.
    const int wide_length = MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, nullptr, 0);
    if (wide_length <= 0) {
        return std::nullopt;
    }
    std::wstring wide(static_cast<size_t>(wide_length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, bytes.data(), size, wide.data(), wide_length);
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_length, nullptr, 0, nullptr, nullptr);
    if (length <= 0) {
        return std::nullopt;
    }
    std::string utf8(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_length, utf8.data(), length, nullptr,
                        nullptr);
    return DecodedText{std::move(utf8), "ANSI code page " + std::to_string(GetACP())};
}

}  // namespace miravue::player_service
