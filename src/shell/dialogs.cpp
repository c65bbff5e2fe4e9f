/*
 * Shows the desktop's open and save choosers and hands the picked path back as a plain return
 * value. Both NativeDialogs methods go through run_chooser, which posts the dialog's construction
 * to the main loop and blocks its caller on a future until the response handler fulfils the
 * promise. They must therefore be called off the main loop, which has to stay free to deliver that
 * response.
 */
#include "shell/dialogs.h"

#include <future>
#include <string>

#include <gtk/gtk.h>

#include "shell/shell.h"

namespace vl::shell {
namespace {

// Finds the window by its role, which Shell's create_window sets from the configured label. The
// list belongs to us and is freed, the windows do not. Null when no role is "main"; the chooser
// then opens without a parent.
GtkWindow* main_window() {
    GtkWindow* found = nullptr;
    GList* windows = gtk_window_list_toplevels();
    for (GList* it = windows; it; it = it->next) {
        if (gtk_window_get_role(GTK_WINDOW(it->data)) && std::string_view(gtk_window_get_role(GTK_WINDOW(it->data))) == "main") {
            found = GTK_WINDOW(it->data);
        }
    }
    g_list_free(windows);
    return found;
}

// Held through a shared_ptr because Shell::post takes a std::function, which must be copyable, and
// a promise can only be moved.
struct Pending {
    std::promise<std::optional<std::filesystem::path>> answer;
};

std::optional<std::filesystem::path> run_chooser(GtkFileChooserAction action, std::string default_name,
                                                std::optional<files::FileFilter> filter = std::nullopt) {
    auto pending = std::make_shared<Pending>();
    auto answer = pending->answer.get_future();
    Shell::post([pending, action, default_name = std::move(default_name), filter = std::move(filter)] {
        bool saving = action == GTK_FILE_CHOOSER_ACTION_SAVE;
        GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
            saving ? "Save File" : "Open File", main_window(), action, saving ? "_Save" : "_Open", "_Cancel");
        if (saving) {
            gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
            gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), default_name.c_str());
        }
        if (filter) {
            GtkFileFilter* type = gtk_file_filter_new();
            gtk_file_filter_set_name(type, filter->name.c_str());
            // The extension comes without its dot: "csv" gives the pattern "*.csv".
            gtk_file_filter_add_pattern(type, ("*." + filter->extension).c_str());
            gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(chooser), type);
        }
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
        // Signal data is a raw pointer, so the handler gets its own heap-held reference, which it
        // deletes after answering.
        auto* keep = new std::shared_ptr<Pending>(pending);
        g_signal_connect(chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
                             auto* held = static_cast<std::shared_ptr<Pending>*>(data);
                             std::optional<std::filesystem::path> chosen;
                             // Cancelling or closing the dialog leaves `chosen` empty, so the
                             // waiting caller still wakes, with no path.
                             if (response == GTK_RESPONSE_ACCEPT) {
                                 if (char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
                                     chosen = name;
                                     g_free(name);
                                 }
                             }
                             (*held)->answer.set_value(std::move(chosen));
                             delete held;
                             // Drops the reference gtk_file_chooser_native_new gave us; until the
                             // response it is what keeps the dialog alive.
                             g_object_unref(dialog);
                         }),
                         keep);
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
    });
    return answer.get();
}

class NativeDialogs final : public files::Dialogs {
public:
    std::optional<std::filesystem::path> pick_open_file() override {
        return run_chooser(GTK_FILE_CHOOSER_ACTION_OPEN, {});
    }
    std::optional<std::filesystem::path> pick_save_path(std::string_view default_name,
                                                        const std::optional<files::FileFilter>& filter) override {
        return run_chooser(GTK_FILE_CHOOSER_ACTION_SAVE, std::string(default_name), filter);
    }
};

}  // namespace

std::shared_ptr<files::Dialogs> native_dialogs() { return std::make_shared<NativeDialogs>(); }

}  // namespace vl::shell
