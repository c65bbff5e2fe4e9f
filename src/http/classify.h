#pragma once
// Turns a failure of the HTTP client into an HttpError: the kind from the failure's category and
// its chain of causes, the message from every layer's description joined by ": ".

#include <string>
#include <vector>

#include "http/error_kind.h"

namespace vl::http {

enum class FailureCategory { Building, Sending, Redirect, Body, Other };

enum class CauseMark { None, TimeLimit, ProtocolTimeout, IoTimedOut, ConnectFailed };

struct Cause {
    std::string description;
    CauseMark mark = CauseMark::None;
};

struct ClientFailure {
    FailureCategory category = FailureCategory::Other;
    std::string description;
    std::vector<Cause> causes;  // outermost first
};

HttpError classify_http_error(const ClientFailure& failure);

}  // namespace vl::http
