// The strict reader of the request records. A record is a JSON object (any key order, unknown
// keys skipped) or a JSON array of its field values in table order; nothing is coerced.

#include <array>
#include <span>

#include "base/format.h"
#include "http/records.h"

namespace vl::http {
namespace {

// Renders a value for an error text. Scalars show their content, while an array or object shows
// only its kind, so a large nested value never ends up in a message.
std::string shown(const Json& value) {
    switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return format("boolean `{}`", value.get<bool>() ? "true" : "false");
    case Json::value_t::number_integer: return format("integer `{}`", std::to_string(value.get<std::int64_t>()));
    case Json::value_t::number_unsigned: return format("integer `{}`", std::to_string(value.get<std::uint64_t>()));
    case Json::value_t::number_float: return format("floating point `{}`", dump_json(value));
    case Json::value_t::string: {
        auto text = dump_json(value);
        // The limit counts bytes of the JSON text, with its quotes and escapes. A string of 100
        // plain letters dumps to 102 bytes and is cut to the opening quote and 59 letters; three
        // dots and a new closing quote bring it to 64 bytes.
        if (text.size() > 64) text = text.substr(0, 60) + "...\"";
        return "string " + text;
    }
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
    }
}

// `where` is the record's name, not the field's: a string in `verifySsl` reads "invalid type:
// string "true", expected a boolean in HttpRequestSpec".
Error invalid_type(const Json& value, std::string_view expected, std::string_view where) {
    return fail(format("invalid type: {}, expected {} in {}", shown(value), expected, where));
}

// Field access over either form of a record: `offset` skips the tag of a tagged array.
class Fields {
public:
    // Keeps a reference to the value and a view of the key table and copies neither, so both must
    // outlive this object and a Reader made from it. The tables in this file are constants; the
    // JSON value belongs to the caller.
    Fields(const Json& value, std::span<const std::string_view> keys, std::size_t offset)
        : m_value(value), m_keys(keys), m_offset(offset) {}

    // Null means that an object lacks the key; a key that is present with JSON null gives a
    // pointer to that null. The array form has no bounds check and relies on open_record having
    // compared the length first. In `["text","hi"]` the offset is 1, so field 0 is element 1.
    const Json* get(std::size_t index) const {
        if (m_value.is_array()) return &m_value[index + m_offset];
        auto it = m_value.find(m_keys[index]);
        return it == m_value.end() ? nullptr : &*it;
    }
    std::string_view key(std::size_t index) const { return m_keys[index]; }

private:
    const Json& m_value;
    std::span<const std::string_view> m_keys;
    std::size_t m_offset;
};

// Typed access to the fields of one record, by their index in its key table. A getter answers
// either the value or an error that names the record, and callers pass that error up unchanged.
class Reader {
public:
    Reader(Fields fields, std::string where) : m_fields(fields), m_where(std::move(where)) {}

    // A field that holds null counts as present here. The type check of the calling getter then
    // refuses it as "invalid type: null" rather than as a missing field.
    Result<const Json*> required(std::size_t index) const {
        if (const Json* found = m_fields.get(index)) return found;
        return fail(format("missing field `{}` in {}", m_fields.key(index), m_where));
    }

    Result<std::string> text(std::size_t index) const {
        auto member = required(index);
        if (!member) return member.error();
        if (!(*member)->is_string()) return invalid_type(**member, "a string", m_where);
        return (*member)->get<std::string>();
    }

    // An absent key and an explicit null both give an empty optional, while `""` gives a set
    // optional with an empty string, so the two stay distinct. In the array form the element must
    // still be there, as null, because the length is fixed.
    Result<std::optional<std::string>> optional_text(std::size_t index) const {
        const Json* member = m_fields.get(index);
        if (!member || member->is_null()) return std::optional<std::string>();
        if (!member->is_string()) return invalid_type(*member, "a string or null", m_where);
        return std::optional<std::string>(member->get<std::string>());
    }

    Result<bool> boolean(std::size_t index) const {
        auto member = required(index);
        if (!member) return member.error();
        if (!(*member)->is_boolean()) return invalid_type(**member, "a boolean", m_where);
        return (*member)->get<bool>();
    }

