#pragma once
// The file dialogs the file commands ask: what the user chose to open, or where to save. The
// shell supplies the native ones (`shell/dialogs.h`); tests supply their own.
//
// The calls block the calling worker thread while the dialog itself runs on the main loop; never
// call them on the main loop.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vl::files {

// A file type the save dialog offers: its name and the extension it matches ("Text", "txt").
struct FileFilter {
    std::string name;
    std::string extension;
};

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // The file the user chose to open, or nothing when the dialog was cancelled.
    virtual std::optional<std::filesystem::path> pick_open_file() = 0;
    // The path the user chose to save to, or nothing when cancelled. The dialog asks before
    // an existing file is replaced, and offers `filter` when there is one.
    virtual std::optional<std::filesystem::path> pick_save_path(std::string_view default_name,
                                                                const std::optional<FileFilter>& filter) = 0;
};

}  // namespace vl::files
