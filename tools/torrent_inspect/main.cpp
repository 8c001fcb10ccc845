// miravue-torrent [--json] FILE...: shows what Miravue reads from each .torrent file,
// the magnet link it would play included.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "common/codepage_936.h"
#include "record_output.h"
#include "torrent/torrent_file_info.h"

namespace {

constexpr const char* kUsage =
    "usage: miravue-torrent [--json] FILE...\n"
    "Reads each .torrent file as Miravue does and prints its fields and magnet link.\n"
    "  --json   one JSON object per file, each on its own line\n";

// Paths of the program are code page 936 texts. Windows hands us its ANSI code page
// already; elsewhere the command line is UTF-8.
std::string ProgramPath(const std::string& arg) {
#ifdef _WIN32
    return arg;
#else
    return miravue::codepage::Utf8ToGbk(arg);
#endif
}

// Why a file gave the empty record, for the message on stderr.
std::string FailureReason(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return "cannot open the file";
    }
    char byte = 0;
    if (!file.get(byte)) {
        return "the file is empty or cannot be read";
    }
    return "not a torrent: the file does not decode to a bencoded dictionary";
}

}  // namespace

int main(int argc, char** argv) {
    bool json = false;
    std::vector<std::string> paths;
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (!options_done && arg == "--json") {
            json = true;
        } else if (!options_done && (arg == "-h" || arg == "--help")) {
            std::cout << kUsage;
            return 0;
        } else if (!options_done && arg == "--") {
            options_done = true;
        } else if (!options_done && arg.size() > 1 && arg[0] == '-') {
            std::cerr << "miravue-torrent: unknown option " << arg << "\n" << kUsage;
            return 2;
        } else {
            paths.push_back(arg);
        }
    }
    if (paths.empty()) {
        std::cerr << kUsage;
        return 2;
    }

    int status = 0;
    // Kept across files, and past the end of main: see below.
    miravue::TorrentFileInfo record;
    std::string out;
    const miravue::inspect::OutputFlush flush = [](std::string& text) {
        std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
        text.clear();
    };
    for (const std::string& path : paths) {
        record = miravue::ReadTorrentFile(ProgramPath(path));
        // Every readable torrent has an info hash; the empty record has none.
        if (record.InfoHash.empty()) {
            std::cerr << "miravue-torrent: " << path << ": " << FailureReason(path) << "\n";
            status = 1;
        }
        out.clear();
        if (json) {
            miravue::inspect::AppendRecordJson(path, record, out, flush);
            out += '\n';
        } else {
            miravue::inspect::AppendRecordText(path, record, out, flush);
        }
        // Each file's text is out before the next file is read, so that it stands whole
        // between the messages on stderr.
        flush(out);
        std::cout.flush();
    }
    // The process ends here: a large torrent's record holds a hundred thousand paths, and
    // freeing them one by one would only delay the exit that releases them all at once.
    // exit() skips the destructors of main's own variables, nothing else: the streams are
    // flushed and a leak checker still finds the record's memory reachable from here.
    std::exit(status);
}
