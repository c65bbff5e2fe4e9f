// Import first in jsdom suites that run the cryptographic library: under jsdom the encoder's
// arrays come from another realm than the one libsodium checks against, so they are copied into
// this one, as the web view's own encoder gives them.
const Encoder = globalThis.TextEncoder;
globalThis.TextEncoder = class extends Encoder {
  override encode(text?: string) {
    return new Uint8Array(super.encode(text));
  }
};
