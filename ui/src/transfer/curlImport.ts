// A cURL command line read into one request: the options that describe a request are kept,
// the rest are read past, and warnings say what had to be left out.
import { HTTP_METHODS, type HttpMethod } from "../shared/records/enums";
import type { KeyValueRow } from "../shared/records/rows";
import { pathVariablesFromUrl, URL_SCHEME } from "../shared/variables/pathVariables";
import { paramsFromUrl } from "../shared/variables/queryParams";
import { encodeUriComponent } from "../shared/variables/uriComponent";
import { commandWords } from "./curlWords";
import { ImportBuilder, ImportError, itemName, newRow, type ImportResult } from "./importBuilder";
import { rawLanguage } from "./postmanMapping";

/** Short options that take a value, with their long names. */
export const CURL_VALUE_FLAGS: Readonly<Record<string, string>> = {
  X: "request",
  H: "header",
  d: "data",
  F: "form",
  u: "user",
  A: "user-agent",
  b: "cookie",
  e: "referer",
  m: "max-time",
  o: "output",
  x: "proxy",
  w: "write-out",
  E: "cert",
  T: "upload-file",
  c: "cookie-jar",
  r: "range",
  K: "config",
};

/** Short switches, with their long names. */
export const CURL_SWITCH_FLAGS: Readonly<Record<string, string>> = {
  G: "get",
  I: "head",
  L: "location",
  k: "insecure",
  s: "silent",
  S: "show-error",
  v: "verbose",
  i: "include",
  f: "fail",
  g: "globoff",
  N: "no-buffer",
  "#": "progress-bar",
  "0": "http1.0",
  "1": "tlsv1",
  "2": "sslv2",
  "3": "sslv3",
  "4": "ipv4",
  "6": "ipv6",
};

/** Long options that take the next word as their value; every other long option is a switch. */
export const CURL_LONG_VALUE_FLAGS: ReadonlySet<string> = new Set([
  ...Object.values(CURL_VALUE_FLAGS),
  "data-raw",
  "data-binary",
  "data-ascii",
  "data-urlencode",
  "json",
  "url",
  "connect-timeout",
  "retry",
  "cacert",
  "key",
  "resolve",
  "max-redirs",
  "form-string",
  "oauth2-bearer",
]);

const CURL_COMMAND = /^\s*curl(?:\.exe)?\s/i;
const MAX_TIMEOUT_MS = 600_000;
const MAX_REDIRECTS = 50;
const FORM_PARAMETERS = /;(?=(?:type|filename|headers)=)/;
/** Pairs name=value joined by "&": names without =, & or blanks, values without &. */
const FORM_PAIRS = /^[^=&\s]+=[^&]*(?:&[^=&\s]+=[^&]*)*$/;

/** True for a text that, after optional white space, starts with curl or curl.exe and a blank. */
export function isCurlCommand(text: string): boolean {
  return CURL_COMMAND.test(text);
}

interface FormRow {
  key: string;
  value: string;
  kind: "text" | "file";
  filePath: string | null;
  contentType: string;
}

/** What the options of one command said. */
class CurlOptions {
  url: string | null = null;
  method: string | null = null;
  headers: KeyValueRow[] = [];
  dataParts: string[] = [];
  bodyFile: string | null = null;
  json = false;
  formRows: FormRow[] = [];
  basic: { username: string; password: string } | null = null;
  bearer: string | null = null;
  get = false;
  head = false;
  location = false;
  insecure = false;
  timeoutMs: number | null = null;
  maxRedirects = 10;

  constructor(private readonly builder: ImportBuilder) {}

