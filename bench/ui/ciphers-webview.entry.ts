// What a restart's ciphers cost in the program's web view, cold and warm: the plain JavaScript
// forms (withoutLibrary.ts) against libsodium's, and loading the library itself.
import { loadCrypto } from "../../ui/src/crypto/sodium";
import { aeadOpen, aeadSeal, publicKeyOf, sealedBoxOpen, sealedBoxSeal } from "../../ui/src/crypto/withoutLibrary";

const time = <T>(run: () => T): [number, T] => {
  const start = performance.now();
  const value = run();
  return [performance.now() - start, value];
};

(window as unknown as Record<string, unknown>).__vlCiphersBench = async () => {
  const out: Record<string, string> = {};
  const key = new Uint8Array(32).fill(1);
  const nonce = new Uint8Array(24).fill(2);
  const ad = new TextEncoder().encode("vlr|local|items|0190d8a4-7c1e-7a00-8000-0000000000a1");
  const message = new Uint8Array(400).fill(65);
  const secret = new Uint8Array(32).fill(5);
  const [firstPublic, publicKey] = time(() => publicKeyOf(secret));
  out.plainFirstPublicKey = firstPublic.toFixed(1);
  const sealed = sealedBoxSeal(key, publicKey);
  out.plainSealedBoxOpen = time(() => sealedBoxOpen(sealed, publicKey, secret))[0].toFixed(1);
  const ciphertext = aeadSeal(key, ad, message, nonce);
  out.plainFirstOpen = time(() => aeadOpen(key, ad, ciphertext, nonce))[0].toFixed(2);
  out.plain4000Opens = time(() => {
    for (let i = 0; i < 4000; i++) aeadOpen(key, ad, ciphertext, nonce);
  })[0].toFixed(1);
  out.plain4000OpensAgain = time(() => {
    for (let i = 0; i < 4000; i++) aeadOpen(key, ad, ciphertext, nonce);
  })[0].toFixed(1);
  const loadStart = performance.now();
  const lib = await loadCrypto();
  out.libraryLoad = (performance.now() - loadStart).toFixed(1);
  out.libraryPublicKey = time(() => lib.crypto_scalarmult_base(secret))[0].toFixed(2);
  out.librarySealedBoxOpen = time(() => lib.crypto_box_seal_open(sealed, publicKey, secret))[0].toFixed(2);
  out.library4000Opens = time(() => {
    for (let i = 0; i < 4000; i++) lib.crypto_aead_xchacha20poly1305_ietf_decrypt(null, ciphertext, ad, nonce, key);
  })[0].toFixed(1);
  return out;
};
