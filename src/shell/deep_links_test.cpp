/*
 * Checks link recognition and desktop entry quoting directly, and registration through the files
 * it leaves behind. The fixture points HOME and the XDG folders at a fresh temporary folder, so
 * register_scheme edits a mimeapps.list there instead of the user's own. The cases cover lists
 * that need an edit, lists that need none, and one that cannot be read.
 */
#include "shell/deep_links.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace vl::shell {

TEST(DeepLinks, TakesOnlyASingleLinkOfOurScheme) {
    const std::string_view schemes[] = {"velloran"};
    struct Case {
        std::vector<std::string> args;
        std::optional<std::string> link;
    };
    // The upper-case link comes back with only its scheme lowered. "velloran:" counts as a link
    // although nothing follows the colon, while the newline inside the last argument rules it out.
    const Case cases[] = {
        {{"/bin/velloran", "velloran://open/item/1"}, "velloran://open/item/1"},
        {{"/bin/velloran", "VELLORAN://auth/callback?code=x"}, "velloran://auth/callback?code=x"},
        {{"/bin/velloran"}, std::nullopt},
        {{"/bin/velloran", "velloran://a", "velloran://b"}, std::nullopt},
        {{"/bin/velloran", "https://example.com"}, std::nullopt},
        {{"/bin/velloran", "not a url"}, std::nullopt},
        {{"/bin/velloran", "--automation"}, std::nullopt},
        {{"/bin/velloran", "velloran:"}, "velloran:"},
        {{"/bin/velloran", "velloran://x\ny"}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(link_from_args(c.args, schemes), c.link) << (c.args.size() > 1 ? c.args[1] : "(none)");
    }
}

TEST(DeepLinks, DesktopEntryQuotesTheProgram) {
    auto text = desktop_entry_text("Velloran", "/opt/my \"apps\"/velloran", "velloran");
    // Without the C++ escapes, each inner quote is preceded by two backslashes: one from quoting
    // the argument, doubled by the entry format.
    EXPECT_NE(text.find("Exec=\"/opt/my \\\\\"apps\\\\\"/velloran\" %u\n"), std::string::npos) << text;
    EXPECT_NE(text.find("MimeType=x-scheme-handler/velloran;\n"), std::string::npos);
}

// register_scheme against a real mimeapps.list in a home of its own.
class SchemeRegistration : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "vl-scheme-XXXXXX").string();
        // mkdtemp fills in the X's in place, so it needs a writable buffer, and returns a pointer
        // into it, which m_home copies.
        m_home = mkdtemp(pattern.data());
        for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
            if (const char* value = std::getenv(name)) m_saved.emplace_back(name, value);
        }
        setenv("HOME", m_home.c_str(), 1);
        setenv("XDG_DATA_HOME", (m_home / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (m_home / "config").c_str(), 1);
        std::filesystem::create_directories(m_home / "config");
    }
    void TearDown() override {
        // Clearing all three first leaves a variable that had no value before the test unset
        // again; only the saved ones are put back.
        for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) unsetenv(name);
        for (const auto& [name, value] : m_saved) setenv(name.c_str(), value.c_str(), 1);
        std::filesystem::remove_all(m_home);
    }
    std::filesystem::path list() const { return m_home / "config" / "mimeapps.list"; }
    void write_list(const std::string& text) const { std::ofstream(list(), std::ios::binary) << text; }
    std::string read_list() const {
        std::ifstream in(list(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static Result<Unit> register_ours() {
        return register_scheme("com.example.vl", "Velloran", "/opt/velloran/velloran", "velloran");
    }

    std::filesystem::path m_home;
    std::vector<std::pair<std::string, std::string>> m_saved;
};

TEST_F(SchemeRegistration, MakesUsTheHandlerAndKeepsEveryOtherLine) {
    const std::string ours = "x-scheme-handler/velloran=com.example.vl.velloran-handler.desktop";
    struct Case {
        const char* label;
        std::string before;
        std::string after;
    };
    // Our line takes the ending of the line it replaces or of the header it follows, as the CRLF
    // case shows. In the last case the key under the other section stays, and the final line,
    // which had no newline, gains one.
    const Case cases[] = {
        {"no list yet", "", "[Default Applications]\n" + ours + "\n"},
        {"a list without the section", "[Added Associations]\ntext/plain=editor.desktop;\n",
         "[Added Associations]\ntext/plain=editor.desktop;\n[Default Applications]\n" + ours + "\n"},
        {"other defaults", "[Default Applications]\ntext/html=browser.desktop\n[Added Associations]\nimage/png=viewer.desktop;\n",
         "[Default Applications]\n" + ours + "\ntext/html=browser.desktop\n[Added Associations]\nimage/png=viewer.desktop;\n"},
        {"a header with CRLF and trailing blanks", "[Default Applications]  \r\ntext/html=browser.desktop\r\n",
         "[Default Applications]  \r\n" + ours + "\r\ntext/html=browser.desktop\r\n"},
        {"another handler of ours", "[Default Applications]\ntext/html=browser.desktop\nx-scheme-handler/velloran=old.desktop\n",
         "[Default Applications]\ntext/html=browser.desktop\n" + ours + "\n"},
        {"the key in another section only", "[Added Associations]\nx-scheme-handler/velloran=old.desktop;\n[Default Applications]\na/b=c.desktop",
         "[Added Associations]\nx-scheme-handler/velloran=old.desktop;\n[Default Applications]\n" + ours + "\na/b=c.desktop\n"},
    };
    for (const auto& c : cases) {
        // Removes the list the previous case left; an empty "before" then means no file at all,
        // not an empty one.
        std::filesystem::remove(list());
        if (!c.before.empty()) write_list(c.before);
        ASSERT_TRUE(register_ours()) << c.label;
        EXPECT_EQ(read_list(), c.after) << c.label;
    }
    EXPECT_TRUE(std::filesystem::exists(m_home / "data" / "applications" / "com.example.vl.velloran-handler.desktop"));
}

TEST_F(SchemeRegistration, LeavesAListThatAlreadySaysSoUntouched) {
    // The second text differs in spacing, line endings and a final semicolon, but names the same
    // handler.
    for (const std::string text : {"[Default Applications]\nx-scheme-handler/velloran=com.example.vl.velloran-handler.desktop\n",
                                   "[Default Applications]\r\nx-scheme-handler/velloran = com.example.vl.velloran-handler.desktop;\r\n"}) {
        write_list(text);
        struct stat before {};
        ASSERT_EQ(stat(list().c_str(), &before), 0);
        ASSERT_TRUE(register_ours());
        struct stat after {};
        ASSERT_EQ(stat(list().c_str(), &after), 0);
        // A rewrite renames a new file over the list, which changes the inode number, so this
        // notices even a rewrite with identical text.
        EXPECT_EQ(after.st_ino, before.st_ino) << "the list was written again: " << text;
        EXPECT_EQ(read_list(), text);
    }
}

TEST_F(SchemeRegistration, NeverReplacesAListItCannotRead) {
    const std::string text = "[Default Applications]\ntext/html=browser.desktop\n";
    write_list(text);
    chmod(list().c_str(), 0);
    // Root reads any file: the registration runs as another user, in a home it may write.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (geteuid() == 0) {
            // mkdtemp makes its folder accessible to the owner alone, so the folders are opened up
            // while the process still has the right to do so.
            chmod(m_home.c_str(), 0777);
            chmod((m_home / "config").c_str(), 0777);
            // The group goes first: once the user id is dropped, the process may no longer change
            // its group.
            if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
        }
        // The status carries the result to the parent: 0 when the registration failed as wanted, 1
        // when it succeeded, and 3 above when the user could not be changed. _exit skips the exit
        // handlers the child inherited from the test program.
        _exit(register_ours() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the registration did not fail on an unreadable list";
    chmod(list().c_str(), 0600);
    EXPECT_EQ(read_list(), text);
}

}  // namespace vl::shell
