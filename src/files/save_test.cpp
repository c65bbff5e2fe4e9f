/*
 * Tests saving from end to end: name cleaning, strict Base64, the limits, the dialog and the file
 * that results. The command tests go through a small harness that runs a command against a
 * scripted dialog and captures how the call was settled. Files are written into a new temporary
 * folder for each test, and counting its entries afterwards shows whether a temporary file was
 * left behind.
 */
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "base/capture_responder.h"
#include <sys/stat.h>

#include "files/dialogs.h"
#include "files/save_base64.h"
#include "files/save_commands.h"
#include "files/save_name.h"
#include "files/save_write.h"

namespace vl::files {
namespace {

std::filesystem::path fresh_dir() {
    // `mkdtemp` replaces the X characters in place and so needs a writable buffer, which is why
    // the path is first copied into a string.
    std::string pattern = (std::filesystem::temp_directory_path() / "vl-save-XXXXXX").string();
    return mkdtemp(pattern.data());
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

// Answers a fixed path (or cancels) and remembers what it was asked.
class FakeDialogs final : public Dialogs {
public:
    std::optional<std::filesystem::path> pick_open_file() override { return std::nullopt; }
    std::optional<std::filesystem::path> pick_save_path(std::string_view default_name,
                                                        const std::optional<FileFilter>& offered) override {
        // Counting the calls lets a test prove that a refusal came before the dialog.
        ++shown;
        suggested = default_name;
        filter = offered;
        return answer;
    }
    std::optional<std::filesystem::path> answer;
    std::string suggested;
    std::optional<FileFilter> filter;
    int shown = 0;
};

using Capture = CaptureResponder;

// Runs one command as a call would and returns what it answered. The registry and the dialog live
// as long as the harness, so several runs in a test share them and `shown` adds up.
struct Saver {
    // Registered under the interface type, which is what the commands ask for, while the member
    // pointer lets tests script the fake.
    Saver() : dialogs(std::make_shared<FakeDialogs>()) { states.manage<Dialogs>(dialogs); }
    std::shared_ptr<Capture> run(const char* command, Json args) {
        auto capture = std::make_shared<Capture>();
        Call call{command, std::move(args), "main", &states, capture};
        std::string_view name(command);
        // Any name other than `save_text_file` runs the bytes command.
        name == "save_text_file" ? save_text_file(call) : save_bytes_file(call);
        return capture;
    }
    StateRegistry states;
    std::shared_ptr<FakeDialogs> dialogs;
};

}  // namespace

TEST(SaveFiles, SanitizesSuggestedNames) {
    struct Case {
        std::string in, out;
    };
    // Two cases sit at the length limit: 100 letters lose the whole extension, while 99 leave room
    // for its full stop. The limit counts characters of the cleaned name, without sparing the
    // extension.
    const Case cases[] = {
        {"My API.velloran.json", "MyAPI.velloran.json"},
        {"..hidden.txt", "hidden.txt"},
        {"...", "file.txt"},
        {"   ", "file.txt"},
        {"\xC3\xA9t\xC3\xA9", "t"},
        {"\xE6\x97\xA5\xE6\x9C\xAC", "file.txt"},
        {"", "file.txt"},
        {"a/b\\c:d*e?.txt", "abcde.txt"},
        {"under_score-dash.2", "under_score-dash.2"},
        {". .x", "x"},
        {std::string(100, 'n') + ".json", std::string(100, 'n')},
        {std::string(99, 'n') + ".json", std::string(99, 'n') + "."},
    };
    for (const auto& c : cases) EXPECT_EQ(sanitize_file_name(c.in), c.out) << c.in;
}

TEST(SaveFiles, DecodesOnlyStrictBase64) {
    struct Case {
        std::string in;
        std::optional<std::string> out;
    };
    // The refused inputs fail at different checks. Those with a line break or blank inside are 9
    // and 5 characters long, so the length check stops them; "Z===" and "=Zm9" have a valid length
    // and fail on a misplaced '='.
    const Case cases[] = {
        {"", ""},
        {"Zg==", "f"},
        {"Zm8=", "fo"},
        {"Zm9v", "foo"},
        {"+/+/", "\xFB\xFF\xBF"},
        {"Zg", std::nullopt},        // padding required
        {"Zg=", std::nullopt},
        {"Zh==", std::nullopt},      // non-zero trailing bits
        {"Zm9=", std::nullopt},
        {"Zm9v\nZm9v", std::nullopt},  // a line break inside
        {"Zm 9v", std::nullopt},
        {"Z===", std::nullopt},
        {"=Zm9", std::nullopt},
        {"Zg==Zg==", std::nullopt},  // padding only at the end
        {"Zm-_", std::nullopt},      // the URL-safe alphabet is not ours
    };
    for (const auto& c : cases) {
        auto decoded = decode_base64_strict(c.in);
        if (c.out) {
            EXPECT_TRUE(decoded) << c.in << ": " << decoded.message();
            // Guards the dereference: a failed expectation doesn't end the test, so without this a
            // failure would go on to read a missing value.
            if (decoded) {
                EXPECT_EQ(*decoded, *c.out) << c.in;
            }
        } else {
            EXPECT_FALSE(decoded) << c.in;
            if (!decoded) {
                EXPECT_FALSE(decoded.message().empty());
            }
        }
    }
}

// Sends arguments that must be refused while the dialog count stays at zero. The longest Base64
// argument allowed, 83,886,087 characters, is not a multiple of 4, so it passes the size check and
// fails in the decoder.
TEST(SaveFiles, RefusesBeforeTheDialog) {
    Saver saver;
    // Written out, so that a changed limit fails here: 52,428,800 bytes is the largest text.
    EXPECT_EQ(saver.run("save_text_file", {{"defaultName", "x"}, {"contents", std::string(52'428'801, 'a')}})->rejection,
              "File is too large");
    // All 'A' is valid Base64 text, so the argument's size is what gets it refused.
    EXPECT_EQ(saver.run("save_bytes_file", {{"defaultName", "x"}, {"base64", std::string(MAX_BASE64_BYTES + 1, 'A')}})
                  ->rejection,
              "File is too large");
    // Exactly at the argument limit it is examined (and here found to be bad Base64).
    EXPECT_TRUE(saver.run("save_bytes_file", {{"defaultName", "x"}, {"base64", std::string(MAX_BASE64_BYTES, 'A')}})
                    ->rejection.starts_with("Invalid file data: "));
    // 62,914,561 decoded bytes: 20,971,521 groups, the last one holding one byte.
    std::string over = std::string(83'886'084, 'A') + "AA==";
    EXPECT_EQ(saver.run("save_bytes_file", {{"defaultName", "x"}, {"base64", over}})->rejection, "File is too large");
    // The outer blanks are trimmed, but the line break stays and makes the rest 9 characters long,
    // which is not a multiple of 4.
    auto inside = saver.run("save_bytes_file", {{"defaultName", "x"}, {"base64", " Zm9v\nZm9v "}});
    EXPECT_TRUE(inside->rejection.starts_with("Invalid file data: ")) << inside->rejection;
    // Checked after all the refusals above, as the count covers every run of this harness.
    EXPECT_EQ(saver.dialogs->shown, 0);
    // Exactly at the limit the text goes on to the dialog (cancelled here).
    saver.dialogs->answer = std::nullopt;
    auto at_limit = saver.run("save_text_file", {{"defaultName", "x"}, {"contents", std::string(52'428'800, 'a')}});
    // An empty rejection with the answer false is how a cancelled dialog looks, as opposed to a
    // refusal.
    EXPECT_EQ(at_limit->rejection, "");
    EXPECT_EQ(at_limit->answer, false);
    EXPECT_EQ(saver.dialogs->shown, 1);
}

TEST(SaveFiles, WritesExactlyWhatWasGivenOrNothingOnCancel) {
    auto dir = fresh_dir();
    Saver saver;
    saver.dialogs->answer = std::nullopt;
    auto cancelled = saver.run("save_text_file", {{"defaultName", "My API.json"}, {"contents", "x"}});
    EXPECT_EQ(cancelled->answer, false);
    // The blank was removed before the dialog was asked, so the user already sees the cleaned
    // name.
    EXPECT_EQ(saver.dialogs->suggested, "MyAPI.json");
    EXPECT_TRUE(std::filesystem::is_empty(dir));

    struct Case {
        const char* command;
        Json args;
        std::string written;
    };
    std::string at_limit(MAX_DECODED_BYTES, '\0');
    // Each group of four 'A' decodes to three zero bytes: 62,914,560 / 3 * 4 = 83,886,080 symbols
    // give exactly the largest allowed result, which must still be saved.
    std::string at_limit_base64 = std::string(MAX_DECODED_BYTES / 3 * 4, 'A');
    // Line endings and non-ASCII text must arrive unchanged, and empty text must give an empty
    // file. The Base64 case is wrapped in line breaks and an ideographic space, which the command
    // trims.
    const Case cases[] = {
        {"save_text_file", {{"defaultName", "a"}, {"contents", "line\r\nnext\n\xF0\x9F\x94\x91"}},
         "line\r\nnext\n\xF0\x9F\x94\x91"},
        {"save_text_file", {{"defaultName", "a"}, {"contents", ""}}, ""},
        {"save_bytes_file", {{"defaultName", "a"}, {"base64", "\r\n\xE3\x80\x80Zm9v\n"}}, "foo"},
        {"save_bytes_file", {{"defaultName", "a"}, {"base64", at_limit_base64}}, at_limit},
    };
    auto target = dir / "out.bin";
    saver.dialogs->answer = target;
    // All cases use the same target, so each later one also replaces the file of the one before, a
    // longer one by an empty one included.
    for (const auto& c : cases) {
        auto done = saver.run(c.command, c.args);
        EXPECT_EQ(done->answer, true) << done->rejection;
        // Compared as a plain boolean, so a mismatch doesn't print contents of up to 62,914,560
        // bytes.
        EXPECT_TRUE(read_file(target) == c.written) << c.command;
        // Text is offered as such in the dialog; bytes of any kind get no file type.
        auto& filter = saver.dialogs->filter;
        if (std::string_view(c.command) == "save_text_file") {
            ASSERT_TRUE(filter.has_value());
            EXPECT_EQ(filter->name, "Text");
            EXPECT_EQ(filter->extension, "txt");
        } else {
            EXPECT_FALSE(filter.has_value());
        }
    }
    // Only the file itself is left: the temporary file was renamed into place.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
}

TEST(SaveFiles, ReplacesThroughATemporaryFileAndReportsFailures) {
    auto dir = fresh_dir();
    auto target = dir / "keep.txt";
    {
        std::ofstream(target) << "old";
    }
    ::chmod(target.c_str(), 0600);
    // `struct` is needed here because `stat` is also the name of a function.
    struct stat before {};
    ::stat(target.c_str(), &before);
    ASSERT_TRUE(write_file_atomically(target, "new"));
    struct stat after {};
    ::stat(target.c_str(), &after);
    EXPECT_EQ(read_file(target), "new");
    // Writing into the existing file would keep its inode number; a changed one shows that another
    // file took its place.
    EXPECT_NE(before.st_ino, after.st_ino) << "a new file was renamed into place";
    EXPECT_EQ(after.st_mode & 0777, 0600u) << "the replaced file's permissions stay";

    // Through a link, the file it names is replaced and the link stays.
    auto link = dir / "link.txt";
    std::filesystem::create_symlink(target, link);
    ASSERT_TRUE(write_file_atomically(link, "via link"));
    // Renaming over the link's own path would have turned it into a regular file and left the
    // target with its old text.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(read_file(target), "via link");

    Saver saver;
    // The missing parent folder makes the write itself fail, so this checks that the system's
    // reason reaches the rejection.
    saver.dialogs->answer = dir / "no-such-folder" / "x.txt";
    auto failed = saver.run("save_text_file", {{"defaultName", "x"}, {"contents", "x"}});
    EXPECT_EQ(failed->rejection, "Couldn't save the file: No such file or directory");
    // An existing folder as the target must be reported as such and stay in place.
    saver.dialogs->answer = dir;
    EXPECT_EQ(saver.run("save_text_file", {{"defaultName", "x"}, {"contents", "x"}})->rejection,
              "Couldn't save the file: Is a directory");
    // The two entries are keep.txt and link.txt; a leftover from either failed save into this
    // folder would raise the count.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 2)
        << "no temporary file left behind";
}

// A text marked secret is readable by its owner alone, whatever the mask or a replaced file said;
// any other keeps to the mask, or to the permissions of the file it replaces.
TEST(SaveFiles, SecretTextsAreWrittenForTheirOwnerAlone) {
    auto dir = fresh_dir();
    // With this mask a file created with 0666 gets 0644, so the expected modes don't depend on the
    // environment. The mask belongs to the whole process and is therefore put back after the loop.
    auto old_mask = ::umask(022);
    struct Case {
        const char* label;
        Json secret;                // null: not given
        std::optional<int> before;  // the mode of a file already there
        unsigned mode;
    };
    // The secret cases expect 0600 even over a file with wider permissions. The others get 0644
    // from the mask when new, or keep the mode of the file they replace.
    const Case cases[] = {
        {"a new secret", true, std::nullopt, 0600},
        {"a secret over a file others could read", true, 0644, 0600},
        {"a secret over a shared one", true, 0666, 0600},
        {"a new text", nullptr, std::nullopt, 0644},
        {"a text said not to be secret", false, std::nullopt, 0644},
        {"a text over a file of the owner's", nullptr, 0600, 0600},
    };
    Saver saver;
    int n = 0;
    for (const auto& c : cases) {
        auto target = dir / ("f" + std::to_string(n++) + ".txt");
        // The mode is set by a separate `chmod`, which ignores the mask; creating the file with
        // 0666 would leave it at 0644.
        if (c.before) {
            std::ofstream(target) << "old";
            ::chmod(target.c_str(), static_cast<mode_t>(*c.before));
        }
        saver.dialogs->answer = target;
        Json args = {{"defaultName", "Recovery.txt"}, {"contents", "words"}};
        // A null in the table leaves the argument out altogether, because a null that was sent
        // would be refused as not a boolean.
        if (!c.secret.is_null()) args["secret"] = c.secret;
        auto done = saver.run("save_text_file", args);
        EXPECT_EQ(done->answer, true) << c.label << ": " << done->rejection;
        struct stat written {};
        ASSERT_EQ(::stat(target.c_str(), &written), 0) << c.label;
        // The mask 0777 removes the file-type bits, leaving only the permissions to compare.
        EXPECT_EQ(written.st_mode & 0777, c.mode) << c.label;
        EXPECT_EQ(read_file(target), "words") << c.label;
    }
    ::umask(old_mask);
    // The string "yes" must be refused, not read as true or ignored, and the message names both
    // the argument and the command.
    auto wrong = saver.run("save_text_file", {{"defaultName", "x"}, {"contents", "x"}, {"secret", "yes"}});
    EXPECT_EQ(wrong->rejection, "invalid args `secret` for command `save_text_file`: invalid type: expected a boolean");
    // Each case above opened the dialog once, so an equal count means the refused call opened
    // none.
    EXPECT_EQ(saver.dialogs->shown, static_cast<int>(std::size(cases))) << "no dialog for a wrong argument";
}

TEST(SaveFiles, SavesUnderEveryNameTheFolderTakes) {
    auto dir = fresh_dir();
    Saver saver;
    struct Case {
        std::size_t length;
        std::string rejection;  // empty: saved
    };
    // 255 is the usual longest file name on Linux. A temporary name made by adding to a name of
    // that length would be too long, so this case shows that the writer copes with it; 256 must
    // fail with the system's own message.
    const Case cases[] = {
        {1, ""},
        {238, ""},
        {239, ""},
        {255, ""},
        {256, "Couldn't save the file: File name too long"},
    };
    for (const auto& c : cases) {
        auto target = dir / std::string(c.length, 'n');
        saver.dialogs->answer = target;
        auto done = saver.run("save_text_file", {{"defaultName", "x"}, {"contents", "saved"}});
        if (c.rejection.empty()) {
            EXPECT_EQ(done->answer, true) << c.length << ": " << done->rejection;
            EXPECT_EQ(read_file(target), "saved") << c.length;
            // Removing each saved file lets the last check expect an empty folder, where any entry
            // would be a leftover.
            std::filesystem::remove(target);
        } else {
            EXPECT_EQ(done->rejection, c.rejection) << c.length;
        }
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir)) << "no temporary file left behind";
}

}  // namespace vl::files
