#pragma once
// The asset scheme: "app://localhost/<path>" answers the embedded interface's files, the page
// and its scripts with the Content-Security-Policy header. Include from the shell's .cpp files.

#include <string>

#include <webkit2/webkit2.h>

#include "shell/assets.h"

namespace vl::shell {

void serve_asset(WebKitURISchemeRequest* request, const AssetTable& assets, DecodedAssets& decoded,
                 const std::string& csp_header);

}  // namespace vl::shell
