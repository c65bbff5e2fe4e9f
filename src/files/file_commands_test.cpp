/*
 * Drives the pick and existence checks with a scripted dialog and real files in a scratch folder.
 * The tests fill or read the approved list directly, so they can set up states that would take
 * thousands of picks. One test swaps the file-system check for a recorder to see which paths reach
 * it.
 */
#include "files/file_commands.h"

#include <fstream>

#include <gtest/gtest.h>
#include <unistd.h>

namespace vl::files {
namespace {

// Returns whatever `next` holds at the time of the call; a test sets it before each pick, and an
// empty one plays a cancelled dialog.
class FakeDialogs final : public Dialogs {
public:
    std::optional<std::filesystem::path> next;
    std::optional<std::filesystem::path> pick_open_file() override { return next; }
    std::optional<std::filesystem::path> pick_save_path(std::string_view, const std::optional<FileFilter>&) override {
        return std::nullopt;
    }
};

std::filesystem::path scratch() {
    // The process id keeps test processes running at the same time out of each other's folder.
    // Within one process the tests share it.
    auto dir = std::filesystem::temp_directory_path() / ("vl-files-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    return dir;
}

std::string make_file(const std::string& name, std::string_view content = "data") {
    auto path = scratch() / name;
    std::ofstream(path) << content;
    return path.string();
}

TEST(PickFile, ApprovesOnceNewestLastAndWritesTheList) {
    ApprovedFiles approved;
    approved.file = scratch() / "state" / "approved-upload-files.json";
    FakeDialogs dialogs;
    // The second name contains a real backslash, an ordinary character in a POSIX file name, to
    // test escaping in the JSON.
    auto a = make_file("a.txt"), b = make_file("b\\x.txt", "12345");
    // Picking `a` again must move it behind `b`, so the list ends as b, a and not a, b, a.
    for (const auto& path : {a, b, a}) {
        dialogs.next = path;
        ASSERT_TRUE(pick_file(dialogs, approved));
    }
    EXPECT_EQ(approved.paths, (std::vector<std::string>{b, a}));
    // Reading the file back must give the same order as memory.
    EXPECT_EQ(load_approved_list(*approved.file), approved.paths);
    std::ifstream in(*approved.file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The raw text is compared too: no blanks between the items, and the single backslash of the
    // name doubled by JSON escaping.
    EXPECT_EQ(text, "[\"" + scratch().string() + "/b\\\\x.txt\",\"" + a + "\"]");

    dialogs.next = b;
    auto picked = *pick_file(dialogs, approved);
    // The backslash doesn't split the name, and the size is the 5 bytes of "12345".
    EXPECT_EQ(dump_json(picked), "{\"path\":\"" + scratch().string() + "/b\\\\x.txt\",\"name\":\"b\\\\x.txt\",\"size\":5}");

    dialogs.next.reset();
    EXPECT_TRUE(pick_file(dialogs, approved)->is_null());
    // This path was not created, so reading its size fails; the list must still hold just the two
    // earlier paths afterwards.
    dialogs.next = scratch() / "vanished";
    auto missing = pick_file(dialogs, approved);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.message(), "Couldn't read the file: No such file or directory");
    EXPECT_EQ(approved.paths.size(), 2u);
}

TEST(PickFile, KeepsTheNewest5000) {
    ApprovedFiles approved;  // no file: memory only
    // Filled directly with 5003 entries. The pick makes 5004, so the oldest four, /old/0 to
    // /old/3, must go and /old/4 becomes the first.
    for (int i = 0; i < 5003; ++i) approved.paths.push_back("/old/" + std::to_string(i));
    FakeDialogs dialogs;
    dialogs.next = make_file("new.txt");
    ASSERT_TRUE(pick_file(dialogs, approved));
    ASSERT_EQ(approved.paths.size(), MAX_APPROVED);
    EXPECT_EQ(approved.paths.front(), "/old/4");
    EXPECT_EQ(approved.paths.back(), *dialogs.next);
}

TEST(FilesExist, OnlyApprovedRegularFilesAndOnlyTheFirst200) {
    auto file = make_file("exists.txt");
    auto link = scratch() / "dangling";
    // The folder may remain from an earlier run with the same process id, and creating a symlink
    // over an existing name would throw.
    std::filesystem::remove(link);
    std::filesystem::create_symlink(scratch() / "nowhere", link);
    auto folder = scratch() / "folder";
    std::filesystem::create_directories(folder);
    auto never = make_file("never-picked.txt");
    ApprovedFiles approved;
    // All four are approved, so only the file-system check can tell the regular file from a
    // dangling link, a folder and a missing path.
    approved.paths = {file, link.string(), folder.string(), scratch().string() + "/gone"};
    std::string upper = file;
    // Gives "exists.txT": a different text from the approved path, hence not in the list even
    // where the file system ignores case.
    upper.back() = 'T';
    EXPECT_EQ(files_exist(approved, {file, link.string(), folder.string(), scratch().string() + "/gone", never, upper}),
              (std::vector<bool>{true, false, false, false, false, false}));
    EXPECT_TRUE(files_exist(approved, {}).empty());
    // The same approved, existing file 201 times: the first 200 flags are true, and the last is
    // false only because of its position.
    std::vector<std::string> many(201, file);
    auto flags = files_exist(approved, many);
    EXPECT_EQ(std::count(flags.begin(), flags.end(), true), 200);
    EXPECT_FALSE(flags.back());
}

// The file system is asked only about approved paths among the first 200: nothing else the page
// names is probed, not even whether it exists.
TEST(FilesExist, ConsultsTheApprovedListBeforeTheFileSystem) {
    ApprovedFiles approved;
    approved.paths = {"/approved/a", "/approved/b"};
    std::vector<std::string> asked;
    // Answers true for everything, so a false flag in the result must come from the list and not
    // from this check.
    auto record = [&](const std::string& path) {
        asked.push_back(path);
        return true;
    };
    // A path in other letter case, or an approved one with "/.." added, is another text and must
    // not be asked about.
    std::vector<std::string> paths = {"/approved/a", "/etc/passwd", "/APPROVED/b", "/approved/a/..", "/approved/b"};
    EXPECT_EQ(files_exist(approved, paths, record), (std::vector<bool>{true, false, false, false, true}));
    EXPECT_EQ(asked, (std::vector<std::string>{"/approved/a", "/approved/b"}));
    asked.clear();
    std::vector<std::string> many(200, "/elsewhere");
    // The approved path comes at index 200, just past the last examined one, so it gets false and
    // isn't asked about either.
    many.push_back("/approved/a");
    EXPECT_EQ(files_exist(approved, many, record).back(), false);
    EXPECT_TRUE(asked.empty());
}

}  // namespace
}  // namespace vl::files
