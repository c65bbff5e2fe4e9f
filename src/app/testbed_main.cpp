// velloran-testbed: the program itself, for the end-to-end tests of what a build fixes and a test
// cannot otherwise choose. Built beside the program, never installed. Each variable replaces one
// built-in setting; without any, it is the program as built.
//   VELLORAN_TESTBED_UPDATE_KEY       the update-signature public key (as the build setting gives it)
//   VELLORAN_TESTBED_UPDATE_MANIFEST  the update manifest's URL
//   VELLORAN_TESTBED_PAGES            a folder whose files are served in place of the interface
//                                     ("index.html" at its top is the page)
#include <brotli/encode.h>
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/context.h"
#include "app/run.h"

namespace {

namespace fs = std::filesystem;

// The folder's files as an asset table; the table lives as long as the program.
vl::shell::AssetTable pages_from(const fs::path& folder) {
    static std::deque<std::string> paths, stored;
    static std::vector<vl::shell::AssetEntry> entries;
    for (const auto& file : fs::recursive_directory_iterator(folder)) {
        if (!file.is_regular_file()) continue;
        std::ifstream in(file.path(), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        const std::string served = bytes.str();
        std::string& packed = stored.emplace_back(BrotliEncoderMaxCompressedSize(served.size()) + 16, '\0');
        std::size_t size = packed.size();
        if (!BrotliEncoderCompress(BROTLI_MIN_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, served.size(),
                                   reinterpret_cast<const uint8_t*>(served.data()), &size,
                                   reinterpret_cast<uint8_t*>(packed.data()))) {
            std::fprintf(stderr, "testbed: cannot pack %s\n", file.path().c_str());
            std::exit(EXIT_FAILURE);
        }
        packed.resize(size);
        const std::string& path = paths.emplace_back("/" + fs::relative(file.path(), folder).generic_string());
        entries.push_back({path, packed.data(), packed.size(), served.size()});
    }
    return {entries, {}};
}

}  // namespace

int main(int argc, char** argv) {
    pthread_setname_np(pthread_self(), "main");
    return vl::app::run(std::vector<std::string>(argv, argv + argc), [](vl::app::AppContext& context) {
        auto& updater = context.service_settings["updater"];
        if (const char* key = std::getenv("VELLORAN_TESTBED_UPDATE_KEY")) updater["pubkey"] = key;
        if (const char* manifest = std::getenv("VELLORAN_TESTBED_UPDATE_MANIFEST"))
            updater["endpoints"] = vl::Json::array({manifest});
        if (const char* pages = std::getenv("VELLORAN_TESTBED_PAGES")) context.shell.assets = pages_from(pages);
    });
}