    // Only JSON integers written without fraction or exponent; the JSON reader gives those
    // integer types and everything else the floating type.
    Result<std::uint64_t> unsigned_integer(std::size_t index) const {
        auto member = required(index);
        if (!member) return member.error();
        const Json& value = **member;
        if (value.is_number_unsigned()) return value.get<std::uint64_t>();
        // Unsigned values have returned above, so this takes a non-negative number held in the
        // signed type, as when a Json is built from a C++ `int` instead of parsed.
        if (value.is_number_integer() && value.get<std::int64_t>() >= 0) return value.get<std::uint64_t>();
        // What remains among the integers is negative: the type is right and the value is not,
        // hence the other wording. 1.5, 30000.0 and 3e4 go on to the type error below, as does an
        // integer above the 64-bit range, which the JSON library stores as floating point.
        if (value.is_number_integer()) {
            return fail(format("invalid value: {}, expected an unsigned 64-bit integer in {}", shown(value), m_where));
        }
        return invalid_type(value, "an unsigned 64-bit integer", m_where);
    }

    // `read_one` turns one item into a Result. The first item that fails ends the list and its
    // error is passed on as it is, without the item's position. An empty array gives an empty
    // vector.
    template <class T, class ReadOne>
    Result<std::vector<T>> list(std::size_t index, ReadOne read_one) const {
        auto member = required(index);
        if (!member) return member.error();
        if (!(*member)->is_array()) return invalid_type(**member, "a sequence", m_where);
        std::vector<T> out;
        out.reserve((*member)->size());
        for (const auto& item : **member) {
            auto one = read_one(item);
            if (!one) return one.error();
            out.push_back(std::move(*one));
        }
        return out;
    }

private:
    Fields m_fields;
    std::string m_where;
};

// Checks the form of a record and answers a reader over its fields.
Result<Reader> open_record(const Json& value, std::string_view name, std::span<const std::string_view> keys,
                           std::size_t offset = 0) {
    if (value.is_array()) {
        // Position alone identifies a field in an array, so the length must match exactly,
        // nullable fields included: a text part has three keys and a tag, hence four elements.
        // Fields::get depends on this check. An object is not checked here; a key it lacks is
        // noticed when that field is read.
        if (value.size() != keys.size() + offset) {
            return fail(format("invalid length {}, expected {} with {} elements", std::to_string(value.size()), name,
                               std::to_string(keys.size() + offset)));
        }
    } else if (!value.is_object()) {
        return invalid_type(value, name, name);
    }
    return Reader(Fields(value, keys, offset), std::string(name));
}

// The order of a key table fixes both the positions in the array form and the indexes passed to
// the Reader, so a key can't be moved without changing the reads that use it.
constexpr std::array<std::string_view, 2> PAIR_KEYS = {"name", "value"};

// `Pair` is filled by position and must therefore declare its name before its value. `record` only
// names the type in messages.
template <class Pair>
Result<Pair> read_pair(const Json& value, std::string_view record) {
    auto reader = open_record(value, record, PAIR_KEYS);
    if (!reader) return reader.error();
    auto name = reader->text(0);
    if (!name) return name.error();
    auto text = reader->text(1);
    if (!text) return text.error();
    return Pair{std::move(*name), std::move(*text)};
}

// Finds the tag of a tagged record: the `kind` key of an object, the first element of an array.
// A `MultipartPart` also takes the variant's position as an integer.
Result<std::size_t> read_tag(const Json& value, std::string_view record, std::span<const std::string_view> tags,
                             bool accepts_index) {
    const Json* tag = nullptr;
    if (value.is_object()) {
        auto it = value.find("kind");
        if (it == value.end()) return fail(format("missing field `kind` in {}", record));
        tag = &*it;
    } else if (value.is_array()) {
        // Has to come before the access to element 0, which the JSON library does not bounds-check
        // on a const array.
        if (value.empty()) return fail(format("invalid length 0, expected {} with a tag", record));
        tag = &value[0];
    } else {
        return invalid_type(value, record, record);
    }
    std::string expected = "one of ";
    for (std::size_t i = 0; i < tags.size(); ++i) expected += format(i ? ", `{}`" : "`{}`", tags[i]);
    if (tag->is_string()) {
        const auto& text = tag->get_ref<const std::string&>();
        // The comparison is exact, so `Text` does not match `text`. The answer is the position in
        // `tags`, and callers branch on that number.
        for (std::size_t i = 0; i < tags.size(); ++i) {
            if (text == tags[i]) return i;
        }
        return fail(format("unknown variant `{}`, expected {} in {}", text, expected, record));
    }
    // Parsed non-negative integers have the unsigned type, so -1 skips this branch and is refused
    // as a wrong type. With two tags, 0 and 1 are taken and 2 is an invalid value.
    if (accepts_index && tag->is_number_unsigned()) {
        auto index = tag->get<std::uint64_t>();
        if (index < tags.size()) return static_cast<std::size_t>(index);
        return fail(format("invalid value: {}, expected variant index 0 <= i < {} in {}", shown(*tag),
                           std::to_string(tags.size()), record));
    }
    return invalid_type(*tag, format("variant identifier ({})", expected), record);
}

// read_part takes position 0 as text and the other as file, so this order must stay in step with
// its branches. It is also the order of the alternatives in MultipartPart.
constexpr std::array<std::string_view, 2> PART_TAGS = {"text", "file"};
constexpr std::array<std::string_view, 3> TEXT_PART_KEYS = {"name", "value", "contentType"};
constexpr std::array<std::string_view, 4> FILE_PART_KEYS = {"name", "path", "fileName", "contentType"};

// The tag is read first because it decides which key table applies. An array is then opened with
// offset 1 to step over the tag: `["file","n","/p","f",null]` has five elements for four keys. In
// an object the tag sits under its own key, outside the table, so the offset is 0.
Result<MultipartPart> read_part(const Json& value) {
    auto tag = read_tag(value, "MultipartPart", PART_TAGS, true);
    if (!tag) return tag.error();
    if (*tag == 0) {
        auto reader = open_record(value, "`MultipartPart` text", TEXT_PART_KEYS, value.is_array() ? 1 : 0);
        if (!reader) return reader.error();
        auto name = reader->text(0);
        if (!name) return name.error();
        auto text = reader->text(1);
        if (!text) return text.error();
        auto type = reader->optional_text(2);
        if (!type) return type.error();
        return MultipartPart(TextPart{std::move(*name), std::move(*text), std::move(*type)});
    }
    auto reader = open_record(value, "`MultipartPart` file", FILE_PART_KEYS, value.is_array() ? 1 : 0);
    if (!reader) return reader.error();
    auto name = reader->text(0);
    if (!name) return name.error();
    auto path = reader->text(1);
    if (!path) return path.error();
    auto file_name = reader->text(2);
    if (!file_name) return file_name.error();
    auto type = reader->optional_text(3);
    if (!type) return type.error();
    return MultipartPart(FilePart{std::move(*name), std::move(*path), std::move(*file_name), std::move(*type)});
}

// The positions are the case numbers in read_body and follow the alternatives of RequestBody. An
// entry moved here without its case would read one kind of body as another.
constexpr std::array<std::string_view, 5> BODY_TAGS = {"none", "text", "urlencoded", "multipart", "file"};
constexpr std::array<std::string_view, 1> TEXT_KEYS = {"text"};
constexpr std::array<std::string_view, 1> FIELDS_KEYS = {"fields"};
constexpr std::array<std::string_view, 1> PARTS_KEYS = {"parts"};
constexpr std::array<std::string_view, 2> FILE_KEYS = {"path", "contentType"};

// Takes the tag as a string only; a number that would select a part in read_part is refused here
// as a wrong type.
Result<RequestBody> read_body(const Json& value) {
    auto tag = read_tag(value, "RequestBody", BODY_TAGS, false);
    if (!tag) return tag.error();
    std::size_t offset = value.is_array() ? 1 : 0;
    switch (*tag) {
    case 0: {
        // This kind has no key table, so open_record is not used and the array length is checked
        // by hand: `["none"]` is read, a second element is refused. Extra keys of an object are
        // ignored, as in the other kinds.
        if (value.is_array() && value.size() != 1) {
            return fail(format("invalid length {}, expected `RequestBody` none with 1 element",
                               std::to_string(value.size())));
        }
        return RequestBody(NoBody{});
    }
    case 1: {
        auto reader = open_record(value, "`RequestBody` text", TEXT_KEYS, offset);
        if (!reader) return reader.error();
        auto text = reader->text(0);
        if (!text) return text.error();
        return RequestBody(TextBody{std::move(*text)});
    }
    case 2: {
        auto reader = open_record(value, "`RequestBody` urlencoded", FIELDS_KEYS, offset);
        if (!reader) return reader.error();
        auto fields = reader->list<FormField>(0, [](const Json& item) { return read_pair<FormField>(item, "FormField"); });
        if (!fields) return fields.error();
        return RequestBody(UrlencodedBody{std::move(*fields)});
    }
    case 3: {
        auto reader = open_record(value, "`RequestBody` multipart", PARTS_KEYS, offset);
        if (!reader) return reader.error();
        auto parts = reader->list<MultipartPart>(0, read_part);
        if (!parts) return parts.error();
        return RequestBody(MultipartBody{std::move(*parts)});
    }
    // Position 4, `file`. read_tag answers nothing above the last tag, so no other number gets
    // here.
    default: {
        auto reader = open_record(value, "`RequestBody` file", FILE_KEYS, offset);
        if (!reader) return reader.error();
        auto path = reader->text(0);
        if (!path) return path.error();
        auto type = reader->optional_text(1);
        if (!type) return type.error();
        return RequestBody(FileBody{std::move(*path), std::move(*type)});
    }
    }
}

// The indexes 0 to 8 in read_request_spec refer to this order, and the array form of a request
// uses it too.
constexpr std::array<std::string_view, 9> SPEC_KEYS = {
    "requestId", "method", "url", "headers", "body", "timeoutMs", "followRedirects", "maxRedirects", "verifySsl",
};

}  // namespace

