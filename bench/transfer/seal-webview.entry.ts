// Bundled by seal-webview.mjs and run inside the program's page: the steps an import of 10,000
// requests takes on the page for each item, one at a time, with the web view's own engine: the
// payload's JSON text, sealing it for the service, its Base64, a copy as a worker would receive
// it, and checking the service's answers as the client does (the full parser, and the test that an
// answer is already in its record's form).
import "../../ui/src/shared/zodConfig";
import { newNonce, seal, sealTextBase64 } from "../../ui/src/crypto/aead";
import { toBase64, utf8 } from "../../ui/src/crypto/bytes";
import { encodeItemPayload } from "../../ui/src/crypto/envelope";
import { loadCrypto } from "../../ui/src/crypto/sodium";
import { PushResponse } from "../../ui/src/shared/api/records";
import { Envelope } from "../../ui/src/shared/records/envelope";
import { isExactRecord } from "../../ui/src/shared/records/exactRecord";
import { newId } from "../../ui/src/shared/variables/ids";
import { importPostmanCollection } from "../../ui/src/transfer/postmanCollection";
import { generatedCollection } from "../ui/collectionFixture";
import { keyRingFor } from "../ui/workspaceFixture";

type Figures = Record<string, number | string>;

async function sealBench(): Promise<Figures[]> {
  await loadCrypto();
  const { items } = importPostmanCollection(generatedCollection());
  const payloads = items.map((item) => item.payload);
  const workspaceId = newId();
  const keyRing = keyRingFor(workspaceId);
  const key = keyRing.current(workspaceId)!.key;
  const time = (run: () => void) => {
    const start = performance.now();
    run();
    return Math.round(performance.now() - start);
  };
  const rounds: Figures[] = [];
  for (let round = 0; round < 3; round++) {
    const texts: string[] = [];
    const sealed: { nonce: string; data: string }[] = [];
    const ids = payloads.map(() => newId());
    const figures: Figures = { items: payloads.length, nativeBase64: typeof (Uint8Array.prototype as { toBase64?: unknown }).toBase64 === "function" ? "yes" : "no" };
    figures.json = time(() => payloads.forEach((payload) => texts.push(JSON.stringify(payload))));
    figures.sealText = time(() => texts.forEach((text, i) => sealed.push(sealTextBase64(key, `label|${ids[i]}`, text))));
    // The library's own call, copying in and out of its memory.
    figures.sealCopying = time(() =>
      texts.forEach((text, i) => {
        const nonce = newNonce();
        sealed.push({ nonce: toBase64(nonce), data: toBase64(seal(key, `label|${ids[i]}`, utf8(text), nonce)) });
      }),
    );
    sealed.length = payloads.length;
    const bytes = texts.map((text) => new TextEncoder().encode(text));
    figures.base64Only = time(() => bytes.forEach((b) => toBase64(b)));
    figures.randomPerCall = time(() => payloads.forEach(() => crypto.getRandomValues(new Uint8Array(24))));
    figures.encodeItemPayload = time(() => payloads.forEach((payload, i) => encodeItemPayload({ workspaceId, itemId: ids[i]!, type: "request", keyRing }, payload)));
    figures.structuredClone = time(() => {
      for (let i = 0; i < payloads.length; i += 100) structuredClone(payloads.slice(i, i + 100));
    });
    // The answers to 100 batches, as the service gives them back for the items sealed above.
    const answers = [];
    for (let b = 0; b < payloads.length; b += 100) {
      const results = ids.slice(b, b + 100).map((id, i) => ({
        status: "ok",
        id,
        item: {
          id, workspaceId, type: "request", parentId: workspaceId, collectionId: workspaceId, sortKey: "a0",
          payload: { v: 1, kv: 1, ...sealed[b + i]! }, version: 1, seq: b + i, deleted: false,
          updatedAt: "2026-12-16T18:00:00.000Z", updatedBy: workspaceId,
        },
      }));
      answers.push(JSON.stringify({ results, workspaceSeq: b + 100 }));
    }
    const parsed: unknown[] = [];
    figures.answerJsonParse = time(() => answers.forEach((text) => parsed.push(JSON.parse(text))));
    figures.answerCheck = time(() => parsed.forEach((answer) => PushResponse.parse(answer)));
    figures.answerExactCheck = time(() => {
      if (!parsed.every((answer) => isExactRecord(PushResponse, answer))) throw new Error("An answer is not in its record's form");
    });
    figures.envelopeCheck = time(() => parsed.forEach((answer) => (answer as { results: { item: { payload: unknown } }[] }).results.forEach((r) => Envelope.parse(r.item.payload))));
    rounds.push(figures);
  }
  return rounds;
}

(window as unknown as { __vlSealBench: typeof sealBench }).__vlSealBench = sealBench;
