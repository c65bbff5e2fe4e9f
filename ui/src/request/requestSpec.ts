import type { HttpHeader, HttpRequestSpec, RequestBody } from "../shared/http";
import type { AuthConfig } from "../shared/records/authConfig";
import type { AuthType, RawLanguage } from "../shared/records/enums";
import type { RequestPayload } from "../shared/records/requestPayload";
import type { KeyValueRow } from "../shared/records/rows";
import { fillPathVariables } from "../shared/variables/pathVariables";
import type { VariableResolver } from "../shared/variables/resolver";
import { substituteVariables, unresolvedVariables } from "../shared/variables/substitution";
import { encodeUriComponent } from "../shared/variables/uriComponent";
import { buildDigestHeader, digestUri, newCnonce, type DigestCredentials } from "./digest";
import { buildRequestBody } from "./requestBody";
import { appendQueryPair, percentEncodeUrl, withScheme } from "./requestUrl";

// Turns a request payload into the spec the host sends, with the headers it adds and the
// warnings about user settings that override automatic ones. Pure: reads no store, sends nothing.

export const AUTH_TYPE_LABELS: Record<AuthType, string> = {
  inherit: "Inherit auth from parent",
  none: "No Auth",
  bearer: "Bearer Token",
  basic: "Basic Auth",
  apikey: "API Key",
  digest: "Digest Auth",
  oauth2: "OAuth 2.0",
};

export const RAW_CONTENT_TYPES: Record<RawLanguage, string> = {
  json: "application/json",
  text: "text/plain",
  xml: "application/xml",
  html: "text/html",
  javascript: "application/javascript",
};

export const COMMON_HEADER_NAMES = [
  "Accept",
  "Accept-Encoding",
  "Accept-Language",
  "Authorization",
  "Cache-Control",
  "Content-Type",
  "Cookie",
  "If-None-Match",
  "Origin",
  "Referer",
  "User-Agent",
  "X-Requested-With",
  "X-API-Key",
] as const;

const DEFAULT_TIMEOUT_MS = 30_000;
const CALCULATED = "<calculated when request is sent>";

export interface SpecBuildOptions {
  requestId: string;
  appVersion: string;
  defaultTimeoutMs?: number;
  defaultVerifySsl?: boolean;
  /** The effective authorization, already resolved through inheritance. */
  auth?: AuthConfig;
  /** Without one, no substitution takes place. */
  variables?: VariableResolver;
  oauth2Token?: string;
}

export interface HiddenHeader {
  name: string;
  value: string;
  /** auth and auto headers are in the spec; computed ones are filled in by the host. */
  source: "auth" | "auto" | "computed";
}

export type SpecBuildResult =
  | { ok: false; error: "invalid_url"; message: string }
  | {
      ok: true;
      spec: HttpRequestSpec;
      autoHeaders: HttpHeader[];
      hiddenHeaders: HiddenHeader[];
      warnings: string[];
      /** Present when a 401 Digest challenge is to be answered with these credentials. */
      digest?: DigestCredentials;
    };

/** Base64 of the UTF-8 bytes of `username:password`. */
export function basicCredentials(username: string, password: string): string {
  const bytes = new TextEncoder().encode(`${username}:${password}`);
  let binary = "";
  for (const byte of bytes) binary += String.fromCharCode(byte);
  return btoa(binary);
}

function substituteRows<R extends KeyValueRow>(rows: readonly R[], sub: (text: string) => string): R[] {
  return rows.map((row) => (row.enabled ? { ...row, key: sub(row.key), value: sub(row.value) } : row));
}

function substituteRequest(request: RequestPayload, sub: (text: string) => string): RequestPayload {
  const body = request.body;
  return {
    ...request,
    url: sub(request.url),
    params: substituteRows(request.params, sub),
    headers: substituteRows(request.headers, sub),
    pathVariables: request.pathVariables.map((row) => ({ ...row, value: sub(row.value) })),
    body: {
      ...body,
      raw: sub(body.raw),
      urlencoded: substituteRows(body.urlencoded, sub),
      formdata: substituteRows(body.formdata, sub).map((row) =>
        row.filePath === null ? row : { ...row, filePath: sub(row.filePath) },
      ),
      binary: { filePath: body.binary.filePath === null ? null : sub(body.binary.filePath) },
    },
  };
}

