#pragma once
// What a host command sees of an IPC call, and how it answers.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/format.h"
#include "base/json.h"
#include "base/result.h"
#include "base/states.h"

namespace vl {

// Carries exactly one answer or one rejection back to the page, from any thread.
class Responder {
public:
    virtual ~Responder() = default;
    virtual void resolve(Json value) = 0;
    virtual void reject(std::string message) = 0;
    // Answers with JSON text the command wrote itself (large answers skip the JSON library).
    virtual void resolve_serialized(std::string json_text) { resolve(Json::parse(json_text)); }
};

struct Call {
    std::string command;
    Json args;
    std::string window_label;
    const StateRegistry* states = nullptr;
    std::shared_ptr<Responder> responder;

    void resolve(Json value) const { responder->resolve(std::move(value)); }
    void reject(std::string message) const { responder->reject(std::move(message)); }
    void resolve_serialized(std::string json_text) const { responder->resolve_serialized(std::move(json_text)); }

    template <class T>
    Result<std::shared_ptr<T>> state(std::string_view field) const {
        if (auto found = states ? states->template get<T>() : nullptr) return found;
        return fail(format(
            "state not managed for field `{}` on command `{}`. You must call `.manage()` before using this command",
            field, command));
    }
};

// Where a command runs: Immediate on the main loop, before the call returns; Task on the TaskPool;
// Ordered on the TaskPool too, but one call at a time in the order the calls came (for commands
// whose calls must not overtake each other, such as the keyring's writes and reads).
enum class RunMode { Immediate, Task, Ordered };

using CommandHandler = std::function<void(const Call&)>;

struct CommandSpec {
    std::string_view name;
    RunMode mode;
    CommandHandler handler;
};

}  // namespace vl