  /** One option by its long name; switches have no value. */
  apply(name: string, value = ""): void {
    const warn = (text: string) => this.builder.warn(text);
    switch (name) {
      case "url":
        this.url = value;
        break;
      case "request":
        this.method = value.toUpperCase();
        break;
      case "header":
        this.addHeader(value);
        break;
      case "data":
      case "data-ascii":
        if (value.startsWith("@")) {
          this.bodyFile = value.slice(1);
          warn("Bodies read from a file (-d @file) are sent as that file.");
        } else this.dataParts.push(value);
        break;
      case "data-binary":
        if (value.startsWith("@")) this.bodyFile = value.slice(1);
        else this.dataParts.push(value);
        break;
      case "data-raw":
        this.dataParts.push(value);
        break;
      case "json":
        this.json = true;
        if (value.startsWith("@")) this.bodyFile = value.slice(1);
        else this.dataParts.push(value);
        break;
      case "data-urlencode":
        this.addUrlEncoded(value);
        break;
      case "form":
      case "form-string":
        this.addFormRow(value, name === "form-string");
        break;
      case "user": {
        const colon = value.indexOf(":");
        this.basic = colon === -1 ? { username: value, password: "" } : { username: value.slice(0, colon), password: value.slice(colon + 1) };
        break;
      }
      case "oauth2-bearer":
        this.bearer = value;
        break;
      case "get":
        this.get = true;
        break;
      case "head":
        this.head = true;
        break;
      case "location":
        this.location = true;
        break;
      case "insecure":
        this.insecure = true;
        break;
      case "user-agent":
        this.headers.push(newRow("User-Agent", value));
        break;
      case "referer":
        this.headers.push(newRow("Referer", value));
        break;
      case "cookie":
        if (value.includes("=")) this.headers.push(newRow("Cookie", value));
        else warn("Cookie files (-b file) were left out.");
        break;
      case "max-time": {
        const seconds = value.trim() === "" ? Number.NaN : Number(value);
        if (Number.isFinite(seconds) && seconds > 0) {
          this.timeoutMs = Math.min(MAX_TIMEOUT_MS, Math.max(1, Math.round(seconds * 1000)));
        }
        break;
      }
      case "max-redirs":
        if (/^\d+$/.test(value)) this.maxRedirects = Math.min(MAX_REDIRECTS, Number(value));
        break;
      case "proxy":
        warn("Proxies (-x) aren’t supported; the request goes direct.");
        break;
      case "cert":
      case "key":
        warn("Client certificates (--cert/--key) aren’t supported yet.");
        break;
      case "upload-file":
        this.bodyFile = value;
        this.method ??= "PUT";
        break;
      default:
        // Options that do not describe the request (output, verbosity, retries, ...).
        break;
    }
  }

  private addHeader(text: string): void {
    const trimmed = text.trim();
    if (!trimmed.includes(":") && trimmed.endsWith(";")) {
      const name = trimmed.slice(0, -1).trim();
      if (name !== "") this.headers.push(newRow(name, ""));
      return;
    }
    const colon = trimmed.indexOf(":");
    if (colon <= 0) return;
    const name = trimmed.slice(0, colon).trim();
    const value = trimmed.slice(colon + 1).trim();
    if (name !== "" && value !== "") this.headers.push(newRow(name, value));
  }

  private addUrlEncoded(value: string): void {
    const at = value.indexOf("@");
    const equals = value.indexOf("=");
    if (at !== -1 && (equals === -1 || at < equals)) {
      this.builder.warn("--data-urlencode values read from files were left out.");
      return;
    }
    const encode = (text: string) => encodeUriComponent(text).replace(/%20/g, "+");
    if (equals === -1) this.dataParts.push(encode(value));
    else if (equals === 0) this.dataParts.push(encode(value.slice(1)));
    else this.dataParts.push(`${value.slice(0, equals)}=${encode(value.slice(equals + 1))}`);
  }

  private addFormRow(text: string, literal: boolean): void {
    const equals = text.indexOf("=");
    if (equals < 1) return;
    const key = text.slice(0, equals);
    let value = text.slice(equals + 1);
    let contentType = "";
    if (literal) {
      this.formRows.push({ key, value, kind: "text", filePath: null, contentType });
      return;
    }
    const cut = value.search(FORM_PARAMETERS);
    if (cut !== -1) {
      for (const parameter of value.slice(cut + 1).split(";")) {
        if (parameter.startsWith("type=")) contentType = parameter.slice("type=".length);
      }
      value = value.slice(0, cut);
    }
    if (value.startsWith("@")) {
      this.formRows.push({ key, value: "", kind: "file", filePath: value.slice(1), contentType });
    } else if (value.startsWith("<")) {
      this.builder.warn("Form fields read from files (name=<file) were imported as empty text fields.");
      this.formRows.push({ key, value: "", kind: "text", filePath: null, contentType });
    } else {
      this.formRows.push({ key, value, kind: "text", filePath: null, contentType });
    }
  }

  headerValue(name: string): string | undefined {
    return this.headers.find((h) => h.key.toLowerCase() === name)?.value;
  }
}

