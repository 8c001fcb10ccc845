// JSON string literals for raw byte strings.

#include "json_text.h"

#include <cstdint>

#include "common/hex.h"

namespace miravue::inspect {

bool IsValidUtf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<std::uint8_t>(bytes[i]);
        std::size_t extra = 0;
        std::uint32_t code = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if (lead >= 0xc2 && lead <= 0xdf) {
            extra = 1;
            code = lead & 0x1f;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            extra = 2;
            code = lead & 0x0f;
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            extra = 3;
            code = lead & 0x07;
        } else {
            return false;
        }
        if (bytes.size() - i <= extra) {
            return false;
        }
        for (std::size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<std::uint8_t>(bytes[i + k]);
            if ((next & 0xc0) != 0x80) {
                return false;
            }
            code = (code << 6) | (next & 0x3f);
        }
        // Overlong forms, UTF-16 surrogates and code points past U+10FFFF are not UTF-8.
        if ((extra == 2 && code < 0x800) || (extra == 3 && (code < 0x10000 || code > 0x10ffff)) ||
            (code >= 0xd800 && code <= 0xdfff)) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

namespace {

// Which bytes cannot stand in a JSON string as they are: quotes, backslashes and controls
// always; bytes from 0x80 up only when the string is not UTF-8.
struct EscapeTable {
    bool always[256] = {};
    constexpr EscapeTable() {
        for (int byte = 0; byte < 0x20; ++byte) {
            always[byte] = true;
        }
        always['"'] = always['\\'] = always[0x7f] = true;
    }
};
constexpr EscapeTable kEscape;

bool HasHighBytes(std::string_view bytes) {
    for (const char c : bytes) {
        if (static_cast<std::uint8_t>(c) >= 0x80) {
            return true;
        }
    }
    return false;
}

void AppendEscape(std::uint8_t byte, std::string& out) {
    switch (byte) {
        case '"':
        case '\\':
            out += '\\';
            out += static_cast<char>(byte);
            return;
        case '\n':
            out += "\\n";
            return;
        case '\r':
            out += "\\r";
            return;
        case '\t':
            out += "\\t";
            return;
        default: {
            const char escape[] = {'\\', 'u', '0', '0', HexDigit(byte >> 4), HexDigit(byte)};
            out.append(escape, sizeof escape);
        }
    }
}

}  // namespace

void AppendJsonString(std::string_view bytes, std::string& out) {
    // Only text with bytes from 0x80 up needs the UTF-8 check; most paths are ASCII.
    const bool escape_high = HasHighBytes(bytes) && !IsValidUtf8(bytes);
    out += '"';
    // Runs of bytes that need no escape are copied whole.
    std::size_t plain = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<std::uint8_t>(bytes[i]);
        if (kEscape.always[byte] || (byte >= 0x80 && escape_high)) {
            out.append(bytes.data() + plain, i - plain);
            plain = i + 1;
            AppendEscape(byte, out);
        }
    }
    out.append(bytes.data() + plain, bytes.size() - plain);
    out += '"';
}

}  // namespace miravue::inspect
