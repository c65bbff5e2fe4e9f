#pragma once
// The Linux package: a gzip-compressed tar archive of the installed folder's contents. Unpacking
// writes only inside the target folder: names that are absolute or hold "..", entries other than
// files, folders and symbolic links, and links that lead outside the folder are refused.

#include <filesystem>

#include "base/result.h"

namespace vl::updater {

// Unpacks `archive` into `folder`, which must exist and be empty. On a failure the folder may
// hold part of the archive; the caller removes it.
Result<Unit> unpack_archive(const std::filesystem::path& archive, const std::filesystem::path& folder);

}  // namespace vl::updater
