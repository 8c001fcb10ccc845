#pragma once
// The translations built into the programs, made from po/*.po by po/po_catalog.py.

#include <cstddef>
#include <iterator>
#include <string_view>

namespace miravue::i18n {

struct CatalogEntry {
    std::string_view msgid;
    std::string_view forms;  // the translation's plural forms, separated by NUL
};

struct Catalog {
    std::string_view name;  // as in po/LINGUAS: "zh_CN"
    std::string_view tag;   // as in a page's lang and Accept-Language: "zh-CN"
    int plural_count;
    int (*plural)(long long n);   // null for the source language
    const CatalogEntry* entries;  // sorted by msgid, byte by byte
    std::size_t entry_count;
};

// The first is the source language, English, with no entries.
extern const Catalog kCatalogs[];
extern const std::size_t kCatalogCount;

}  // namespace miravue::i18n
