#pragma once
// The self-updater: asks the manifest for a newer version, downloads this platform's package,
// checks its minisign signature on the exact bytes downloaded, and only then unpacks it and swaps
// it in for the program's folder. Restarting is the caller's.
//
// Manifest (JSON): {"version", "notes", "pub_date", "platforms": {"linux-x86_64": {"url",
// "signature"}}}, where "signature" is the text of the package's .minisig file (or its Base64).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "base/json.h"
#include "base/result.h"

namespace vl::updater {

struct UpdaterConfig {
    std::string manifest_url;
    std::string public_key;  // as the build setting gives it
    std::string current_version;
    std::filesystem::path install_dir;  // the folder that holds the program
    std::string program = "velloran";   // the executable's name inside it
    std::string platform;               // manifest key; this machine's when empty
};

struct Offer {
    std::string version;
    std::string notes;
    std::string pub_date;
    std::string url;
    std::string signature;
};

// "linux-x86_64", "linux-aarch64", ...
std::string current_platform();

// Reads a manifest; answers no offer when its version is not newer than `current_version`.
Result<std::optional<Offer>> read_manifest(std::string_view text, const std::string& current_version,
                                           const std::string& platform);

// What a download reports, in order: started (with the length when known), each chunk's size,
// finished.
struct DownloadEvents {
    std::function<void(std::optional<std::uint64_t> content_length)> started;
    std::function<void(std::uint64_t chunk_length)> progress;
    std::function<void()> finished;
};

Result<std::optional<Offer>> check_for_update(const UpdaterConfig& config);

// Downloads, verifies and installs `offer`. The installed program is untouched unless it all
// succeeds.
Result<Unit> download_and_install(const UpdaterConfig& config, const Offer& offer, const DownloadEvents& events);

// The answer of the "updater.check" operation: null, or the offer's version, notes and date.
Json offer_json(const std::optional<Offer>& offer);

}  // namespace vl::updater
