// The text a body view shows: pretty-printed JSON or XML, small bodies at once, larger ones in a
// worker so the page keeps drawing (where there are no workers, on the page).
import { useEffect, useMemo, useState } from "react";
import { prettyJson, prettyXml, type BodyLanguage } from "../responseBody";

/** From this many characters on, pretty-printing runs in a worker. */
export const PRETTY_IN_WORKER_FROM = 1 << 20;

function prettyNow(language: BodyLanguage, text: string): string {
  if (language === "json") return prettyJson(text) ?? text;
  if (language === "xml") return prettyXml(text) ?? text;
  return text;
}

function prettyInWorker(language: "json" | "xml", text: string): { answer: Promise<string>; stop(): void } {
  const worker = new Worker(new URL("./prettyWorker.ts", import.meta.url), { type: "module" });
  const answer = new Promise<string>((done) => {
    worker.onmessage = (event: MessageEvent<string | null>) => done(event.data ?? text);
    // A worker that cannot run leaves the text as it is.
    worker.onerror = () => done(text);
  }).finally(() => worker.terminate());
  worker.postMessage({ language, text });
  return { answer, stop: () => worker.terminate() };
}

/** The text to show, or null while a worker is still pretty-printing it. */
export function usePrettyText(pretty: boolean, language: BodyLanguage, text: string): string | null {
  const offPage = pretty && (language === "json" || language === "xml") && text.length >= PRETTY_IN_WORKER_FROM && typeof Worker === "function";
  const now = useMemo(() => (offPage ? null : pretty ? prettyNow(language, text) : text), [offPage, pretty, language, text]);
  const [done, setDone] = useState<{ of: string; language: BodyLanguage; shown: string } | null>(null);
  useEffect(() => {
    if (!offPage) return;
    const run = prettyInWorker(language as "json" | "xml", text);
    let stopped = false;
    void run.answer.then((shown) => !stopped && setDone({ of: text, language, shown }));
    return () => {
      stopped = true;
      run.stop();
    };
  }, [offPage, language, text]);
  if (now !== null) return now;
  return done?.of === text && done.language === language ? done.shown : null;
}
