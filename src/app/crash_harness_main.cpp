// velloran-crash: test infrastructure, not a product feature. Saves a file or writes to a local
// database without end, through the program's own code, until it is killed; after each save or
// committed batch it writes one line on standard output, so the test that kills it knows what
// was finished.
//
//   velloran-crash save FILE FIRST_GENERATION   saves generation FIRST, FIRST+1, ... of FILE
//                                               and writes "saved G" after each
//   velloran-crash sql DATA_DIR FIRST_BATCH     writes batch FIRST, FIRST+1, ... each in one
//                                               transaction and writes "committed B" after each
// Exit status: 2 when an argument is wrong or a write fails (the reason on stderr).

#include <cstdio>
#include <string>

#include <unistd.h>

#include "app/crash_harness.h"
#include "files/save_write.h"
#include "shell/sql/service.h"

namespace {

void tell(const std::string& line) {
    std::string text = line + "\n";
    // Unbuffered: the line is out the moment the step is done, kill or no kill.
    (void)!::write(1, text.data(), text.size());
}

int refuse(const std::string& why) {
    std::fprintf(stderr, "%s\n", why.c_str());
    return 2;
}

int save(const std::string& file, std::uint64_t first) {
    for (std::uint64_t g = first;; ++g) {
        auto saved = vl::files::write_file_atomically(file, vl::app::crash::file_generation(g));
        if (!saved) return refuse("save failed: " + saved.message());
        tell("saved " + std::to_string(g));
    }
}

int write_batches(const std::string& data_dir, std::int64_t first) {
    using namespace vl::app::crash;
    vl::shell::sql::SqlService service(data_dir);
    service.add_migrations(DATABASE, migrations());
    if (auto loaded = service.load(DATABASE); !loaded) return refuse("load failed: " + loaded.message());
    auto run = [&](const std::string& query, vl::Json values) {
        auto done = service.execute(DATABASE, query, values);
        if (!done) std::exit(refuse(query + ": " + done.message()));
    };
    for (std::int64_t batch = first;; ++batch) {
        run("BEGIN IMMEDIATE", vl::Json::array());
        for (int row = 0; row < ROWS_PER_BATCH; ++row)
            run("INSERT INTO rows (batch, body) VALUES (?, ?)", vl::Json::array({batch, row_body(batch, row)}));
        run("UPDATE tally SET batches = batches + 1", vl::Json::array());
        // Older batches shrink, so that pages are freed and reused as well as added.
        run("UPDATE rows SET body = substr(body, 1, 100) WHERE batch = ?", vl::Json::array({batch - 4}));
        run("COMMIT", vl::Json::array());
        tell("committed " + std::to_string(batch));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return refuse("usage: velloran-crash save FILE FIRST_GENERATION | sql DATA_DIR FIRST_BATCH");
    std::string mode = argv[1];
    char* end = nullptr;
    auto first = std::strtoll(argv[3], &end, 10);
    if (*end || first < 0) return refuse("the first generation or batch must be a whole number");
    if (mode == "save") return save(argv[2], static_cast<std::uint64_t>(first));
    if (mode == "sql") return write_batches(argv[2], first);
    return refuse("unknown mode " + mode);
}
