/*
 * Turns the text forms of minisign keys and signatures into fixed-size bytes and checks a file
 * against them. Both parsers unwrap the text with file_text, split it with lines_of and decode
 * with from_base64, accepting only exact line counts and sizes, so verify_file can rely on filled
 * arrays. verify_file then makes two checks with the same key: one on the file, one on the first
 * signature together with the trusted comment.
 */
#include "updater/minisign.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <optional>
#include <vector>

#include <sodium.h>

namespace vl::updater {
namespace {

constexpr std::string_view UNTRUSTED = "untrusted comment:";
// Ends in a space, unlike UNTRUSTED, because the text after it is signed and must start at the
// exact character.
constexpr std::string_view TRUSTED = "trusted comment: ";

std::string_view trim(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

std::optional<std::string> from_base64(std::string_view text) {
    text = trim(text);
    // Four characters give three bytes, and the extra 3 leave room for an incomplete group: a
    // 56-character key line gets 45 bytes, of which 42 are used and kept by the resize.
    std::string out(text.size() / 4 * 3 + 3, '\0');
    std::size_t length = 0;
    // No characters are set to be ignored and no end pointer is passed, so a blank or line break
    // inside the text makes the decoding fail.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                          &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
        return std::nullopt;
    out.resize(length);
    return out;
}

// The lines are views into `text`, which must outlive them; the parsers keep `file` in a local for
// this. Blank lines are dropped, but blanks at the end of a line stay, since the trusted comment
// is signed with them.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto end = text.find('\n');
        auto line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!trim(line).empty()) lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// The setting may be the Base64 of the file's text; the file's own text begins with its comment.
std::string file_text(std::string_view text) {
    text = trim(text);
    if (text.starts_with(UNTRUSTED)) return std::string(text);
    // A key line alone is also valid Base64, but does not decode to a comment, so it falls through
    // and is returned as it is.
    if (auto decoded = from_base64(text); decoded && trim(*decoded).starts_with(UNTRUSTED)) return *decoded;
    return std::string(text);
}

const Error BAD_KEY = fail("The update key is not a minisign public key");
const Error BAD_SIGNATURE = fail("The update's signature is not a minisign signature");

}  // namespace

Result<PublicKey> parse_public_key(std::string_view text) {
    auto file = file_text(text);
    auto lines = lines_of(file);
    if (!lines.empty() && lines.front().starts_with(UNTRUSTED)) lines.erase(lines.begin());
    if (lines.size() != 1) return BAD_KEY;
    auto bytes = from_base64(lines.front());
    // 42 bytes are 2 for the algorithm, 8 for the key id and 32 for the key.
    if (!bytes || bytes->size() != 42 || bytes->compare(0, 2, "Ed") != 0) return BAD_KEY;
    PublicKey key;
    std::memcpy(key.key_id.data(), bytes->data() + 2, 8);
    std::memcpy(key.key.data(), bytes->data() + 10, 32);
    return key;
}

Result<Signature> parse_signature(std::string_view text) {
    auto file = file_text(text);
    auto lines = lines_of(file);
    if (lines.size() != 4 || !lines[0].starts_with(UNTRUSTED) || !lines[2].starts_with(TRUSTED)) return BAD_SIGNATURE;
    auto bytes = from_base64(lines[1]);
    auto global = from_base64(lines[3]);
    // 74 bytes are 2 for the algorithm, 8 for the key id and 64 for the signature; the global
    // signature is 64 bytes alone.
    if (!bytes || bytes->size() != 74 || !global || global->size() != 64) return BAD_SIGNATURE;
    Signature signature;
    auto algorithm = bytes->substr(0, 2);
    // "ED" marks a signature over the file's hash, "Ed" one over the file itself. The case of the
    // second letter is the only difference.
    if (algorithm == "ED")
        signature.prehashed = true;
    else if (algorithm != "Ed")
        return BAD_SIGNATURE;
    std::memcpy(signature.key_id.data(), bytes->data() + 2, 8);
    std::memcpy(signature.signature.data(), bytes->data() + 10, 64);
    signature.trusted_comment = std::string(lines[2].substr(TRUSTED.size()));
    std::memcpy(signature.global_signature.data(), global->data(), 64);
    return signature;
}

Result<Unit> verify_file(const std::filesystem::path& file, const Signature& signature, const PublicKey& key) {
    // sodium_init answers 1 when it has already run, so only a negative value is a failure and
    // repeated calls are fine.
    if (sodium_init() < 0) return fail("The signature check could not start");
    // Comparing ids only gives a clearer message; the proof is in the checks below.
    if (signature.key_id != key.key_id) return fail("The update was signed with another key");

    std::ifstream in(file, std::ios::binary);
    if (!in) return fail("The downloaded update could not be read");
    std::vector<unsigned char> message;
    crypto_generichash_state hash;
    crypto_generichash_init(&hash, nullptr, 0, crypto_generichash_BYTES_MAX);
    std::vector<char> chunk(1 << 16);
    // The last read usually comes up short and sets the stream's fail state, yet gcount still
    // tells its bytes: 100000 bytes arrive as 65536 and then 34464. Without prehashing the whole
    // file is held in memory.
    while (in) {
        in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        auto got = static_cast<std::size_t>(in.gcount());
        auto* bytes = reinterpret_cast<const unsigned char*>(chunk.data());
        if (signature.prehashed)
            crypto_generichash_update(&hash, bytes, got);
        else
            message.insert(message.end(), bytes, bytes + got);
    }
    if (in.bad()) return fail("The downloaded update could not be read");
    if (signature.prehashed) {
        // From here `message` is what was signed: the 64-byte hash or the file's bytes.
        message.resize(crypto_generichash_BYTES_MAX);
        crypto_generichash_final(&hash, message.data(), message.size());
    }
    if (crypto_sign_verify_detached(signature.signature.data(), message.data(), message.size(), key.key.data()) != 0)
        return fail("The update's signature does not match: it was not installed");

    // The global signature covers the 64 signature bytes followed by the comment, which ties the
    // comment to this signature.
    std::vector<unsigned char> comment(signature.signature.begin(), signature.signature.end());
    comment.insert(comment.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
    if (crypto_sign_verify_detached(signature.global_signature.data(), comment.data(), comment.size(),
                                    key.key.data()) != 0)
        return fail("The update's signature comment was altered: it was not installed");
    return Unit{};
}

}  // namespace vl::updater