/** Reads the words after the program name, option by option. */
function readOptions(words: readonly string[], options: CurlOptions): void {
  for (let i = 0; i < words.length; i++) {
    const word = words[i]!;
    if (word.startsWith("--")) {
      const name = word.slice(2);
      if (CURL_LONG_VALUE_FLAGS.has(name)) options.apply(name, words[++i] ?? "");
      else options.apply(name);
    } else if (word.startsWith("-") && word.length > 1) {
      for (let at = 1; at < word.length; at++) {
        const letter = word[at]!;
        const valueName = CURL_VALUE_FLAGS[letter];
        if (valueName !== undefined) {
          const rest = word.slice(at + 1);
          options.apply(valueName, rest !== "" ? rest : (words[++i] ?? ""));
          break;
        }
        const switchName = CURL_SWITCH_FLAGS[letter];
        if (switchName !== undefined) options.apply(switchName);
      }
    } else if (options.url === null) {
      options.url = word;
    }
  }
}

/** The URL without scheme, query and fragment: its path when that is more than "/", else all of it. */
function requestNameOf(url: string): string {
  const bare = url.replace(URL_SCHEME, "").split(/[?#]/, 1)[0]!;
  const slash = bare.indexOf("/");
  const path = slash === -1 ? "" : bare.slice(slash);
  return path.length > 1 ? path : bare;
}

/** "+" read as a blank, then percent-decoded; a text that does not decode stays as written. */
function formDecode(text: string): string {
  try {
    return decodeURIComponent(text.replace(/\+/g, " "));
  } catch {
    return text;
  }
}

function requestBody(options: CurlOptions, dataText: string): Record<string, unknown> {
  if (options.get) return { mode: "none" };
  if (options.formRows.length > 0) {
    return { mode: "formdata", formdata: options.formRows.map((row) => ({ ...newRow(row.key, row.value), ...row })) };
  }
  if (options.bodyFile !== null) return { mode: "binary", binary: { filePath: options.bodyFile } };
  if (options.dataParts.length === 0) return { mode: "none" };
  const contentType = options.headerValue("content-type");
  const language = rawLanguage(dataText, options.json ? "application/json" : (contentType ?? ""), "");
  const formType = contentType === undefined || contentType.toLowerCase().includes("application/x-www-form-urlencoded");
  if (language !== "json" && formType && FORM_PAIRS.test(dataText)) {
    const rows = dataText.split("&").map((pair) => {
      const equals = pair.indexOf("=");
      return newRow(formDecode(pair.slice(0, equals)), formDecode(pair.slice(equals + 1)));
    });
    return { mode: "urlencoded", urlencoded: rows };
  }
  return { mode: "raw", raw: dataText, rawLanguage: language };
}

function requestMethod(options: CurlOptions, builder: ImportBuilder): HttpMethod {
  const hasBody = options.dataParts.length > 0 || options.bodyFile !== null || options.formRows.length > 0;
  const method = options.method ?? (options.head ? "HEAD" : options.get ? "GET" : hasBody ? "POST" : "GET");
  if ((HTTP_METHODS as readonly string[]).includes(method)) return method as HttpMethod;
  builder.warn(`Method ${method} isn't supported; imported as GET.`);
  return "GET";
}

/** One request at the top level, from a cURL command line. */
export function importCurl(command: string): ImportResult {
  if (!isCurlCommand(command)) throw new ImportError("Not a cURL command.");
  const builder = new ImportBuilder();
  const options = new CurlOptions(builder);
  readOptions(commandWords(command).slice(1), options);
  if (options.url === null) throw new ImportError("The cURL command has no URL.");

  if (options.json) {
    if (!options.headers.some((h) => h.key.toLowerCase() === "content-type" && h.value !== "")) {
      options.headers.push(newRow("Content-Type", "application/json"));
    }
    if (options.headerValue("accept") === undefined) options.headers.push(newRow("Accept", "application/json"));
  }
  const dataText = options.dataParts.join(options.json ? "" : "&");
  let url = options.url;
  if (options.get && dataText !== "") url += (url.includes("?") ? "&" : "?") + dataText;

  const body = requestBody(options, dataText);
  const method = requestMethod(options, builder);
  const name = itemName(requestNameOf(url), "Imported request");
  const auth = options.bearer !== null
    ? { type: "bearer", token: options.bearer }
    : options.basic !== null
      ? { type: "basic", ...options.basic }
      : { type: "inherit" };
  const id = builder.add(
    "request",
    null,
    {
      name,
      method,
      url,
      params: paramsFromUrl(url, []),
      pathVariables: pathVariablesFromUrl(url, []),
      headers: options.headers,
      body,
      auth,
      settings: {
        followRedirects: options.location,
        maxRedirects: options.maxRedirects,
        verifySsl: !options.insecure,
        timeoutMs: options.timeoutMs,
      },
    },
    name,
  );
  if (id === null) throw new ImportError(builder.lastRefusal ?? "The command could not be read.");
  return builder.result("request", name);
}
