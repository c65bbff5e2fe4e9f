#pragma once
// Events from the host to the page: the page registers the names it listens for
// ("event.listen", "event.unlisten"), and `emit` sends only those. Include from the shell's
// .cpp files.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <webkit2/webkit2.h>

#include "base/command.h"

namespace vl::shell {

class Events {
public:
    // "event.listen" and "event.unlisten"; they run on the main loop.
    std::vector<CommandSpec> operations();

    // Sends `payload` to the page in `view` when the page listens for `event`. The payload goes
    // as an argument value, never as script text.
    void emit(WebKitWebView* view, std::string_view event, const Json& payload) const;

private:
    std::map<std::int64_t, std::string> m_listeners;
    std::int64_t m_next_listener = 1;
};

}  // namespace vl::shell
