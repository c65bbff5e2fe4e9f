// The updater against a loopback update server (tests/updates/server.js), with packages made by
// tar and signed by minisign here. The installed program is the updater harness itself, copied
// into a folder as "velloran"; the packages hold a "velloran" script that records the version it
// is and its process id, so a restart into the new version shows as that script's line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/json.h"
#include "updater/archive.h"
#include "updater/download.h"
#include "updater/minisign.h"
#include "updater/updater.h"
#include "updater/version.h"

// POSIX leaves this variable for the program to declare; spawn_reading hands it on so that child
// processes inherit this environment, PATH included.
extern char** environ;

namespace vl::updater {
namespace {

namespace fs = std::filesystem;

// Reads the file in one go. A file that cannot be opened gives an empty string, so a missing file
// shows up in the callers as a failed comparison and not as an exception.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Missing parent folders are created and an existing file is replaced. The stream is a temporary
// that closes at the end of its statement, so the text is on disk before the permissions are set.
// The default leaves the file not executable; scripts pass owner_all.
void write_file(const fs::path& path, std::string_view text, fs::perms perms = fs::perms::owner_read | fs::perms::owner_write) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    fs::permissions(path, perms);
}

// The assertion returns from this helper alone: a failing command marks the test as failed, but
// the caller carries on. Callers paste paths in unquoted, so the temporary folder's path must hold
// no spaces or shell characters.
void sh(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

// Packs three bytes into 24 bits and writes them as four letters of 6 bits. Bytes missing at the
// end count as zero and their letters become "=": for "M", n is 0x4D0000, the first two indexes
// are 19 and 16, and the result is "TQ==".
std::string base64_of(const std::string& text) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < text.size(); i += 3) {
        unsigned n = static_cast<unsigned char>(text[i]) << 16;
        // Where char is signed, a byte of 0x80 or more would be sign-extended without the cast,
        // and its leading ones would overwrite the bits of the byte before it.
        if (i + 1 < text.size()) n |= static_cast<unsigned char>(text[i + 1]) << 8;
        if (i + 2 < text.size()) n |= static_cast<unsigned char>(text[i + 2]);
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        out += i + 1 < text.size() ? alphabet[(n >> 6) & 63] : '=';
        out += i + 2 < text.size() ? alphabet[n & 63] : '=';
    }
    return out;
}

// Starts `args` (found on the PATH) with its standard output on a pipe: answers the process and
// the pipe's reading end.
std::pair<pid_t, int> spawn_reading(std::vector<std::string> args) {
    // These pointers lead into the strings of `args`, which is taken by value and so outlives the
    // spawn call. The list has to end in a null pointer.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) return {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in the child in this order: the pipe's writing end becomes standard output,
    // then the reading end, which belongs to the parent, is closed.
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t pid = -1;
    // A name without a slash, such as "node", is searched for on the PATH; run passes a full path,
    // which is used as it is. A failed start is reported as process -1, with a pipe that is at its
    // end.
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to give up its writing end. While it stayed open, reading would never reach
    // the end of the file after the child exits, and run would hang.
    close(out[1]);
    return {pid, out[0]};
}

// The running update server: its process id and the two loopback ports it announces at start, one
// for plain http and one for https.
struct Server {
    pid_t pid = 0;
    int http = 0, https = 0;
};

// Root of what the suite writes: keys, packages, the served folder and the installed copies. It is
// set before the first test and removed after the last.
fs::path g_dir;
// Stays null when the server did not start, which the teardown checks before it signals a process.
Server* g_server = nullptr;

