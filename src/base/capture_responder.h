#pragma once
// For tests: a responder that keeps what a command answered.

#include "base/command.h"

namespace vl {

class CaptureResponder final : public Responder {
public:
    void resolve(Json value) override { answer = std::move(value), resolved = true; }
    void reject(std::string message) override { rejection = std::move(message), rejected = true; }
    Json answer;
    std::string rejection;
    bool resolved = false;
    bool rejected = false;
};

}  // namespace vl
