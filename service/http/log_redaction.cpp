#include "http/log_redaction.h"

#include "http/capability.h"
#include "text/ascii.h"

namespace miravue::player_service {

namespace {

// Where a query value ends: the next parameter, the fragment, or the end of the address in
// the text around it (a quote of JSON or HTML, a space, an escape).
bool EndsValue(char c) {
    return c == '&' || c == '#' || c == '"' || c == '\'' || c == '\\' || c == '<' || c == '>' ||
           static_cast<unsigned char>(c) <= ' ';
}

std::string HideCookieValues(std::string_view header) {
    std::string shown;
    while (!header.empty()) {
        const size_t end = header.find(';');
        const std::string_view pair = header.substr(0, end);
        const size_t equals = pair.find('=');
        shown += equals == std::string_view::npos
                     ? std::string(kHiddenMark)
                     : std::string(pair.substr(0, equals + 1)) + std::string(kHiddenMark);
        if (end == std::string_view::npos) {
            break;
        }
        shown += ';';
        header.remove_prefix(end + 1);
    }
    return shown;
}

}  // namespace

std::string HideQueryCredentials(std::string_view text) {
    const std::string name = std::string(kCapabilityParameter) + "=";
    std::string shown;
    size_t copied = 0;
    for (size_t at = text.find(name); at != std::string_view::npos; at = text.find(name, at + 1)) {
        if (at == 0 || (text[at - 1] != '?' && text[at - 1] != '&')) {
            continue;
        }
        const size_t value = at + name.size();
        size_t end = value;
        while (end < text.size() && !EndsValue(text[end])) {
            ++end;
        }
        shown.append(text.substr(copied, value - copied));
        shown.append(kHiddenMark);
        copied = end;
        at = end - 1;
    }
    shown.append(text.substr(copied));
    return shown;
}

std::string HideHeaderCredentials(std::string_view name, std::string_view value) {
    const std::string lowered = AsciiLowered(name);
    if (lowered == "cookie") {
        return HideCookieValues(value);
    }
    // A page's token lets its holder act as that page for as long as it lives.
    if (lowered == "x-miravue-page") {
        return std::string(kHiddenMark);
    }
    if (lowered == "authorization" || lowered == "proxy-authorization") {
        // The scheme says what kind of credential came; the rest is the credential.
        const std::string_view trimmed = TrimAscii(value);
        const size_t space = trimmed.find(' ');
        return space == std::string_view::npos
                   ? std::string(kHiddenMark)
                   : std::string(trimmed.substr(0, space + 1)) + std::string(kHiddenMark);
    }
    return HideQueryCredentials(value);
}

std::string HideSecret(std::string text, std::string_view secret) {
    if (secret.empty()) {
        return text;
    }
    for (size_t at = text.find(secret); at != std::string::npos;
         at = text.find(secret, at + kHiddenMark.size())) {
        text.replace(at, secret.size(), kHiddenMark);
    }
    return text;
}

}  // namespace miravue::player_service