// Shares one server and two key pairs among its tests, which therefore pick distinct names for
// their files. A test usually goes through make_package, write_manifest and install, then run, and
// finally inspects the output and the folders.
class Updater : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The process id in the name keeps runs at the same time apart; the removal after it
        // clears what an earlier process with the same id may have left.
        g_dir = fs::temp_directory_path() / ("vl-updater-" + std::to_string(getpid()));
        fs::remove_all(g_dir);
        fs::create_directories(g_dir / "served");
        // -W creates the secret key without a password, so signing needs no prompt. "good" is the
        // key that run trusts by default, "other" stands for a different signer.
        for (const char* name : {"good", "other"})
            sh("minisign -G -W -p " + (g_dir / name).string() + ".pub -s " + (g_dir / name).string() + ".key >/dev/null");

        std::string script = VELLORAN_UPDATE_TEST_SERVER, served = (g_dir / "served").string();
        auto [pid, out] = spawn_reading({"node", script, served});
        ASSERT_GT(pid, 0);
        std::string line;
        // Reads single bytes up to the line's end because the server keeps running with its output
        // open; reading to the end of the file would block.
        for (char c; read(out, &c, 1) == 1 && c != '\n';) line += c;
        close(out);
        // The last argument makes the parser answer a discarded value instead of throwing, so a
        // server that printed something else fails the assertion below with its line shown.
        auto ports = Json::parse(line, nullptr, false);
        ASSERT_TRUE(ports.is_object()) << "update server did not start: " << line;
        g_server = new Server{pid, ports["http"].get<int>(), ports["https"].get<int>()};
    }
    static void TearDownTestSuite() {
        // Waiting after the signal makes sure the server has ended, and is reaped, before its
        // folder is deleted.
        if (g_server) kill(g_server->pid, SIGTERM), waitpid(g_server->pid, nullptr, 0);
        delete g_server;
        g_server = nullptr;
        fs::remove_all(g_dir);
    }

    // The path may begin with a route of the server, such as "chunked/" or "redirect/", that
    // changes how the file is delivered.
    static std::string url(const std::string& path, bool secure = false) {
        return std::string(secure ? "https" : "http") + "://127.0.0.1:" +
               std::to_string(secure ? g_server->https : g_server->http) + "/" + path;
    }
    // The whole public key file in Base64, comment line included, which is one of the forms
    // KeyAndSignatureFormsAreRead checks.
    static std::string key_setting(const char* name) { return base64_of(read_file(g_dir / (std::string(name) + ".pub"))); }

    // A folder with the new program, packed and signed (with `key`, in the legacy form if asked).
    static fs::path make_package(const std::string& name, const std::string& version, const std::string& extra_tar = "",
                                 const char* key = "good", bool legacy = false) {
        auto folder = g_dir / ("pkg-" + name);
        fs::remove_all(folder);
        // The shell replaces $$ with its own process id, and $1 is the record's path. Version
        // 0.12.0 running as process 4242 writes "0.12.0 4242".
        write_file(folder / "velloran", "#!/bin/sh\necho \"" + version + " $$\" > \"$1\"\n", fs::perms::owner_all);
        write_file(folder / "share" / "notes.txt", "version " + version + "\n");
        write_file(folder / ".velloran-install", "");
        // A relative link that stays inside the package; the install test expects it to arrive as
        // a link and not as a copy.
        fs::create_symlink("share/notes.txt", folder / "notes");
        auto package = g_dir / "served" / (name + ".tar.gz");
        // -P keeps tar from stripping a leading "/" or "..", which the packages with escaping
        // names depend on. `extra_tar` comes last because -C changes the folder for the names that
        // follow it.
        sh("tar -czf " + package.string() + " -P -C " + folder.string() + " velloran .velloran-install share notes " + extra_tar +
           " 2>/dev/null");
        // -l selects the older signature form, made over the file itself; otherwise minisign signs
        // a hash of the file.
        sh("minisign -S -q " + std::string(legacy ? "-l " : "") + "-s " + (g_dir / key).string() + ".key -m " +
           package.string() + " -x " + package.string() + ".minisig");
        return package;
    }

    static void write_manifest(const std::string& name, const std::string& version, const std::string& package_url,
                               const fs::path& signature_file) {
        // Nested lists of pairs become JSON objects, so "platforms" holds a single key, the
        // platform this test runs on. The manifest carries the signature's text, and the file it
        // comes from is a separate argument so that a test can pair a package with a foreign
        // signature.
        Json manifest{{"version", version},
                      {"notes", "Faster and steadier."},
                      {"pub_date", "2026-12-01T00:00:00Z"},
                      {"platforms", {{current_platform(), {{"url", package_url}, {"signature", read_file(signature_file)}}}}}};
        write_file(g_dir / "served" / name, manifest.dump());
    }

    // The installed program: the harness, and a file of its own.
    fs::path install(const std::string& name) {
        // Each installation gets a parent folder of its own, which lets expect_untouched list
        // whatever an update left beside the program.
        auto folder = g_dir / ("app-" + name) / "velloran";
        // Removing the parent, and not just the folder, also clears a previous version left there
        // by an earlier run under the same name.
        fs::remove_all(folder.parent_path());
        fs::create_directories(folder);
        fs::copy_file(VELLORAN_UPDATE_HARNESS, folder / "velloran");
        // No package holds this file, so its presence tells the old folder from the new one.
        write_file(folder / "data.txt", "installed 0.11.4\n");
        write_file(folder / ".velloran-install", "");
        return folder;
    }

    // What one run of the harness left behind. `status` is the raw value from waitpid and must be
    // read with WIFEXITED and WEXITSTATUS.
    struct Run {
        pid_t pid;
        int status;
        std::string out;
    };
    // Runs the installed harness as version 0.11.4 and gathers its standard output until it ends.
    // What follows "--" is meant for the restarted program, whose script takes the record's path
    // as its first argument.
    static Run run(const fs::path& folder, const std::string& manifest, const fs::path& record,
                   const std::string& key = key_setting("good")) {
        std::vector<std::string> args{(folder / "velloran").string(), "--manifest", manifest, "--key", key,
                                      "--version", "0.11.4", "--install", folder.string(), "--", record.string()};
        Run result{};
        auto [pid, out] = spawn_reading(args);
        result.pid = pid;
        EXPECT_GT(pid, 0);
        char buffer[512];
        // The output is drained before the wait: a child blocked on a full pipe would never exit.
        // The pipe stays open across the restart, so this also lasts until the new program ends.
        for (ssize_t n; (n = read(out, buffer, sizeof buffer)) > 0;) result.out.append(buffer, static_cast<std::size_t>(n));
        close(out);
        waitpid(result.pid, &result.status, 0);
        return result;
    }

    // The installed folder is exactly as it was, with nothing left beside it.
    static void expect_untouched(const fs::path& folder) {
        EXPECT_EQ(read_file(folder / "data.txt"), "installed 0.11.4\n");
        // Sizes stand in for contents here: the packages' short script could not have the size of
        // the harness.
        EXPECT_EQ(fs::file_size(folder / "velloran"), fs::file_size(VELLORAN_UPDATE_HARNESS));
        EXPECT_FALSE(fs::exists(folder / "share"));
        std::vector<std::string> beside;
        for (const auto& entry : fs::directory_iterator(folder.parent_path())) beside.push_back(entry.path().filename());
        // The iterator lists names with a leading dot too, so a leftover ".velloran.previous" or
        // unpacking folder would fail this.
        EXPECT_EQ(beside, std::vector<std::string>{"velloran"});
    }
};

