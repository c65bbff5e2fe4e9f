// The text a body view shows: pretty-printed JSON or XML, small bodies at once, larger ones in a
// worker so the page keeps drawing (where there are no workers, on the page). The worker answers
// the text's lines, which are put into the editor's document as they come; a large JSON body's
// first lines are shown meanwhile.
import { useEffect, useMemo, useState } from "react";
import { Text } from "@codemirror/state";
import type { BodyBytes } from "../../shared/http";
import { nextFrame } from "../../shared/nextTask";
import { decodeText, prettyJson, prettyXml, type BodyLanguage } from "../../request/responseBody";
import { withLines, type ShownText } from "./documentInSlices";
import { prettyJsonHead } from "./prettyHead";
import type { PrettyMessage, PrettyRequest } from "./prettyWorker";

/** From this many characters on, pretty-printing runs in a worker. */
export const PRETTY_IN_WORKER_FROM = 1 << 20;

function prettyNow(language: BodyLanguage, text: string): string {
  if (language === "json") return prettyJson(text) ?? text;
  if (language === "xml") return prettyXml(text) ?? text;
  return text;
}

/** The worker's answer; `otherwise` where it has none or cannot run. The worker ends with its answer. */
function prettyInWorker(request: PrettyRequest, otherwise: () => string): { answer: Promise<ShownText>; stop(): void } {
  const worker = new Worker(new URL("./prettyWorker.ts", import.meta.url), { type: "module" });
  const answer = new Promise<ShownText>((done) => {
    // The lines go into the document as they come, a slice a message.
    let doc: Text | null = null;
    worker.onmessage = ({ data }: MessageEvent<PrettyMessage>) => {
      if (typeof data !== "boolean") doc = withLines(doc, data);
      else done(data && doc ? doc : otherwise());
    };
    // Where the worker cannot run, the page does without it.
    worker.onerror = () => done(otherwise());
  }).finally(() => worker.terminate());
  // The worker gets a copy of the bytes to own (the page keeps its own for saving and copying).
  if ("body" in request) {
    const body = request.body.map((part) => part.slice());
    worker.postMessage({ ...request, body }, body.map((part) => part.buffer));
  } else worker.postMessage(request);
  return { answer, stop: () => worker.terminate() };
}

/** The answer of the work `start` makes for `key` (null while it runs, and for no key). */
function useWorkerAnswer<K>(key: K | null, start: (key: K) => { answer: Promise<ShownText>; stop(): void }, afterFrame = false): ShownText | null {
  const [done, setDone] = useState<{ of: K; shown: ShownText } | null>(null);
  useEffect(() => {
    if (key === null) return;
    let stopped = false;
    let run: { answer: Promise<ShownText>; stop(): void } | null = null;
    const begin = () => {
      if (stopped) return;
      run = start(key);
      void run.answer.then((shown) => !stopped && setDone({ of: key, shown }));
    };
    if (afterFrame) void nextFrame().then(begin);
    else begin();
    return () => {
      stopped = true;
      run?.stop();
    };
  }, [key, start, afterFrame]);
  return key !== null && done?.of === key ? done.shown : null;
}

const prettyTextInWorker = (request: { language: "json" | "xml"; text: string }) => prettyInWorker(request, () => request.text);

/** The text to show, or null while a worker is still pretty-printing it. */
export function usePrettyText(pretty: boolean, language: BodyLanguage, text: string): ShownText | null {
  const offPage = pretty && (language === "json" || language === "xml") && text.length >= PRETTY_IN_WORKER_FROM && typeof Worker === "function";
  const now = useMemo(() => (offPage ? null : pretty ? prettyNow(language, text) : text), [offPage, pretty, language, text]);
  const key = useMemo(() => (offPage ? { language: language as "json" | "xml", text } : null), [offPage, language, text]);
  const answer = useWorkerAnswer(key, prettyTextInWorker);
  return now ?? answer;
}

/** A body that the worker decodes and pretty-prints from its bytes, so the page holds only the result. */
export interface PrettyBytes {
  body: BodyBytes;
  charset: string;
  language: "json" | "xml";
}

const prettyBytesInWorker = ({ body, charset, language }: PrettyBytes) =>
  prettyInWorker({ language, body, charset }, () => prettyNow(language, decodeText(body, charset)));

/** Bytes of a JSON body read on the page for its first lines. */
const HEAD_BYTES = 1 << 16;
/** Lines shown before the whole: more than a pane holds. */
const HEAD_LINES = 200;

/** The first lines of a JSON body's pretty form, from its start alone (null where they cannot be told so). */
function prettyHeadOf({ body, charset, language }: PrettyBytes): Text | null {
  const first = body[0];
  if (language !== "json" || !first) return null;
  let start: string;
  try {
    start = new TextDecoder(charset).decode(first.subarray(0, HEAD_BYTES), { stream: true });
  } catch {
    return null;
  }
  const lines = prettyJsonHead(start, HEAD_LINES);
  return lines && lines.length > 0 ? Text.of(lines) : null;
}

/**
 * Where workers run: the pretty text of `body` (null while it is made, and for no body). While
 * the worker runs, the first lines of a JSON body are shown: the whole goes on from them.
 */
export function usePrettyBytes(body: PrettyBytes | null): ShownText | null {
  const head = useMemo(() => (body ? prettyHeadOf(body) : null), [body]);
  // The first lines are drawn before the worker is made and handed its copy of the body.
  return useWorkerAnswer(body, prettyBytesInWorker, head !== null) ?? head;
}
