#include "base/args.h"

#include <optional>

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

// Builds the value as the JSON library's own reader does, but stops at the first container
// that would be nested past MAX_DEPTH, remembering the argument it was found in.
class DepthLimitedReader {
public:
    explicit DepthLimitedReader(Json& root) : m_dom(root, false) {}

    bool null() { return m_dom.null(); }
    bool boolean(bool value) { return m_dom.boolean(value); }
    bool number_integer(Json::number_integer_t value) { return m_dom.number_integer(value); }
    bool number_unsigned(Json::number_unsigned_t value) { return m_dom.number_unsigned(value); }
    bool number_float(Json::number_float_t value, const std::string& text) { return m_dom.number_float(value, text); }
    bool string(std::string& value) { return m_dom.string(value); }
    bool binary(Json::binary_t& value) { return m_dom.binary(value); }
    bool start_object(std::size_t size) { return enter() && m_dom.start_object(size); }
    bool end_object() { return leave() && m_dom.end_object(); }
    bool start_array(std::size_t size) { return enter() && m_dom.start_array(size); }
    bool end_array() { return leave() && m_dom.end_array(); }
    bool key(std::string& name) {
        if (m_depth == 1) m_member = name;
        return m_dom.key(name);
    }
    template <class Exception>
    bool parse_error(std::size_t position, const std::string& token, const Exception& error) {
        return m_dom.parse_error(position, token, error);
    }

    bool too_deep() const { return m_too_deep; }
    const std::optional<std::string>& member() const { return m_member; }

private:
    bool enter() {
        if (++m_depth <= MAX_DEPTH) return true;
        m_too_deep = true;
        return false;
    }
    bool leave() {
        --m_depth;
        return true;
    }

    nlohmann::detail::json_sax_dom_parser<Json> m_dom;
    int m_depth = 0;
    bool m_too_deep = false;
    std::optional<std::string> m_member;
};

}  // namespace

Result<Json> read_call_args(std::string_view command, std::string_view body) {
    if (body.empty()) return Json::object();
    Json args;
    DepthLimitedReader reader(args);
    if (Json::sax_parse(body, &reader)) return args;
    if (!reader.too_deep()) return fail(format("invalid args for command `{}`: the arguments are not JSON", command));
    if (reader.member()) {
        return fail(wrong_type_message(command, *reader.member(),
                                       format("the value is nested deeper than {} levels", MAX_DEPTH)));
    }
    return fail(format("invalid args for command `{}`: the arguments are nested deeper than {} levels", command, MAX_DEPTH));
}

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
