// The program killed with SIGKILL at a random moment in the middle of a file save and of a
// burst of local-database writes, a hundred times each, through its own code in velloran-crash.
// Afterwards the file holds exactly the last finished save or the one under way, and the
// database passes its integrity check with every committed batch there whole.

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "app/crash_harness.h"
#include "shell/sql/connection.h"

extern char** environ;

namespace vl::app {
namespace {

constexpr int KILLS = 100;

std::filesystem::path fresh_dir(const char* name) {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(name) + "-XXXXXX")).string();
    return mkdtemp(pattern.data());
}

// One run of the harness: started, left to work for a random moment once its first step is
// done, then killed. Answers the number on the last line it wrote, or -1 when it wrote none.
class KilledRun {
public:
    KilledRun(std::mt19937& random, const std::string& mode, const std::filesystem::path& target, std::int64_t first) {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::string first_text = std::to_string(first);
        char* argv[] = {const_cast<char*>(VELLORAN_CRASH_HARNESS), const_cast<char*>(mode.c_str()),
                        const_cast<char*>(target.c_str()), first_text.data(), nullptr};
        pid_t pid = -1;
        int spawned = posix_spawn(&pid, VELLORAN_CRASH_HARNESS, &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (spawned != 0) {
            ::close(out[0]);
            throw std::runtime_error("velloran-crash did not start");
        }
        // The first line: the harness is past its start and in its loop (or has ended with an
        // error, which closes the pipe).
        std::string seen;
        char buffer[4096];
        while (seen.find('\n') == std::string::npos) {
            ssize_t n = ::read(out[0], buffer, sizeof buffer);
            if (n <= 0) break;
            seen.append(buffer, static_cast<std::size_t>(n));
        }
        // A random moment within the next few steps, not a wait for anything.
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 20'000)(random)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) seen.append(buffer, static_cast<std::size_t>(n));
        ::close(out[0]);
        auto end = seen.rfind('\n');
        auto start = end == std::string::npos ? std::string::npos : seen.rfind(' ', end);
        if (start != std::string::npos) last = std::stoll(seen.substr(start + 1, end - start - 1));
    }

    bool killed = false;    // false when the harness ended by itself, with an error
    std::int64_t last = -1;
};

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::mt19937 seeded_random() {
    unsigned seed = std::random_device{}();
    // Shown with any failure, to replay the same moments.
    if (const char* fixed = std::getenv("VELLORAN_CRASH_SEED")) seed = static_cast<unsigned>(std::stoul(fixed));
    testing::Test::RecordProperty("seed", std::to_string(seed));
    std::printf("crash test seed %u (VELLORAN_CRASH_SEED replays it)\n", seed);
    return std::mt19937(seed);
}

TEST(CrashTest, AKilledSaveLeavesTheOldOrTheNewFile) {
    auto random = seeded_random();
    auto dir = fresh_dir("vl-crash-save");
    auto file = dir / "saved.json";
    std::ofstream(file, std::ios::binary) << crash::file_generation(0);
    std::int64_t on_disk = 0;
    for (int kill = 0; kill < KILLS; ++kill) {
        KilledRun run(random, "save", file, on_disk + 1);
        ASSERT_TRUE(run.killed) << "the harness ended by itself on run " << kill;
        ASSERT_GT(run.last, on_disk) << "no save finished on run " << kill;
        auto contents = read_file(file);
        // The last finished save, or the one that was under way: never a mix, a part or nothing.
        if (contents == crash::file_generation(static_cast<std::uint64_t>(run.last))) {
            on_disk = run.last;
        } else if (contents == crash::file_generation(static_cast<std::uint64_t>(run.last + 1))) {
            on_disk = run.last + 1;
        } else {
            FAIL() << "run " << kill << ": the file holds " << contents.size() << " bytes, neither generation "
                   << run.last << " nor " << run.last + 1 << " (starting \"" << contents.substr(0, 20) << "\")";
        }
    }
    std::filesystem::remove_all(dir);
}

// One row of the check: a query's answer as JSON text.
Json rows_of(shell::sql::Connection& db, const std::string& query) {
    auto answer = db.select(query, Json::array());
    if (!answer) throw std::runtime_error(query + ": " + answer.message());
    return Json::parse(*answer);
}

TEST(CrashTest, AKilledBurstOfDatabaseWritesLosesNoCommittedBatch) {
    auto random = seeded_random();
    auto dir = fresh_dir("vl-crash-sql");
    std::int64_t committed = -1;  // the last batch on disk
    for (int kill = 0; kill < KILLS; ++kill) {
        KilledRun run(random, "sql", dir, committed + 1);
        ASSERT_TRUE(run.killed) << "the harness ended by itself on run " << kill;
        ASSERT_GE(run.last, committed) << "run " << kill;

        // Opened again through the program's own code, which rolls back what was cut off.
        auto opened = shell::sql::Connection::open(dir / "crash.db", crash::migrations());
        ASSERT_TRUE(opened) << opened.message();
        auto& db = **opened;
        EXPECT_EQ(rows_of(db, "PRAGMA integrity_check"), Json::parse(R"([{"integrity_check":"ok"}])")) << "run " << kill;

        auto batches = rows_of(db, "SELECT batch, count(*) AS n FROM rows GROUP BY batch ORDER BY batch");
        // Every batch reported committed is there; the one under way is there whole or not at all.
        std::int64_t newest = batches.empty() ? -1 : batches.back()["batch"].get<std::int64_t>();
        ASSERT_TRUE(newest == run.last || newest == run.last + 1)
            << "run " << kill << ": the newest batch is " << newest << ", the last committed " << run.last;
        ASSERT_EQ(static_cast<std::int64_t>(batches.size()), newest + 1) << "run " << kill << ": a batch is missing";
        for (std::size_t b = 0; b < batches.size(); ++b) {
            EXPECT_EQ(batches[b]["batch"].get<std::int64_t>(), static_cast<std::int64_t>(b)) << "run " << kill;
            EXPECT_EQ(batches[b]["n"].get<int>(), crash::ROWS_PER_BATCH) << "run " << kill << ", batch " << b;
        }
        EXPECT_EQ(rows_of(db, "SELECT batches FROM tally")[0]["batches"].get<std::int64_t>(), newest + 1) << "run " << kill;

        // The newest batches hold their bodies whole; the shrunken ones their first 100 bytes.
        auto recent = rows_of(db, "SELECT batch, body FROM rows WHERE batch >= " + std::to_string(newest - 5) + " ORDER BY id");
        std::map<std::int64_t, int> row_in_batch;
        for (const auto& row : recent) {
            auto batch = row["batch"].get<std::int64_t>();
            auto expected = crash::row_body(batch, row_in_batch[batch]++);
            if (batch <= newest - 4) expected.resize(100);
            EXPECT_EQ(row["body"].get<std::string>(), expected) << "run " << kill << ", batch " << batch;
        }
        committed = newest;
        if (HasFailure()) break;
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vl::app
