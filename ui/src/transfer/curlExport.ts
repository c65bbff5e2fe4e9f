// A built request written out as a multi-line cURL command that a POSIX shell runs as the
// same request.
import type { HttpRequestSpec, MultipartPart, RequestBody } from "../shared/http";
import { encodeUriComponent } from "../shared/variables/uriComponent";

const SAFE_WORD = /^[A-Za-z0-9_\-./:=@%+,]+$/;

/** One shell word: the text as it is when it holds only safe characters, else single-quoted. */
export function shellQuote(text: string): string {
  return SAFE_WORD.test(text) ? text : `'${text.replace(/'/g, "'\\''")}'`;
}

function methodOption(method: string, body: RequestBody): string[] | null {
  const hasBody = body.kind !== "none";
  if (method === "HEAD") return ["-I"];
  if ((method === "GET" && !hasBody) || (method === "POST" && hasBody)) return null;
  return ["-X", shellQuote(method)];
}

/**
 * A text part goes out with --form-string, which curl takes literally, unless it has a content
 * type that -F can carry safely. With -F, a value starting with @ or < makes curl read a local
 * file, a "=" in the name moves the value's start, and a ";" starts parameters (headers=@file
 * among them).
 */
function textPartOption(part: Extract<MultipartPart, { kind: "text" }>): string[] {
  const { name, value, contentType } = part;
  const literal =
    contentType === undefined ||
    /[=;]/.test(name) ||
    /^[@<]/.test(value) ||
    value.includes(";") ||
    /;\s*(?:headers|filename|type)\s*=/i.test(contentType);
  if (literal) return ["--form-string", shellQuote(`${name}=${value}`)];
  return ["-F", shellQuote(`${name}=${value};type=${contentType}`)];
}

function bodyOptions(body: RequestBody): string[][] {
  switch (body.kind) {
    case "text":
      return [["--data-raw", shellQuote(body.text)]];
    case "urlencoded":
      return body.fields.map((field) => ["--data-urlencode", shellQuote(`${encodeUriComponent(field.name)}=${field.value}`)]);
    case "multipart":
      return body.parts.map((part) => {
        if (part.kind === "text") return textPartOption(part);
        const type = part.contentType !== undefined ? `;type=${part.contentType}` : "";
        return ["-F", shellQuote(`${part.name}=@${part.path};filename=${part.fileName}${type}`)];
      });
    case "file":
      return [["--data-binary", shellQuote(`@${body.path}`)]];
    case "none":
      return [];
  }
}

/** A content coding that curl decodes when told --compressed. */
const DECODED_CODING = /(?:^|,)\s*(?:gzip|x-gzip|deflate|br)\s*(?:;|,|$)/i;

/**
 * Whether the request asks for a compressed answer: then curl must decode it too, or the
 * terminal gets the compressed bytes where the program showed the text.
 */
function asksCompressed(spec: HttpRequestSpec): boolean {
  return spec.headers.some((header) => header.name.toLowerCase() === "accept-encoding" && DECODED_CODING.test(header.value));
}

/** The command text: "curl URL" and one option per line, lines continued with backslashes. */
export function curlCommand(spec: HttpRequestSpec): string {
  const options: string[][] = [];
  const method = methodOption(spec.method, spec.body);
  if (method) options.push(method);
  for (const header of spec.headers) {
    options.push(["-H", shellQuote(header.value === "" ? `${header.name};` : `${header.name}: ${header.value}`)]);
  }
  if (asksCompressed(spec)) options.push(["--compressed"]);
  options.push(...bodyOptions(spec.body));
  if (spec.followRedirects) {
    options.push(["-L"]);
    if (spec.maxRedirects !== 50) options.push(["--max-redirs", String(spec.maxRedirects)]);
  }
  if (!spec.verifySsl) options.push(["-k"]);
  if (spec.timeoutMs > 0) options.push(["--max-time", String(spec.timeoutMs / 1000)]);
  return [`curl ${shellQuote(spec.url)}`, ...options.map((words) => `  ${words.join(" ")}`)].join(" \\\n");
}
