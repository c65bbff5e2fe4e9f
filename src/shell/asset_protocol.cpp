/*
 * Answers one request of the asset scheme: the path taken from the URI selects a table entry,
 * whose decoded body goes out with its content type. Unknown paths get a 404, and bodies that
 * cannot be decoded a 500.
 */
#include "shell/asset_protocol.h"

#include "shell/scheme_request.h"
#include "shell/start_marks.h"

namespace vl::shell {

void serve_asset(WebKitURISchemeRequest* request, const AssetTable& assets, DecodedAssets& decoded,
                 const std::string& csp_header) {
    std::string path = request_path(webkit_uri_scheme_request_get_uri(request), ASSET_SCHEME);
    // The bare root is renamed before the lookup and the header choice below, as both go by the
    // full file name.
    if (path == "/") path = "/index.html";
    if (start_marks_enabled()) start_mark("served " + path);
    const AssetEntry* entry = assets.find(path);
    if (!entry) {
        finish_request(request, 404, "text/plain; charset=utf-8", "Not found", {});
        return;
    }
    auto body = decoded.body(*entry);
    if (!body) {
        finish_request(request, 500, "text/plain; charset=utf-8", body.message(), {});
        return;
    }
    HeaderList headers;
    // Workers take their policy from their own script's answer, so scripts carry it too.
    if (path == "/index.html" || path.ends_with(".js")) headers.emplace_back("Content-Security-Policy", csp_header);
    finish_request(request, 200, content_type_for(path), std::move(*body), headers);
}

}  // namespace vl::shell
