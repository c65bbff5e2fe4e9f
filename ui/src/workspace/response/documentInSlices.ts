// The editor's document of a large text, made a slice at a time so the page keeps drawing.
import { useEffect, useMemo, useState } from "react";
import { Text } from "@codemirror/state";
import { textLines } from "../../request/responseBody";
import { bodyPacer } from "./decodeInSlices";

/** A text to show: whole, or the editor's document made from the worker's lines. */
export type ShownText = string | Text;

/** A text from this many characters on is split into the editor's lines a slice per frame. */
const DOC_SLICE_CHARS = 1 << 18;

/**
 * The editor's document for a text, its lines split a slice at a time with a frame for the page
 * between when due (null when `cancelled` says so). The editor is then made with it at once:
 * filled part by part instead, each part cost more the nearer the view was to the document's end.
 */
export async function documentInSlices(text: string, cancelled: () => boolean): Promise<Text | null> {
  let doc = Text.empty;
  const pause = bodyPacer();
  for (let at = 0; at < text.length; ) {
    const newline = text.indexOf("\n", at + DOC_SLICE_CHARS);
    const end = newline < 0 ? text.length : newline + 1;
    // A slice ends after a line end, so its last line is empty and the next slice's first line takes its place.
    doc = doc.append(Text.of(textLines(text.slice(at, end))));
    at = end;
    const paused = pause();
    if (paused) {
      await paused;
      if (cancelled()) return null;
    }
  }
  return doc;
}

/** The document with `lines` after its own (the first of them on a line of their own), or of them alone for none. */
export const withLines = (doc: Text | null, lines: readonly string[]): Text => (doc === null ? Text.of(lines) : doc.append(Text.of(["", ...lines])));

/** The document of `shown` (a short text's at once), or null while it is made. */
export function useDocument(shown: ShownText | null): Text | null {
  const text = typeof shown === "string" ? shown : null;
  const sliced = text !== null && text.length > DOC_SLICE_CHARS;
  const now = useMemo(() => (text === null ? (shown as Text | null) : sliced ? null : Text.of(textLines(text))), [shown, text, sliced]);
  const [made, setMade] = useState<{ of: string; doc: Text } | null>(null);
  useEffect(() => {
    if (text === null || !sliced) return;
    let stopped = false;
    void documentInSlices(text, () => stopped).then((doc) => !stopped && doc && setMade({ of: text, doc }));
    return () => {
      stopped = true;
    };
  }, [text, sliced]);
  return now ?? (text !== null && made?.of === text ? made.doc : null);
}