function substituteAuth(auth: AuthConfig, sub: (text: string) => string): AuthConfig {
  switch (auth.type) {
    case "bearer":
      return { ...auth, token: sub(auth.token) };
    case "basic":
      return { ...auth, username: sub(auth.username), password: sub(auth.password) };
    case "apikey":
      return { ...auth, key: sub(auth.key), value: sub(auth.value) };
    case "digest":
      return {
        ...auth,
        username: sub(auth.username),
        password: sub(auth.password),
        realm: sub(auth.realm),
        nonce: sub(auth.nonce),
        qop: sub(auth.qop),
        nc: sub(auth.nc),
        cnonce: sub(auth.cnonce),
        opaque: sub(auth.opaque),
      };
    case "oauth2":
      return { ...auth, headerPrefix: sub(auth.headerPrefix) };
    case "inherit":
    case "none":
      return auth;
  }
}

const hasHeader = (headers: readonly HttpHeader[], name: string) =>
  headers.some((header) => header.name.toLowerCase() === name.toLowerCase());

/** Parses as an absolute URL with a host name that holds no brace; gives the host for the preview. */
function parsedHost(url: string): string | undefined {
  try {
    const parsed = new URL(url);
    if (parsed.hostname === "" || /[{}]/.test(parsed.host)) return undefined;
    return parsed.host;
  } catch {
    return undefined;
  }
}

/** The UTF-8 length of the fields as the host form-encodes them. */
function formEncodedLength(body: Extract<RequestBody, { kind: "urlencoded" }>): number {
  const encode = (text: string) => encodeUriComponent(text).replace(/%20/g, "+");
  return body.fields.map((field) => `${encode(field.name)}=${encode(field.value)}`).join("&").length;
}

function contentLengthOf(body: RequestBody): string | undefined {
  switch (body.kind) {
    case "text":
      return String(new TextEncoder().encode(body.text).length);
    case "urlencoded":
      return String(formEncodedLength(body));
    case "multipart":
    case "file":
      return CALCULATED;
    case "none":
      return undefined;
  }
}

