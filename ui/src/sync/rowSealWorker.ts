// The worker that seals the local store's rows under the user's local key.
import { loadCrypto } from "../crypto/sodium";
import { createRowCipher } from "./localStoreCipher";
import { serveSealing, type SealRequest, type SealResponse } from "./rowSealer";

serveSealing(self as unknown as { postMessage(message: SealResponse): void; onmessage: ((event: MessageEvent<SealRequest>) => unknown) | null }, async (key) => {
  await loadCrypto();
  return createRowCipher(key);
});
