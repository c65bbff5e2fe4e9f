/*
 * Takes text or Base64 from a command call, checks it fully, and only then asks where to save it.
 * Both commands end in one helper that shows the dialog, writes the chosen file and settles the
 * call. They differ in their size limits, in the file type offered, and in that only text can ask
 * for owner-only access.
 */
#include "files/save_commands.h"

#include "base/args.h"
#include "base/unicode.h"
#include "files/dialogs.h"
#include "files/save_base64.h"
#include "files/save_name.h"
#include "files/save_write.h"

namespace vl::files {
namespace {

constexpr const char* TOO_LARGE = "File is too large";

// Shows the dialog, then writes; answers true when written, false when cancelled.
void choose_and_write(const Call& call, const std::string& default_name, std::string_view contents,
                      const std::optional<FileFilter>& filter, FileAccess access = FileAccess::AsUsual) {
    auto dialogs = call.state<Dialogs>("dialogs");
    if (!dialogs) return call.reject(dialogs.message());
    // Only the suggestion is sanitized; the path the user chooses is used as it comes back.
    auto chosen = (*dialogs)->pick_save_path(sanitize_file_name(default_name), filter);
    // Cancelling resolves with false, so the caller doesn't see it as an error.
    if (!chosen) return call.resolve(false);
    auto written = write_file_atomically(*chosen, contents, access);
    if (!written) return call.reject("Couldn't save the file: " + written.message());
    call.resolve(true);
}

}  // namespace

void save_text_file(const Call& call) {
    auto name = args::text(call, "defaultName");
    if (!name) return call.reject(name.message());
    auto contents = args::text(call, "contents");
    if (!contents) return call.reject(contents.message());
    // `secret: true` for a text only its owner may read (the Recovery Key, recovery codes).
    auto access = FileAccess::AsUsual;
    // A missing `secret` means ordinary access, but a value of another type is refused: treating
    // "yes" as not given would write the text with ordinary permissions.
    if (auto secret = call.args.find("secret"); secret != call.args.end()) {
        if (!secret->is_boolean()) return call.reject(args::wrong_type_message(call.command, "secret", "invalid type: expected a boolean"));
        if (secret->get<bool>()) access = FileAccess::OwnerOnly;
    }
    if (contents->size() > MAX_TEXT_BYTES) return call.reject(TOO_LARGE);
    choose_and_write(call, *name, *contents, FileFilter{"Text", "txt"}, access);
}

void save_bytes_file(const Call& call) {
    auto name = args::text(call, "defaultName");
    if (!name) return call.reject(name.message());
    auto base64 = args::text(call, "base64");
    if (!base64) return call.reject(base64.message());
    // Checked before decoding, so an oversized argument costs no decoding work or memory.
    if (base64->size() > MAX_BASE64_BYTES) return call.reject(TOO_LARGE);
    // White space around the data is dropped, while any inside it still makes the strict decoder
    // fail.
    auto bytes = decode_base64_strict(trim_unicode_white_space(*base64));
    if (!bytes) return call.reject("Invalid file data: " + bytes.message());
    // The first limit alone is not exact: 83,886,084 symbols pass it, yet without padding they
    // decode to 62,914,563 bytes, 3 over this one.
    if (bytes->size() > MAX_DECODED_BYTES) return call.reject(TOO_LARGE);
    choose_and_write(call, *name, *bytes, std::nullopt);
}

}  // namespace vl::files