// Several rows are pairs that plain text order would get wrong, such as 0.11.10 over 0.11.9 and
// rc.10 over rc.9. Others pin that a release outranks its own pre-release and that build metadata
// makes nothing newer.
TEST(Version, ComparesByPrecedence) {
    struct Case {
        const char* offered;
        const char* current;
        bool newer;
    } cases[] = {
        {"0.11.5", "0.11.4", true},   {"0.12.0", "0.11.4", true},      {"1.0.0", "0.99.99", true},
        {"0.11.4", "0.11.4", false},  {"0.11.3", "0.11.4", false},     {"v0.11.10", "0.11.9", true},
        {"1.0.0", "1.0.0-rc.1", true}, {"1.0.0-rc.1", "1.0.0", false}, {"1.0.0-rc.10", "1.0.0-rc.9", true},
        {"1.0.0-rc.1", "1.0.0-beta", true}, {"1.0.0+build.9", "1.0.0", false}, {"1.0.0-alpha.1", "1.0.0-alpha", true},
    };
    for (const auto& c : cases) {
        auto offered = parse_version(c.offered), current = parse_version(c.current);
        ASSERT_TRUE(offered && current) << c.offered << " " << c.current;
        EXPECT_EQ(is_newer(*offered, *current), c.newer) << c.offered << " over " << c.current;
    }
    // Covers too few or too many numbers, leading zeros in a number and in a pre-release
    // identifier, and an empty part after "-" or "+".
    for (const char* bad : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1.2.3-", "1.2.3-01", "1.2.3+"})
        EXPECT_FALSE(parse_version(bad)) << bad;
}

TEST(Version, ManifestOffersOnlyANewerVersionForThisPlatform) {
    // The smallest manifest that is accepted: it has no notes and no date, so those fields must
    // stay optional.
    auto manifest = [](const char* version, const char* platform) {
        return Json{{"version", version}, {"platforms", {{platform, {{"url", "https://example.test/p"}, {"signature", "sig"}}}}}}
            .dump();
    };
    auto offer = read_manifest(manifest("0.12.0", "linux-x86_64"), "0.11.4", "linux-x86_64");
    // The answer has two layers: the outer one is empty on an error, the inner one when there is
    // nothing to offer.
    ASSERT_TRUE(offer && *offer);
    EXPECT_EQ((*offer)->url, "https://example.test/p");
    // Nothing newer counts as success without an offer. 0.11.4-rc.1 belongs here because a
    // pre-release comes before its release.
    for (const char* same_or_older : {"0.11.4", "0.11.3", "0.11.4-rc.1"}) {
        auto none = read_manifest(manifest(same_or_older, "linux-x86_64"), "0.11.4", "linux-x86_64");
        ASSERT_TRUE(none) << none.message();
        EXPECT_FALSE(*none) << same_or_older;
    }
    // A newer version that lacks a package for this platform is an error, unlike an older one, so
    // the user learns why no update comes.
    auto other = read_manifest(manifest("0.12.0", "linux-aarch64"), "0.11.4", "linux-x86_64");
    ASSERT_FALSE(other);
    EXPECT_EQ(other.message(), "Version 0.12.0 has no package for linux-x86_64");
    EXPECT_FALSE(read_manifest("not json", "0.11.4", "linux-x86_64"));
    EXPECT_FALSE(read_manifest(R"({"version": "soon"})", "0.11.4", "linux-x86_64"));
}

TEST(Download, AddressesOnlyHttpsOrThisMachine) {
    // The host is compared as the URL parser reads it, so other spellings of this machine pass and
    // a domain that merely starts like an address does not.
    for (const char* fine : {"https://updates.example.com/latest.json", "http://127.0.0.1:9/x", "http://localhost:4000/x",
                             "http://[::1]:9/x", "http://LOCALHOST:4000/x", "http://127.1:9/x", "http://0x7f000001:9/x",
                             "http://127.255.255.254/x", "http://[0:0:0:0:0:0:0:1]/x"})
        EXPECT_FALSE(refused_address(fine)) << fine;
    for (const char* refused : {"http://updates.example.com/latest.json", "ftp://127.0.0.1/x", "file:///etc/passwd",
                                "http://10.0.0.1/x", "not a url", "http://127.0.0.1.evil.invalid/x",
                                "http://127.evil.invalid/x", "http://localhost.evil.invalid/x", "http://128.0.0.1/x",
                                "http://[::2]/x", "http://[::ffff:7f00:1]/x", "http://evil.invalid\\@127.0.0.1/x"})
        EXPECT_TRUE(refused_address(refused)) << refused;
}

TEST_F(Updater, KeyAndSignatureFormsAreRead) {
    auto pub = read_file(g_dir / "good.pub");
    // Skips the comment line, leaving the bare key line as the third accepted form.
    auto key_line = pub.substr(pub.find('\n') + 1);
    for (const auto& form : {base64_of(pub), pub, key_line}) EXPECT_TRUE(parse_public_key(form)) << form;
    // The last entry is well-formed Base64 but holds two bytes, too few for a key.
    for (const char* bad : {"", "   ", "untrusted comment: x\nnot base64!", "RWQ="}) EXPECT_FALSE(parse_public_key(bad)) << bad;
    auto package = make_package("forms", "0.12.0");
    auto signature = read_file(package.string() + ".minisig");
    for (const auto& form : {signature, base64_of(signature)}) {
        auto parsed = parse_signature(form);
        ASSERT_TRUE(parsed) << parsed.message();
        EXPECT_TRUE(verify_file(package, *parsed, *parse_public_key(pub)));
    }
}

TEST_F(Updater, GoodSignatureInstallsAndRestartsIntoTheNewVersion) {
    // The first two rows vary the signature's form, the last two the delivery: a body without a
    // known length, and a redirect to the package.
    struct Case {
        const char* name;
        bool legacy;
        const char* route;  // how the package is served
    } cases[] = {{"prehashed", false, ""}, {"legacy", true, ""}, {"unknown-length", false, "chunked/"},
                 {"redirected", false, "redirect/"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto package = make_package(c.name, "0.12.0", "", "good", c.legacy);
        write_manifest(std::string(c.name) + ".json", "0.12.0", url(c.route + package.filename().string()),
                       package.string() + ".minisig");
        auto folder = install(c.name);
        auto record = g_dir / (std::string(c.name) + ".record");
        auto result = run(folder, url(std::string(c.name) + ".json"), record);
        // The restart replaces the harness within its process, so this exit status is that of the
        // new version's script.
        ASSERT_TRUE(WIFEXITED(result.status) && WEXITSTATUS(result.status) == 0) << result.out;
        // Just the fixed parts of the output are matched; what stands between "started" and
        // "finished" is left open.
        EXPECT_NE(result.out.find("offer 0.12.0\nstarted "), std::string::npos) << result.out;
        EXPECT_NE(result.out.find("finished\ninstalled\n"), std::string::npos) << result.out;
        // The new program ran in the same process: one instance, now of the new version.
        EXPECT_EQ(read_file(record), "0.12.0 " + std::to_string(result.pid) + "\n");
        EXPECT_EQ(read_file(folder / "share" / "notes.txt"), "version 0.12.0\n");
        EXPECT_EQ(fs::read_symlink(folder / "notes"), "share/notes.txt");
        // The folder is exchanged as a whole and not merged, so a file that only the old version
        // had must be gone.
        EXPECT_FALSE(fs::exists(folder / "data.txt"));
        // The old folder waits beside it until the new program removes it.
        auto previous = folder.parent_path() / ".velloran.previous";
        EXPECT_EQ(read_file(previous / "data.txt"), "installed 0.11.4\n");
    }
}

TEST_F(Updater, RefusedUpdatesLeaveTheInstalledProgramWorking) {
    auto good = make_package("refused-good", "0.12.0");
    auto signature = good.string() + ".minisig";
    // A flipped byte, after signing.
    auto flipped = g_dir / "served" / "flipped.tar.gz";
    auto bytes = read_file(good);
    // Changing one bit keeps the file's length, so the signature check has to be what notices it.
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x01);
    write_file(flipped, bytes);
    // Signed by another key; and signed properly but with its trusted comment changed.
    auto other_key = make_package("other-key", "0.12.0", "", "other");
    auto comment = read_file(signature);
    // The leading line break keeps the search from matching "untrusted comment: " on the first
    // line. The searched text is 18 characters long, so `at` is where the comment's own words
    // begin. The signature over the package stays valid; the one that covers the comment does not.
    auto at = comment.find("\ntrusted comment: ") + 18;
    comment.insert(at, "x");
    write_file(g_dir / "comment.minisig", comment);
    // Archives whose entries leave the folder, signed with the right key.
    write_file(g_dir / "evil", "escaped\n");
    // The transform renames the entry as it is stored, so the archive names "../evil" while the
    // file on disk is plain "evil".
    auto dotdot = make_package("dotdot", "0.12.0", "-C " + g_dir.string() + " evil --transform 's,^evil,../evil,'");
    // The absolute name points into the test's own folder, where an escaped file can be looked for
    // afterwards.
    auto absolute = make_package("absolute", "0.12.0",
                                 "-C " + g_dir.string() + " evil --transform 's,^evil," + (g_dir / "abs-evil").string() + ",'");
    fs::create_symlink("../../outside", g_dir / "up");
    auto link_out = make_package("link-out", "0.12.0", "-C " + g_dir.string() + " up");
    fs::create_symlink("/etc", g_dir / "etc-link");
    auto link_absolute = make_package("link-absolute", "0.12.0", "-C " + g_dir.string() + " etc-link");
    // Each link stays inside on its own; followed together they lead out.
    fs::create_directories(g_dir / "chain");
    // As text, "s/.." shortens to the folder itself. Followed on disk, s is the folder, so s/.. is
    // its parent and x leads out.
    fs::create_symlink(".", g_dir / "chain" / "s");
    fs::create_symlink("s/..", g_dir / "chain" / "x");
    auto chain = make_package("chain", "0.12.0", "-C " + (g_dir / "chain").string() + " s x");
    // No program in it.
    auto empty_folder = g_dir / "pkg-empty";
    write_file(empty_folder / "readme", "nothing\n");
    sh("tar -czf " + (g_dir / "served" / "empty.tar.gz").string() + " -C " + empty_folder.string() + " readme");
    // Without -x, minisign puts the signature next to the package under the added ending .minisig,
    // the name the last case uses.
    sh("minisign -S -q -s " + (g_dir / "good.key").string() + " -m " + (g_dir / "served" / "empty.tar.gz").string());

    // `signature` is the path of a signature file, `key` is the setting's text, and `error` is a
    // piece of the message that must appear.
    struct Case {
        const char* name;
        std::string package_url;
        std::string signature;
        std::string key;
        const char* error;
    } cases[] = {
        {"flipped byte", url("flipped.tar.gz"), signature, key_setting("good"), "signature does not match"},
        {"wrong key", url("refused-good.tar.gz"), signature, key_setting("other"), "signed with another key"},
        {"other key's package", url("other-key.tar.gz"), other_key.string() + ".minisig", key_setting("good"),
         "signed with another key"},
        {"altered comment", url("refused-good.tar.gz"), (g_dir / "comment.minisig").string(), key_setting("good"),
         "comment was altered"},
        {"cut download", url("cut/refused-good.tar.gz"), signature, key_setting("good"), "could not be downloaded"},
        {"untrusted certificate", url("refused-good.tar.gz", true), signature, key_setting("good"),
         "could not be downloaded"},
        {"not found", url("missing.tar.gz"), signature, key_setting("good"), "answered with status 404"},
        {"name with ..", url("dotdot.tar.gz"), dotdot.string() + ".minisig", key_setting("good"), "outside its folder: ../evil"},
        {"absolute name", url("absolute.tar.gz"), absolute.string() + ".minisig", key_setting("good"), "outside its folder"},
        {"link out", url("link-out.tar.gz"), link_out.string() + ".minisig", key_setting("good"),
         "link that points outside its folder: up"},
        {"absolute link", url("link-absolute.tar.gz"), link_absolute.string() + ".minisig", key_setting("good"),
         "link that points outside its folder: etc-link"},
        {"links leading out together", url("chain.tar.gz"), chain.string() + ".minisig", key_setting("good"),
         "link that points outside its folder: x"},
        {"no program", url("empty.tar.gz"), (g_dir / "served" / "empty.tar.gz.minisig").string(), key_setting("good"),
         "does not hold the program velloran and its .velloran-install file"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases are numbered from 1 in table order, and the check of app-refused-8 after the loop
        // depends on that order.
        auto name = "refused-" + std::to_string(++n);
        write_manifest(name + ".json", "0.12.0", c.package_url, c.signature);
        auto folder = install(name);
        auto record = g_dir / (name + ".record");
        auto result = run(folder, url(name + ".json"), record, c.key);
        EXPECT_TRUE(WIFEXITED(result.status) && WEXITSTATUS(result.status) == 1) << result.out;
        EXPECT_NE(result.out.find("error: "), std::string::npos) << result.out;
        EXPECT_NE(result.out.find(c.error), std::string::npos) << result.out;
        // The record is written by the packaged script, so its absence shows that the new version
        // never ran.
        EXPECT_FALSE(fs::exists(record));
        expect_untouched(folder);
    }
    EXPECT_FALSE(fs::exists(g_dir / "abs-evil"));
    // Case 8 is "name with ..": from the folder app-refused-8/velloran, the name ../evil would
    // land here.
    EXPECT_FALSE(fs::exists(g_dir / "app-refused-8" / "evil"));
}

TEST_F(Updater, OnlyAFolderInstalledFromAPackageIsReplaced) {
    auto package = make_package("unmarked", "0.12.0");
    write_manifest("unmarked.json", "0.12.0", url("unmarked.tar.gz"), package.string() + ".minisig");
    auto folder = install("unmarked");
    // The package and its signature are good; the missing marker file is the single reason for the
    // refusal.
    fs::remove(folder / ".velloran-install");
    auto result = run(folder, url("unmarked.json"), g_dir / "unmarked.record");
    EXPECT_NE(result.out.find("error: This copy of Velloran was not installed from a package"), std::string::npos) << result.out;
    EXPECT_EQ(read_file(folder / "data.txt"), "installed 0.11.4\n");
    EXPECT_FALSE(fs::exists(folder / "share"));
}

TEST_F(Updater, SameOrOlderVersionIsNotOffered) {
    auto package = make_package("same", "0.11.4");
    // The package stays the same and the manifest's version changes, so the decision rests on what
    // the manifest says.
    for (const char* version : {"0.11.4", "0.10.0"}) {
        SCOPED_TRACE(version);
        write_manifest("same.json", version, url("same.tar.gz"), package.string() + ".minisig");
        auto folder = install("same");
        auto result = run(folder, url("same.json"), g_dir / "same.record");
        EXPECT_TRUE(WIFEXITED(result.status) && WEXITSTATUS(result.status) == 0);
        // Comparing the whole output also shows that no offer was printed and no download was
        // started.
        EXPECT_EQ(result.out, "no update\n");
        expect_untouched(folder);
    }
}

TEST_F(Updater, ManifestFailuresAreReported) {
    // One installation serves all the runs, since none of them may change it; the last line of the
    // test checks that.
    auto folder = install("manifest");
    struct Case {
        std::string manifest;
        const char* error;
    } cases[] = {
        {url("nowhere.json"), "answered with status 404"},
        {url("nowhere.json", true), "could not be downloaded"},
        {"http://updates.example.com/latest.json", "only over https"},
    };
    for (const auto& c : cases) {
        auto result = run(folder, c.manifest, g_dir / "manifest.record");
        EXPECT_NE(result.out.find(c.error), std::string::npos) << c.manifest << ": " << result.out;
    }
    // The key is two blanks and the manifest does not exist either, yet the report has to be about
    // the key.
    auto blank_key = run(folder, url("nowhere.json"), g_dir / "manifest.record", "  ");
    EXPECT_NE(blank_key.out.find("not a minisign public key"), std::string::npos) << blank_key.out;
    expect_untouched(folder);
}

}  // namespace
}  // namespace vl::updater
