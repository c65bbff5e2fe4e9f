#pragma once
// minisign signatures (Ed25519 over the file, or over its BLAKE2b-512 hash: the form minisign
// writes by default), checked with libsodium against one public key.

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace vl::updater {

struct PublicKey {
    std::array<unsigned char, 8> key_id{};
    std::array<unsigned char, 32> key{};
};

struct Signature {
    bool prehashed = false;
    std::array<unsigned char, 8> key_id{};
    std::array<unsigned char, 64> signature{};
    std::string trusted_comment;
    std::array<unsigned char, 64> global_signature{};
};

// The key as the build setting gives it: the Base64 of a minisign public key file (its comment
// line and key line), the file's text itself, or its key line alone.
Result<PublicKey> parse_public_key(std::string_view text);

// A signature file's text (four lines), or its Base64.
Result<Signature> parse_signature(std::string_view text);

// Checks the signature of the exact bytes of `file` (and the signed trusted comment) against
// `key`. A signature by another key, of other bytes, or with an altered comment is refused.
Result<Unit> verify_file(const std::filesystem::path& file, const Signature& signature, const PublicKey& key);

}  // namespace vl::updater
