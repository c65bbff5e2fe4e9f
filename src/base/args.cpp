#include "base/args.h"

namespace vl::args {
namespace {

const char* type_name(const Json& value) {
    switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return "a boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "an integer";
    case Json::value_t::number_float: return "a floating point number";
    case Json::value_t::string: return "a string";
    case Json::value_t::array: return "a sequence";
    case Json::value_t::object: return "a map";
    default: return "an unsupported value";
    }
}

std::string mismatch(const Json& value, std::string_view expected) {
    std::string shown = value.is_string() ? "\"" + value.get<std::string>() + "\"" : dump_json(value);
    if (shown.size() > 64) shown = shown.substr(0, 61) + "...";
    return format("invalid type: {} `{}`, expected {}", type_name(value), shown, expected);
}

}  // namespace

std::string missing_key_message(std::string_view command, std::string_view key) {
    return format("invalid args `{}` for command `{}`: {}", key, command,
                  format("command {} missing required key {}", command, key));
}

std::string wrong_type_message(std::string_view command, std::string_view key, std::string_view description) {
    return format("invalid args `{}` for command `{}`: {}", key, command, description);
}

Result<Json> value(const Call& call, std::string_view key) {
    if (!call.args.is_object()) return fail(missing_key_message(call.command, key));
    auto it = call.args.find(key);
    if (it == call.args.end()) return fail(missing_key_message(call.command, key));
    return *it;
}

Result<std::string> text(const Call& call, std::string_view key) {
    auto member = value(call, key);
    if (!member) return member.error();
    if (!member->is_string()) return fail(wrong_type_message(call.command, key, mismatch(*member, "a string")));
    return member->get<std::string>();
}

Result<std::vector<std::string>> text_list(const Call& call, std::string_view key) {
    auto member = value(call, key);
    if (!member) return member.error();
    if (!member->is_array()) return fail(wrong_type_message(call.command, key, mismatch(*member, "a sequence")));
    std::vector<std::string> out;
    out.reserve(member->size());
    for (const auto& item : *member) {
        if (!item.is_string()) return fail(wrong_type_message(call.command, key, mismatch(item, "a string")));
        out.push_back(item.get<std::string>());
    }
    return out;
}

}  // namespace vl::args
