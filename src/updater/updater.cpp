/*
 * Carries an update from manifest to installed folder in two separate calls. check_for_update
 * fetches the manifest and has read_manifest turn it into an offer, or none; download_and_install
 * takes that offer, writes the package to a temporary file, verifies it and passes the same path
 * on for unpacking. Key, signature, address and folder are checked before the package is
 * requested, so a bad setting costs no download.
 */
#include "updater/updater.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <sys/utsname.h>
#include <unistd.h>

#include "base/format.h"
#include "updater/download.h"
#include "updater/install.h"
#include "updater/minisign.h"
#include "updater/version.h"

namespace vl::updater {
namespace {

std::string text_member(const Json& object, const char* name) {
    auto found = object.find(name);
    // A missing member and one of another type both give an empty string, so callers test only for
    // emptiness.
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// A temporary file that is removed with this object.
struct TempFile {
    std::filesystem::path path;
    int fd = -1;
    // Runs on every way out of download_and_install, including success, when the package is
    // already unpacked. The initial -1 and empty path mean there is nothing to clean up.
    ~TempFile() {
        if (fd >= 0) ::close(fd);
        if (!path.empty()) ::unlink(path.c_str());
    }
};

}  // namespace

std::string current_platform() {
    struct utsname name;
    std::string machine = ::uname(&name) == 0 ? name.machine : "unknown";
    return "linux-" + machine;
}

Result<std::optional<Offer>> read_manifest(std::string_view text, const std::string& current_version,
                                           const std::string& platform) {
    // The false turns exceptions off; a syntax error gives a discarded value instead.
    auto manifest = Json::parse(text, nullptr, false);
    if (manifest.is_discarded() || !manifest.is_object()) return fail("The update manifest is not valid JSON");
    Offer offer;
    offer.version = text_member(manifest, "version");
    auto offered = parse_version(offer.version);
    if (!offered) return fail(format("The update manifest names no valid version: \"{}\"", offer.version));
    auto current = parse_version(current_version);
    if (!current) return fail(format("This program's version is not valid: \"{}\"", current_version));
    // Decided before the platforms are read, so a manifest without a package for this platform is
    // an error only when its version is newer.
    if (!is_newer(*offered, *current)) return std::optional<Offer>();
    offer.notes = text_member(manifest, "notes");
    offer.pub_date = text_member(manifest, "pub_date");
    auto platforms = manifest.find("platforms");
    // contains comes first because operator[] on a non-const object would insert a missing key.
    if (platforms == manifest.end() || !platforms->is_object() || !platforms->contains(platform) ||
        !(*platforms)[platform].is_object())
        return fail(format("Version {} has no package for {}", offer.version, platform));
    const auto& package = (*platforms)[platform];
    offer.url = text_member(package, "url");
    offer.signature = text_member(package, "signature");
    if (offer.url.empty() || offer.signature.empty())
        return fail(format("Version {} names no package address or signature for {}", offer.version, platform));
    return std::optional(std::move(offer));
}

Result<std::optional<Offer>> check_for_update(const UpdaterConfig& config) {
    // The key itself is not needed yet; parsing it here reports a bad one before any request.
    VL_TRY(parse_public_key(config.public_key));
    auto text = VL_TRY(fetch_text(config.manifest_url));
    return read_manifest(text, config.current_version, config.platform.empty() ? current_platform() : config.platform);
}

Result<Unit> download_and_install(const UpdaterConfig& config, const Offer& offer, const DownloadEvents& events) {
    auto key = VL_TRY(parse_public_key(config.public_key));
    auto signature = VL_TRY(parse_signature(offer.signature));
    if (auto refused = refused_address(offer.url)) return fail(*refused);
    VL_TRY(check_install_dir(config.install_dir));

    TempFile package;
    // mkstemp writes the final name over the X's, so it needs a writable string. The path is set
    // only after success, so the destructor never unlinks the bare pattern.
    std::string pattern = (std::filesystem::temp_directory_path() / "velloran-update-XXXXXX").string();
    package.fd = ::mkstemp(pattern.data());
    if (package.fd < 0) return fail(format("The update could not be downloaded: {}", std::strerror(errno)));
    package.path = pattern;

    std::optional<std::string> write_failure;
    FetchSettings settings;
    settings.on_start = [&](std::optional<std::uint64_t> length) {
        if (events.started) events.started(length);
    };
    settings.on_body = [&](std::string_view piece) {
        // write may take less than it was given: if 600 of 1000 bytes are written, the next pass
        // offers the other 400.
        for (std::size_t done = 0; done < piece.size();) {
            auto wrote = ::write(package.fd, piece.data() + done, piece.size() - done);
            if (wrote < 0) {
                write_failure = std::strerror(errno);
                return false;
            }
            done += static_cast<std::size_t>(wrote);
        }
        if (events.progress) events.progress(piece.size());
        return true;
    };
    auto fetched = fetch(offer.url, settings);
    // Comes before the result of fetch, which would say only that the download was stopped and
    // hide the disk error.
    if (write_failure) return fail(format("The update could not be saved: {}", *write_failure));
    VL_TRY(std::move(fetched));
    // Brings out write errors the system had put off, before the file is reported as finished.
    if (::fsync(package.fd) != 0) return fail(format("The update could not be saved: {}", std::strerror(errno)));
    if (events.finished) events.finished();

    // Nothing of the package is unpacked before its bytes are known to be signed.
    VL_TRY(verify_file(package.path, signature, key));
    return install_package(package.path, config.install_dir, config.program);
}

Json offer_json(const std::optional<Offer>& offer) {
    // nullptr becomes JSON null. The address and signature are left out of the answer.
    if (!offer) return nullptr;
    return Json{{"version", offer->version}, {"body", offer->notes}, {"date", offer->pub_date}};
}

}  // namespace vl::updater