export function buildRequestSpec(payload: RequestPayload, options: SpecBuildOptions): SpecBuildResult {
  const resolver = options.variables;
  const sub = resolver ? (text: string) => substituteVariables(text, resolver) : (text: string) => text;
  const request = resolver ? substituteRequest(payload, sub) : payload;
  const ownAuth = options.auth ?? payload.auth;
  const auth = substituteAuth(ownAuth.type === "inherit" ? { type: "none" } : ownAuth, sub);
  const encode = request.settings.encodeUrl;
  const warnings: string[] = [];

  const typedUrl = request.url.trim();
  if (typedUrl === "") return { ok: false, error: "invalid_url", message: "URL is empty" };
  let url = withScheme(fillPathVariables(typedUrl, request.pathVariables, encode));
  if (encode) url = percentEncodeUrl(url);

  if (auth.type === "apikey" && auth.in === "query" && auth.key !== "") {
    if (request.params.some((row) => row.enabled && row.key === auth.key)) {
      warnings.push(`Query param “${auth.key}” is set manually; the API Key auth is not applied.`);
    } else {
      url = appendQueryPair(url, auth.key, auth.value);
    }
  }
  if (auth.type === "oauth2" && auth.addTokenTo === "query" && options.oauth2Token) {
    url = appendQueryPair(url, "access_token", options.oauth2Token);
  }

  const host = parsedHost(url);
  if (host === undefined) {
    const unresolved = resolver ? unresolvedVariables(typedUrl, resolver) : [];
    const note = unresolved.length > 0 ? ` (unresolved: ${unresolved.map((name) => `{{${name}}}`).join(", ")})` : "";
    return { ok: false, error: "invalid_url", message: `Invalid URL: ${typedUrl}${note}` };
  }

  let userHeaders: HttpHeader[] = request.headers
    .filter((row) => row.enabled && row.key.trim() !== "")
    .map((row) => ({ name: row.key.trim(), value: row.value }));

  const body = buildRequestBody(request.body, request.method);
  if (body.kind === "multipart" && hasHeader(userHeaders, "Content-Type")) {
    userHeaders = userHeaders.filter((header) => header.name.toLowerCase() !== "content-type");
    warnings.push("Content-Type is set automatically for form-data; your header is ignored.");
  }

  const hiddenHeaders: HiddenHeader[] = [];
  const authHeaders: HttpHeader[] = [];
  const manualAuthWarning = (name: string) =>
    `${name} header is set manually; the ${AUTH_TYPE_LABELS[auth.type]} auth is not applied.`;
  const addAuthHeader = (name: string, value: string) => {
    if (hasHeader(userHeaders, name)) {
      warnings.push(manualAuthWarning(name));
      return;
    }
    authHeaders.push({ name, value });
    hiddenHeaders.push({ name, value, source: "auth" });
  };
  let digest: DigestCredentials | undefined;

  switch (auth.type) {
    case "bearer":
      if (auth.token !== "") addAuthHeader("Authorization", `Bearer ${auth.token}`);
      break;
    case "basic":
      if (auth.username !== "" || auth.password !== "") {
        addAuthHeader("Authorization", `Basic ${basicCredentials(auth.username, auth.password)}`);
      }
      break;
    case "apikey":
      if (auth.in === "header" && auth.key !== "") addAuthHeader(auth.key, auth.value);
      break;
    case "oauth2": {
      const token = options.oauth2Token ?? "";
      if (auth.addTokenTo === "header" && token !== "") {
        const prefix = auth.headerPrefix.trim();
        addAuthHeader("Authorization", prefix === "" ? token : `${prefix} ${token}`);
      }
      break;
    }
    case "digest": {
      if (auth.username === "" && auth.password === "") break;
      if (!auth.disableRetry) {
        if (hasHeader(userHeaders, "Authorization")) warnings.push(manualAuthWarning("Authorization"));
        else digest = { username: auth.username, password: auth.password };
        break;
      }
      if (auth.nonce === "") {
        warnings.push("Digest Auth: “Disable retrying” needs a nonce; the request is sent without auth.");
        break;
      }
      const qop = (auth.qop.split(",")[0] ?? "").trim();
      addAuthHeader(
        "Authorization",
        buildDigestHeader({
          username: auth.username,
          password: auth.password,
          method: request.method,
          uri: digestUri(url),
          realm: auth.realm,
          nonce: auth.nonce,
          algorithm: auth.algorithm,
          qop,
          nc: qop ? auth.nc || "00000001" : "",
          cnonce: qop ? auth.cnonce || newCnonce() : "",
          opaque: auth.opaque,
        }),
      );
      break;
    }
    case "none":
    case "inherit":
      break;
  }

  const taken = (name: string) => hasHeader(userHeaders, name) || hasHeader(authHeaders, name);
  const autoHeaders: HttpHeader[] = [];
  const addAuto = (name: string, value: string) => {
    if (taken(name)) return;
    autoHeaders.push({ name, value });
    hiddenHeaders.push({ name, value, source: "auto" });
  };
  addAuto("User-Agent", `Velloran/${options.appVersion}`);
  addAuto("Accept", "*/*");
  addAuto("Accept-Encoding", "gzip, deflate, br");
  if (body.kind === "text") addAuto("Content-Type", RAW_CONTENT_TYPES[request.body.rawLanguage]);
  if (body.kind === "urlencoded") addAuto("Content-Type", "application/x-www-form-urlencoded");

  const addComputed = (name: string, value: string | undefined) => {
    if (value !== undefined && !taken(name)) hiddenHeaders.push({ name, value, source: "computed" });
  };
  if (body.kind === "multipart") addComputed("Content-Type", `multipart/form-data; boundary=${CALCULATED}`);
  if (body.kind === "file") addComputed("Content-Type", "<from the file type>");
  addComputed("Content-Length", contentLengthOf(body));
  addComputed("Host", host);

  const settings = request.settings;
  const spec: HttpRequestSpec = {
    requestId: options.requestId,
    method: request.method,
    url,
    headers: [...userHeaders, ...authHeaders, ...autoHeaders],
    body,
    timeoutMs: settings.timeoutMs ?? options.defaultTimeoutMs ?? DEFAULT_TIMEOUT_MS,
    followRedirects: settings.followRedirects,
    maxRedirects: settings.maxRedirects,
    verifySsl: settings.verifySsl && options.defaultVerifySsl !== false,
  };
  return { ok: true, spec, autoHeaders, hiddenHeaders, warnings, ...(digest ? { digest } : {}) };
}
