// What the response pane says about a response: status texts, sizes and times, error texts,
// cookies and the file name a body is saved under.
import type { HttpError, HttpErrorKind, HttpHeader } from "../../shared/http";
import { httpStatusTexts } from "../../shared/ui/httpStatus";
import type { TabResponseState } from "../send/responseStore";

export { httpStatusTexts, statusTone } from "../../shared/ui/httpStatus";

export const PREVIEW_IMAGE_TYPES = ["image/png", "image/jpeg", "image/gif", "image/webp", "image/svg+xml"] as const;
/** Above this, bodies are shown as plain text only. */
export const LARGE_RESPONSE_BYTES = 5_242_880;

export function statusText(code: number, given: string): string {
  return given !== "" ? given : (httpStatusTexts[code] ?? "");
}

export function formatSize(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1_048_576) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / 1_048_576).toFixed(1)} MB`;
}

export function formatDuration(ms: number): string {
  if (ms < 1000) return `${Math.round(ms)} ms`;
  return `${(ms / 1000).toFixed(2)} s`;
}

export const RESPONSE_ERROR_TEXTS: Record<HttpErrorKind, { title: string; detail?: string }> = {
  invalid_url: { title: "Invalid URL", detail: "Check the URL and try again." },
  dns: { title: "Could not resolve host" },
  connect: { title: "Could not connect to the server" },
  tls: { title: "SSL/TLS error" },
  timeout: { title: "Request timed out" },
  too_many_redirects: { title: "Too many redirects" },
  body_too_large: { title: "Response exceeds 50 MB limit" },
  file_not_found: { title: "File not found on this device", detail: "Select the file again in the Body tab." },
  cancelled: { title: "Could not send request" },
  other: { title: "Could not send request" },
};

const UNRESOLVED_ADVICE = ". Select an environment that defines it, or add it as a collection or global variable.";

/** The banner of a failed send: its title and text. */
export function responseErrorView(error: HttpError, state: Extract<TabResponseState, { status: "done" }>): { title: string; text: string } {
  const scriptError = state.scripts?.error;
  if (scriptError?.phase === "pre") return { title: "Error in pre-request script", text: `${scriptError.scriptName}: ${scriptError.message}` };
  const texts = RESPONSE_ERROR_TEXTS[error.kind] ?? RESPONSE_ERROR_TEXTS.other;
  // 2500 ms reads "2.5 s": seconds without trailing zeros.
  const title = error.kind === "timeout" ? `Request timed out after ${(state.timeoutMs ?? 30_000) / 1000} s` : texts.title;
  if (error.kind === "invalid_url" && error.message.includes("unresolved")) return { title, text: error.message + UNRESOLVED_ADVICE };
  return { title, text: texts.detail ?? error.message };
}

export interface ResponseCookie {
  name: string;
  value: string;
  domain: string;
  path: string;
  expires: string;
  httpOnly: boolean;
  secure: boolean;
  sameSite: string;
}

export function parseSetCookie(header: string): ResponseCookie | undefined {
  const [first = "", ...attributes] = header.split(";");
  const eq = first.indexOf("=");
  if (eq < 1) return undefined;
  const cookie: ResponseCookie = {
    name: first.slice(0, eq).trim(),
    value: first.slice(eq + 1).trim(),
    domain: "",
    path: "",
    expires: "",
    httpOnly: false,
    secure: false,
    sameSite: "",
  };
  for (const attribute of attributes) {
    const at = attribute.indexOf("=");
    const name = (at < 0 ? attribute : attribute.slice(0, at)).trim().toLowerCase();
    const value = at < 0 ? "" : attribute.slice(at + 1).trim();
    if (name === "domain") cookie.domain = value;
    else if (name === "path") cookie.path = value;
    else if (name === "expires") cookie.expires = value;
    else if (name === "max-age") cookie.expires ||= `Max-Age=${value}`;
    else if (name === "httponly") cookie.httpOnly = true;
    else if (name === "secure") cookie.secure = true;
    else if (name === "samesite") cookie.sameSite = value;
  }
  return cookie;
}

export function responseCookies(headers: readonly HttpHeader[]): ResponseCookie[] {
  return headers
    .filter((h) => h.name.toLowerCase() === "set-cookie")
    .map((h) => parseSetCookie(h.value))
    .filter((c): c is ResponseCookie => c !== undefined);
}

/** The main part of a Content-Type, lower-cased. */
export function mainContentType(contentType: string): string {
  return (contentType.split(";", 1)[0] ?? "").trim().toLowerCase();
}

export function suggestedResponseFileName(finalUrl: string, contentType: string): string {
  let segment: string;
  try {
    segment = decodeURIComponent(new URL(finalUrl).pathname.split("/").at(-1) ?? "");
  } catch {
    segment = "";
  }
  if (/^[\w.-]*\.[A-Za-z0-9]{1,8}$/.test(segment)) return segment;
  const type = mainContentType(contentType);
  let extension = "bin";
  if (type.includes("json")) extension = "json";
  else if (type.includes("html")) extension = "html";
  else if (type.startsWith("image/")) {
    const subtype = type.slice("image/".length);
    extension = subtype === "svg+xml" ? "svg" : subtype === "jpeg" ? "jpg" : subtype || "bin";
  } else if (type.includes("xml")) extension = "xml";
  else if (type.startsWith("text/")) extension = "txt";
  return `response.${extension}`;
}
