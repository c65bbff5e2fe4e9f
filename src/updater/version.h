#pragma once
// Semantic versions, as far as deciding whether an offered version is newer.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vl::updater {

struct Version {
    unsigned long major = 0, minor = 0, patch = 0;
    std::vector<std::string> pre;  // pre-release identifiers; none for a release

    // Order of precedence; build metadata does not count.
    friend int compare(const Version& a, const Version& b);
};

// "1.2.3", "1.2.3-beta.1", "1.2.3+build.5"; a leading "v" is allowed. Null for anything else.
std::optional<Version> parse_version(std::string_view text);

inline bool is_newer(const Version& offered, const Version& current) { return compare(offered, current) > 0; }

}  // namespace vl::updater