// Fields are read in table order and the first failure ends the read, so with several bad fields
// the earliest in the table is reported, and a partly filled spec is not returned. Only presence,
// type and integer range are checked: an empty URL or a timeout of 0 passes.
Result<HttpRequestSpec> read_request_spec(const Json& value) {
    auto reader = open_record(value, "HttpRequestSpec", SPEC_KEYS);
    if (!reader) return reader.error();
    HttpRequestSpec spec;
    auto id = reader->text(0);
    if (!id) return id.error();
    spec.request_id = std::move(*id);
    auto method = reader->text(1);
    if (!method) return method.error();
    spec.method = std::move(*method);
    auto url = reader->text(2);
    if (!url) return url.error();
    spec.url = std::move(*url);
    auto headers = reader->list<HttpHeader>(3, [](const Json& item) { return read_pair<HttpHeader>(item, "HttpHeader"); });
    if (!headers) return headers.error();
    spec.headers = std::move(*headers);
    // Fetched without a type check, since a body may be an object or an array; read_tag refuses
    // the other types, null among them.
    auto body_value = reader->required(4);
    if (!body_value) return body_value.error();
    auto body = read_body(**body_value);
    if (!body) return body.error();
    spec.body = std::move(*body);
    auto timeout = reader->unsigned_integer(5);
    if (!timeout) return timeout.error();
    spec.timeout_ms = *timeout;
    auto follow = reader->boolean(6);
    if (!follow) return follow.error();
    spec.follow_redirects = *follow;
    auto max_redirects = reader->unsigned_integer(7);
    if (!max_redirects) return max_redirects.error();
    spec.max_redirects = *max_redirects;
    auto verify = reader->boolean(8);
    if (!verify) return verify.error();
    spec.verify_ssl = *verify;
    return spec;
}

// Opens nothing and checks nothing. Paths keep the order of the parts, a path named twice appears
// twice, and a body without files gives an empty list.
std::vector<std::string> body_file_paths(const RequestBody& body) {
    std::vector<std::string> paths;
    if (const auto* file = std::get_if<FileBody>(&body)) paths.push_back(file->path);
    if (const auto* form = std::get_if<MultipartBody>(&body)) {
        for (const auto& part : form->parts) {
            if (const auto* file_part = std::get_if<FilePart>(&part)) paths.push_back(file_part->path);
        }
    }
    return paths;
}

}  // namespace vl::http
