// The editor's document of a large text, made a slice at a time so the page keeps drawing.
import { useEffect, useMemo, useState } from "react";
import { Text } from "@codemirror/state";
import { textLines } from "../responseBody";
import { framePacer } from "./decodeInSlices";
import type { ShownText } from "./prettyText";

/** A text from this many characters on is split into the editor's lines a slice per frame. */
const DOC_SLICE_CHARS = 1 << 18;

/**
 * The editor's document for `shown`, made a slice at a time with a frame for the page between
 * when due (null when `cancelled` says so). The editor is then made with it at once: filled part
 * by part instead, each part cost more the nearer the view was to the document's end.
 */
export async function documentInSlices(shown: ShownText, cancelled: () => boolean): Promise<Text | null> {
  let doc = Text.empty;
  const pause = framePacer();
  // A text's slice ends after a line end, so its last line is empty and the next slice's first
  // line takes its place; a slice of lines after the first starts on a line of its own.
  const slices = typeof shown === "string" ? textSlices(shown) : shown.map((lines, i) => (i === 0 ? lines : ["", ...lines]));
  for (const lines of slices) {
    doc = doc.append(Text.of(lines));
    const paused = pause();
    if (paused) {
      await paused;
      if (cancelled()) return null;
    }
  }
  return doc;
}

/** The lines of a text a slice of about `DOC_SLICE_CHARS` at a time, each slice but the last ending with an empty line. */
function* textSlices(text: string): Generator<string[]> {
  for (let at = 0; at < text.length; ) {
    const newline = text.indexOf("\n", at + DOC_SLICE_CHARS);
    const end = newline < 0 ? text.length : newline + 1;
    yield textLines(text.slice(at, end));
    at = end;
  }
}

/** The document of `shown` (a short text's at once), or null while it is made. */
export function useDocument(shown: ShownText | null): Text | null {
  const sliced = shown !== null && (typeof shown !== "string" || shown.length > DOC_SLICE_CHARS);
  const now = useMemo(() => (shown === null || sliced ? null : Text.of(textLines(shown as string))), [shown, sliced]);
  const [made, setMade] = useState<{ of: ShownText; doc: Text } | null>(null);
  useEffect(() => {
    if (shown === null || !sliced) return;
    let stopped = false;
    void documentInSlices(shown, () => stopped).then((doc) => !stopped && doc && setMade({ of: shown, doc }));
    return () => {
      stopped = true;
    };
  }, [shown, sliced]);
  return now ?? (shown !== null && made?.of === shown ? made.doc : null);
}
