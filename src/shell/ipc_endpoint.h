#pragma once
// The IPC endpoint: the page POSTs a command's JSON arguments to "ipc://localhost/<command>"
// and gets 200 with the JSON answer or 400 with the rejection text. Before anything runs, the
// caller must be the main window showing our own page, and the permission set must grant the
// command. Include from the shell's .cpp files.

#include <functional>
#include <map>
#include <string>

#include <webkit2/webkit2.h>

#include "base/command.h"
#include "shell/acl.h"

namespace vl::shell {

class IpcEndpoint {
public:
    IpcEndpoint(const PermissionSet& permissions, const std::string& window_label, const StateRegistry& states);

    // Service operations, looked up first; `dispatch` gets every other command and answers false
    // for a name it does not know.
    void add_operation(std::string name, RunMode mode, CommandHandler handler);
    void set_dispatch(std::function<bool(const Call&)> dispatch);

    // Handles one request to the scheme. `main_view` is the main window's view, if it is open.
    void serve(WebKitURISchemeRequest* request, WebKitWebView* main_view);

private:
    struct Operation {
        RunMode mode;
        CommandHandler handler;
    };

    const PermissionSet& m_permissions;
    const std::string& m_window_label;
    const StateRegistry& m_states;
    std::map<std::string, Operation, std::less<>> m_operations;
    std::function<bool(const Call&)> m_dispatch;
};

}  // namespace vl::shell
