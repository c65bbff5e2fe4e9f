// Envelope sealing and opening on the main thread, and one Argon2id derivation at the defaults.
// Run from ui/:  npx vitest bench --run --dir ../bench/ui
// Items per second = the reported hz × 10,000 for the envelope tasks.
import { bench, describe } from "vitest";
import { decryptEnvelope, encryptEnvelope } from "../../ui/src/crypto/envelope";
import { itemLabel } from "../../ui/src/crypto/labels";
import { loadCrypto } from "../../ui/src/crypto/sodium";
import { derivePassphraseKey, newKdfParams } from "../../ui/src/crypto/userKeys";
import type { EnvelopeV1 } from "../../ui/src/shared/records/envelope";

const ITEMS = 10_000;
const WS = "0190d8a4-7c1e-7a00-8000-000000000001";

await loadCrypto();

const key = new Uint8Array(32).fill(3);
// A request payload of about 2 KB of JSON text.
const payload = {
  schemaVersion: 1,
  name: "Create order",
  method: "POST",
  url: "https://api.example.test/v1/orders?expand=items",
  headers: Array.from({ length: 8 }, (_, i) => ({ id: `h${i}`, key: `X-Header-${i}`, value: "v".repeat(40), enabled: true })),
  body: { mode: "raw", rawLanguage: "json", raw: JSON.stringify({ note: "x".repeat(900) }) },
};
const labels = Array.from({ length: ITEMS }, (_, i) => itemLabel(WS, `0190d8a4-7c1e-7a00-8000-${String(i).padStart(12, "0")}`, "request"));
const sealed: EnvelopeV1[] = labels.map((label) => encryptEnvelope(key, 1, label, payload));

describe(`${ITEMS} item envelopes of ${JSON.stringify(payload).length} bytes`, () => {
  bench("seal", () => {
    for (const label of labels) encryptEnvelope(key, 1, label, payload);
  }, { iterations: 5, time: 0 });

  bench("open", () => {
    for (let i = 0; i < ITEMS; i++) decryptEnvelope(key, labels[i]!, sealed[i]!);
  }, { iterations: 5, time: 0 });
});

describe("Argon2id, opsLimit 3, memLimit 64 MiB", () => {
  const kdf = newKdfParams();
  bench("derivePassphraseKey", () => {
    derivePassphraseKey("correct horse battery staple", kdf);
  }, { iterations: 5, time: 0 });
});
