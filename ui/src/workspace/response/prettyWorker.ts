// Pretty-prints a large body away from the page: JSON or XML in, the indented text's lines out.
// Given text, it answers false where the text does not parse; given the body's bytes, it decodes
// them here and answers the decoded text's lines where they do not parse, so the page never holds
// the whole text. The lines go as separate strings, a slice of them a message (each taken in on
// the page between frames), then true: the editor's document is made from them without a split
// on the page, and the web view's copy of a message keeps one string for a line repeated in it
// (a closing bracket, a repeated value), where a split of the whole text holds a string per line.
import type { BodyBytes } from "../../shared/http";
import { decodeText, prettyJson, prettyXml, textLines } from "../../request/responseBody";

export type PrettyRequest = { language: "json" | "xml" } & ({ text: string } | { body: BodyBytes; charset: string });

/** A slice of the answer's lines, or its end: true after the lines, false for a text that does not parse. */
export type PrettyMessage = readonly string[] | boolean;

/** Lines sent in one message. */
const LINES_PER_MESSAGE = 1 << 14;

const scope = self as unknown as {
  postMessage(message: PrettyMessage): void;
  onmessage: ((event: MessageEvent<PrettyRequest>) => void) | null;
};

scope.onmessage = ({ data }) => {
  const text = "text" in data ? data.text : decodeText(data.body, data.charset);
  const pretty = (data.language === "json" ? prettyJson(text) : prettyXml(text)) ?? ("text" in data ? undefined : text);
  if (pretty === undefined) return scope.postMessage(false);
  const lines = textLines(pretty);
  for (let at = 0; at < lines.length; at += LINES_PER_MESSAGE) scope.postMessage(lines.slice(at, at + LINES_PER_MESSAGE));
  scope.postMessage(true);
};
