/*
 * Escapes text for HTML one byte at a time, so multi-byte UTF-8 passes unchanged and only the five
 * markup characters and control bytes are rewritten.
 */
#include "text/html_escape.h"

namespace miravue::player_service {

std::string HtmlEscape(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size() + utf8.size() / 8);
    for (const char c : utf8) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            case '\t':
            case '\n':
                out += c;
                break;
            default:
                // The cast keeps bytes 0x80 and up, which a signed char would see as negative, out
                // of this test, so UTF-8 bytes are copied; DEL is replaced like the controls.
                if ((static_cast<unsigned char>(c) < 0x20) || c == '\x7f') {
                    out += "&#xFFFD;";
                } else {
                    out += c;
                }
        }
    }
    return out;
}

}  // namespace miravue::player_service
