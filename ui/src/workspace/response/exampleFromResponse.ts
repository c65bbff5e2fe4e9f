// A response kept as an example under its request.
import { bytesToBase64, joinBody, type HttpResponse } from "../../shared/http";
import type { ExamplePayload } from "../../shared/records/examplePayload";
import type { RequestPayload } from "../../shared/records/requestPayload";
import { decodeResponseBody } from "../../request/responseBody";

/** Example bodies are kept up to this many characters. */
export const EXAMPLE_BODY_LIMIT = 2_000_000;
export const EXAMPLE_TOO_LARGE = "This response is too large to save as an example (2 MB max).";

/** The example's payload, or "too-large" when its body does not fit. */
export function exampleFromResponse(request: RequestPayload, response: HttpResponse): Omit<ExamplePayload, "schemaVersion"> | "too-large" {
  const decoded = decodeResponseBody(response.body, response.headers);
  const body = decoded.kind === "text" ? decoded.text : bytesToBase64(joinBody(response.body));
  if (body.length > EXAMPLE_BODY_LIMIT) return "too-large";
  return {
    name: `${request.name} – ${response.status}`.slice(0, 200),
    request: { method: request.method, url: request.url, headers: request.headers, body: request.body },
    response: {
      status: Math.min(599, Math.max(100, response.status)),
      statusText: response.statusText.slice(0, 200),
      headers: response.headers.map((h) => ({ key: h.name, value: h.value })),
      body,
      bodyEncoding: decoded.kind === "text" ? "utf8" : "base64",
      responseTimeMs: Math.round(response.timings.totalMs),
    },
  };
}
