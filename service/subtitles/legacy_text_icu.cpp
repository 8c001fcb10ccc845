/*
 * Reads legacy-encoded bytes on ICU builds in two steps. DecodeLegacyText asks ICU's charset
 * detector for its best guess, and Convert then decodes the bytes with a converter for that name
 * and turns the UTF-16 into UTF-8. The detector and the converter are held by unique_ptrs with
 * closers that call the matching ICU close function, so every early return releases them. Any ICU
 * error, or no match at all, gives nullopt.
 */
#include <unicode/ucnv.h>
#include <unicode/ucsdet.h>

#include <memory>
#include <string>

#include "subtitles/legacy_text.h"
#include "text/utf8.h"

namespace miravue::player_service {

namespace {

struct DetectorCloser {
    void operator()(UCharsetDetector* detector) const { ucsdet_close(detector); }
};
struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};

std::optional<std::string> Convert(std::string_view bytes, const char* charset) {
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UConverter, ConverterCloser> converter(ucnv_open(charset, &status));
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    // Bytes the code page does not hold would otherwise vanish silently; U+FFFD shows them.
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr,
                        &status);
    // The buffer has one UTF-16 unit per input byte plus one. A buffer too small makes
    // ucnv_toUChars report an error, and that gives nullopt below.
    std::u16string wide(bytes.size() + 1, u'\0');
    const int32_t length =
        ucnv_toUChars(converter.get(), wide.data(), static_cast<int32_t>(wide.size()), bytes.data(),
                      static_cast<int32_t>(bytes.size()), &status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    // The length says how many units were written; the rest of the buffer is dropped.
    wide.resize(static_cast<size_t>(length));
    return Utf16ToUtf8(wide);
}

}  // namespace

std::optional<DecodedText> DecodeLegacyText(std::string_view bytes) {
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UCharsetDetector, DetectorCloser> detector(ucsdet_open(&status));
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    // The detector reads the caller's bytes in place, so `bytes` must live until detection is
    // done, which it does within this call.
    ucsdet_setText(detector.get(), bytes.data(), static_cast<int32_t>(bytes.size()), &status);
    const UCharsetMatch* match = ucsdet_detect(detector.get(), &status);
    if (U_FAILURE(status) || match == nullptr) {
        return std::nullopt;
    }
    const char* name = ucsdet_getName(match, &status);
    if (U_FAILURE(status) || name == nullptr) {
        return std::nullopt;
    }
    // ISO-8859-1 is what the detector says of Western text; Windows-1252 holds it and the
    // quotes and dashes that such files also use.
    std::string charset = name;
    if (charset == "ISO-8859-1") {
        charset = "windows-1252";
    }
    auto utf8 = Convert(bytes, charset.c_str());
    if (!utf8) {
        return std::nullopt;
    }
    // The charset reported is the one actually used, so text detected as ISO-8859-1 reports
    // "windows-1252".
    return DecodedText{std::move(*utf8), charset};
}

}  // namespace miravue::player_service
