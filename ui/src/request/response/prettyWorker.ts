// Pretty-prints a large body away from the page: JSON or XML text in, the indented text out (or
// null where it does not parse).
import { prettyJson, prettyXml } from "../responseBody";

const scope = self as unknown as {
  postMessage(message: string | null): void;
  onmessage: ((event: MessageEvent<{ language: "json" | "xml"; text: string }>) => void) | null;
};

scope.onmessage = ({ data }) => scope.postMessage((data.language === "json" ? prettyJson(data.text) : prettyXml(data.text)) ?? null);
