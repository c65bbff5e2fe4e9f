// Reference answers from the C library, for the known-answer test of our envelopes and keys.
// Arguments and answers are hexadecimal; one operation per run.
#include <sodium.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

// Two digits make one byte, so half the length is enough room. With no end pointer given, the
// library fails on a character that is not hexadecimal or on an odd digit count, and the program
// ends with status 2. An empty argument is valid and gives no bytes.
static Bytes from_hex(const char* hex) {
    Bytes out(std::strlen(hex) / 2);
    size_t len = 0;
    if (sodium_hex2bin(out.data(), out.size(), hex, std::strlen(hex), nullptr, &len, nullptr) != 0) std::exit(2);
    out.resize(len);
    return out;
}

// The extra character is for the terminating zero that the library writes. The result doubles as
// the exit status of main.
static int print_hex(const Bytes& bytes) {
    std::string hex(bytes.size() * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), bytes.data(), bytes.size());
    std::printf("%s\n", hex.c_str());
    return 0;
}

int main(int argc, char** argv) {
    // sodium_init answers 1 when it has already run, so just a negative value is a failure.
    if (sodium_init() < 0 || argc < 2) return 2;
    const std::string op = argv[1];
    // The count includes the program's name and the operation, so 6 means four operands. A wrong
    // count matches no branch and ends in status 2.
    if (op == "seal" && argc == 6) {  // key nonce ad message
        Bytes key = from_hex(argv[2]), nonce = from_hex(argv[3]), ad = from_hex(argv[4]), msg = from_hex(argv[5]);
        Bytes out(msg.size() + crypto_aead_xchacha20poly1305_ietf_ABYTES);
        unsigned long long out_len = 0;
        // The authentication tag is appended to the ciphertext, hence the larger buffer. The null
        // is a parameter this cipher does not use.
        crypto_aead_xchacha20poly1305_ietf_encrypt(out.data(), &out_len, msg.data(), msg.size(), ad.data(), ad.size(),
                                                   nullptr, nonce.data(), key.data());
        out.resize(out_len);
        return print_hex(out);
    }
    if (op == "open" && argc == 6) {  // key nonce ad ciphertext
        Bytes key = from_hex(argv[2]), nonce = from_hex(argv[3]), ad = from_hex(argv[4]), ct = from_hex(argv[5]);
        // Input shorter than the tag would make the subtraction below wrap around.
        if (ct.size() < crypto_aead_xchacha20poly1305_ietf_ABYTES) return 1;
        Bytes out(ct.size() - crypto_aead_xchacha20poly1305_ietf_ABYTES);
        unsigned long long out_len = 0;
        // A failed authentication is an answer and not a misuse: it prints "fail" and exits with
        // 0.
        if (crypto_aead_xchacha20poly1305_ietf_decrypt(out.data(), &out_len, nullptr, ct.data(), ct.size(), ad.data(),
                                                       ad.size(), nonce.data(), key.data()) != 0) {
            std::printf("fail\n");
            return 0;
        }
        out.resize(out_len);
        return print_hex(out);
    }
    if (op == "argon2id" && argc == 6) {  // password salt opslimit memlimit
        Bytes password = from_hex(argv[2]), salt = from_hex(argv[3]), out(32);
        if (salt.size() != crypto_pwhash_SALTBYTES) return 2;
        // The two limits are read as decimal numbers, unlike the hexadecimal operands, and the
        // memory limit is in bytes. The call can fail when that memory is not available, which
        // gives status 1.
        if (crypto_pwhash(out.data(), out.size(), reinterpret_cast<const char*>(password.data()), password.size(),
                          salt.data(), std::strtoull(argv[4], nullptr, 10), std::strtoull(argv[5], nullptr, 10),
                          crypto_pwhash_ALG_ARGON2ID13) != 0)
            return 1;
        return print_hex(out);
    }
    if (op == "kdf" && argc == 5) {  // master subkey-id context
        Bytes master = from_hex(argv[2]), out(32);
        // The context is taken as plain text. The library reads a fixed number of characters from
        // it, so its length must match exactly.
        if (master.size() != crypto_kdf_KEYBYTES || std::strlen(argv[4]) != crypto_kdf_CONTEXTBYTES) return 2;
        crypto_kdf_derive_from_key(out.data(), out.size(), std::strtoull(argv[3], nullptr, 10), argv[4], master.data());
        return print_hex(out);
    }
    if (op == "hash32" && argc == 3) {
        Bytes in = from_hex(argv[2]), out(32);
        // The null and zero mean that the hash uses no key.
        crypto_generichash(out.data(), out.size(), in.data(), in.size(), nullptr, 0);
        return print_hex(out);
    }
    if (op == "public" && argc == 3) {
        Bytes secret = from_hex(argv[2]), out(crypto_scalarmult_BYTES);
        if (secret.size() != crypto_scalarmult_SCALARBYTES || crypto_scalarmult_base(out.data(), secret.data()) != 0) return 2;
        return print_hex(out);
    }
    if (op == "boxseal" && argc == 4) {  // public-key message
        Bytes pk = from_hex(argv[2]), msg = from_hex(argv[3]), out(msg.size() + crypto_box_SEALBYTES);
        // Sealing makes a fresh key pair each time, so the same input gives a different answer on
        // each run; a test can check it by opening it, not by comparing.
        if (pk.size() != crypto_box_PUBLICKEYBYTES || crypto_box_seal(out.data(), msg.data(), msg.size(), pk.data()) != 0) return 2;
        return print_hex(out);
    }
    if (op == "boxopen" && argc == 5) {  // public-key secret-key sealed
        Bytes pk = from_hex(argv[2]), sk = from_hex(argv[3]), sealed = from_hex(argv[4]);
        if (pk.size() != crypto_box_PUBLICKEYBYTES || sk.size() != crypto_box_SECRETKEYBYTES) return 2;
        if (sealed.size() < crypto_box_SEALBYTES) return 1;
        Bytes out(sealed.size() - crypto_box_SEALBYTES);
        // The public key is needed besides the secret one because the nonce is derived from it and
        // the sender's one-time key.
        if (crypto_box_seal_open(out.data(), sealed.data(), sealed.size(), pk.data(), sk.data()) != 0) {
            std::printf("fail\n");
            return 0;
        }
        return print_hex(out);
    }
    // Reached by an unknown operation or a wrong number of operands.
    return 2;
}
