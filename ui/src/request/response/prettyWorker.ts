// Pretty-prints a large body away from the page: JSON or XML in, the indented text out. Given
// text, it answers null where the text does not parse; given the body's bytes, it decodes them
// here and answers the decoded text where it does not parse, so the page never holds it.
import type { BodyBytes } from "../../shared/http";
import { decodeText, prettyJson, prettyXml } from "../responseBody";

export type PrettyRequest = { language: "json" | "xml" } & ({ text: string } | { body: BodyBytes; charset: string });

const scope = self as unknown as {
  postMessage(message: string | null): void;
  onmessage: ((event: MessageEvent<PrettyRequest>) => void) | null;
};

scope.onmessage = ({ data }) => {
  const text = "text" in data ? data.text : decodeText(data.body, data.charset);
  const pretty = data.language === "json" ? prettyJson(text) : prettyXml(text);
  scope.postMessage(pretty ?? ("text" in data ? null : text));
};
