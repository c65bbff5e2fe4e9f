#pragma once
// What the shell's own schemes share: their names and origin, the path of an address on them,
// and finishing a request with an answer. WebKit types: include from the shell's .cpp files only.

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <webkit2/webkit2.h>

namespace vl::shell {

inline constexpr const char* ASSET_SCHEME = "app";
inline constexpr const char* ASSET_ORIGIN = "app://localhost";
inline constexpr const char* IPC_SCHEME = "ipc";

using HeaderList = std::vector<std::pair<std::string, std::string>>;

// Path of an address on one of our schemes: "app://localhost/assets/x.js?v" -> "/assets/x.js".
std::string request_path(const char* uri, std::string_view scheme);

// Answers `request` with `body`, streamed to WebKit in small pieces (answer_stream.h).
void finish_request(WebKitURISchemeRequest* request, unsigned status, std::string_view content_type, std::string body,
                    const HeaderList& extra_headers);
// The same with a body that is shared, not copied.
void finish_request(WebKitURISchemeRequest* request, unsigned status, std::string_view content_type,
                    std::shared_ptr<const std::string> body, const HeaderList& extra_headers);

}  // namespace vl::shell
