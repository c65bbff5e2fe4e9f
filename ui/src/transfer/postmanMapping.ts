// Pieces of a Postman collection mapped onto our records: rows, requests and bodies,
// authorization and scripts. Warnings about what could not be kept go to the builder.
import { DIGEST_ALGORITHMS, HTTP_METHODS, RAW_LANGUAGES, type HttpMethod, type RawLanguage } from "../shared/records/enums";
import type { ItemScripts } from "../shared/records/itemScripts";
import type { KeyValueRow } from "../shared/records/rows";
import { pathVariablesFromUrl } from "../shared/variables/pathVariables";
import { paramsFromUrl } from "../shared/variables/queryParams";
import { descriptionText, isObject, newRow, toText, type ImportBuilder } from "./importBuilder";

/**
 * A list field under its published name, or under the plural name some exporters write
 * ("headers", "responses", "events").
 */
export function listField(record: Record<string, unknown>, name: string, alias: string): unknown {
  return record[name] !== undefined ? record[name] : record[alias];
}

function objectsOf(value: unknown): Record<string, unknown>[] {
  return Array.isArray(value) ? value.filter(isObject) : [];
}

/** Header, query, path-variable, URL-encoded and form-data rows. */
export function mapRows(value: unknown): KeyValueRow[] {
  return objectsOf(value).map((row) =>
    newRow(toText(row.key), toText(row.value), row.disabled !== true, descriptionText(row.description)),
  );
}

export function rawLanguage(text: string, contentType: string, declared: string): RawLanguage {
  const language = declared.toLowerCase();
  if ((RAW_LANGUAGES as readonly string[]).includes(language)) return language as RawLanguage;
  const type = contentType.toLowerCase();
  for (const known of ["json", "xml", "html", "javascript"] as const) if (type.includes(known)) return known;
  if (type.startsWith("text/")) return "text";
  const trimmed = text.trim();
  if (trimmed.startsWith("{") || trimmed.startsWith("[")) {
    try {
      JSON.parse(trimmed);
      return "json";
    } catch {
      // not JSON after all
    }
  }
  return "text";
}

export interface MappedRequest {
  method: HttpMethod;
  url: string;
  params: KeyValueRow[];
  pathVariables: KeyValueRow[];
  headers: KeyValueRow[];
  body: Record<string, unknown>;
  description: string;
}

function joinParts(value: unknown, separator: string): string {
  return Array.isArray(value) ? value.map(toText).join(separator) : toText(value);
}

function rebuildUrl(url: Record<string, unknown>): string {
  const protocol = toText(url.protocol);
  const port = toText(url.port);
  const path = joinParts(url.path, "/").replace(/^\//, "");
  const query = objectsOf(url.query)
    .filter((q) => q.disabled !== true)
    .map((q) => (q.value === undefined || q.value === null ? toText(q.key) : `${toText(q.key)}=${toText(q.value)}`))
    .join("&");
  return (
    (protocol ? `${protocol}://` : "") +
    joinParts(url.host, ".") +
    (port ? `:${port}` : "") +
    (path ? `/${path}` : "") +
    (query ? `?${query}` : "")
  );
}

function mapBody(value: unknown, headers: KeyValueRow[], builder: ImportBuilder): Record<string, unknown> {
  if (!isObject(value)) return { mode: "none" };
  switch (value.mode) {
    case "raw": {
      const raw = toText(value.raw);
      const contentType = headers.find((h) => h.enabled && h.key.toLowerCase() === "content-type")?.value ?? "";
      const options = isObject(value.options) && isObject(value.options.raw) ? value.options.raw : {};
      return { mode: "raw", raw, rawLanguage: rawLanguage(raw, contentType, toText(options.language)) };
    }
    case "urlencoded":
      return { mode: "urlencoded", urlencoded: mapRows(value.urlencoded) };
    case "formdata": {
      const rows = objectsOf(value.formdata).map((row) => {
        const base = newRow(toText(row.key), toText(row.value), row.disabled !== true, descriptionText(row.description));
        const contentType = toText(row.contentType).slice(0, 255);
        if (row.type !== "file") return { ...base, kind: "text", filePath: null, contentType };
        builder.warn("File fields in form-data bodies need their files chosen again.");
        return { ...base, value: "", kind: "file", filePath: null, contentType };
      });
      return { mode: "formdata", formdata: rows };
    }
    case "file":
      builder.warn("Binary (file) bodies need their files chosen again.");
      return { mode: "binary", binary: { filePath: null } };
    case "graphql": {
      builder.warn("GraphQL bodies were imported as raw JSON ({ query, variables }).");
      const graphql = isObject(value.graphql) ? value.graphql : {};
      const query = { query: toText(graphql.query), variables: graphqlVariables(graphql.variables) };
      return { mode: "raw", rawLanguage: "json", raw: JSON.stringify(query, null, 2) };
    }
    default:
      return { mode: "none" };
  }
}

function graphqlVariables(value: unknown): unknown {
  if (value === undefined || value === null || value === "") return {};
  if (typeof value !== "string") return value;
  try {
    return JSON.parse(value) as unknown;
  } catch {
    return value;
  }
}

/** A Postman request, or a text taken as its URL. */
export function mapRequest(value: unknown, builder: ImportBuilder): MappedRequest {
  const request = isObject(value) ? value : { url: toText(value) };
  const headers = mapRows(listField(request, "header", "headers"));
  let url: string;
  let queryRows: KeyValueRow[] = [];
  let pathRows: KeyValueRow[] = [];
  if (isObject(request.url)) {
    url = toText(request.url.raw) || rebuildUrl(request.url);
    queryRows = mapRows(request.url.query);
    pathRows = mapRows(request.url.variable);
  } else {
    url = toText(request.url);
  }
  let method = (toText(request.method) || "GET").toUpperCase();
  if (!(HTTP_METHODS as readonly string[]).includes(method)) {
    builder.warn(`Method ${method} isn't supported; those requests were imported as GET.`);
    method = "GET";
  }
  return {
    method: method as HttpMethod,
    url,
    params: queryRows.length > 0 ? queryRows : paramsFromUrl(url, []),
    pathVariables: pathVariablesFromUrl(url, pathRows),
    headers,
    body: mapBody(request.body, headers, builder),
    description: descriptionText(request.description),
  };
}

/** Auth parameters: a list of {key, value} (later keys win) or an object of key to value. */
function authParams(value: unknown): Map<string, string> {
  const params = new Map<string, string>();
  if (Array.isArray(value)) {
    for (const entry of objectsOf(value)) params.set(toText(entry.key), toText(entry.value));
  } else if (isObject(value)) {
    for (const [key, v] of Object.entries(value)) params.set(key, toText(v));
  }
  return params;
}

const OAUTH2_GRANTS: Record<string, string> = {
  authorization_code: "authorization_code",
  authorization_code_with_pkce: "authorization_code_pkce",
  client_credentials: "client_credentials",
  password_credentials: "password",
};

/** The authorization record; `fallback` is what an absent authorization means at this level. */
export function mapAuth(value: unknown, fallback: "none" | "inherit", builder: ImportBuilder): Record<string, unknown> {
  if (!isObject(value)) return { type: fallback };
  const type = toText(value.type);
  const params = authParams(value[type]);
  const p = (key: string) => params.get(key) ?? "";
  switch (type) {
    case "noauth":
      return { type: "none" };
    case "inherit":
      return { type: fallback === "none" ? "none" : "inherit" };
    case "bearer":
      return { type: "bearer", token: p("token") };
    case "basic":
      return { type: "basic", username: p("username"), password: p("password") };
    case "apikey":
      return { type: "apikey", key: p("key"), value: p("value"), in: p("in") === "query" ? "query" : "header" };
    case "digest": {
      const algorithm = p("algorithm");
      return {
        type: "digest",
        username: p("username"),
        password: p("password"),
        realm: p("realm"),
        nonce: p("nonce"),
        algorithm: (DIGEST_ALGORITHMS as readonly string[]).includes(algorithm) ? algorithm : "MD5",
        qop: p("qop"),
        // Exported files name the nonce count "nonceCount".
        nc: params.get("nc") ?? p("nonceCount"),
        cnonce: p("clientNonce"),
        opaque: p("opaque"),
        disableRetry: p("disableRetryRequest") === "true",
      };
    }
    case "oauth2": {
      const grant = params.get("grant_type") ?? "authorization_code";
      let grantType = OAUTH2_GRANTS[grant];
      if (grantType === undefined) {
        builder.warn(`OAuth 2.0 grant "${grant}" isn't supported; imported as authorization code.`);
        grantType = "authorization_code";
      }
      return {
        type: "oauth2",
        grantType,
        authUrl: p("authUrl"),
        accessTokenUrl: p("accessTokenUrl"),
        clientId: p("clientId"),
        clientSecret: p("clientSecret"),
        scope: p("scope"),
        username: p("username"),
        password: p("password"),
        callbackUrl: p("redirect_uri"),
        state: p("state"),
        clientAuthentication: p("client_authentication") === "body" ? "body" : "header",
        headerPrefix: (params.get("headerPrefix") ?? "Bearer").slice(0, 100),
        addTokenTo: p("addTokenTo") === "queryParams" ? "query" : "header",
        tokenName: p("tokenName"),
        autoRefresh: true,
      };
    }
    default:
      builder.warn(`Auth type "${type}" isn't supported; those requests were imported with no auth.`);
      return { type: "none" };
  }
}

/** Pre-request and test scripts of an event list; script text is kept as it is. */
export function mapScripts(value: unknown): ItemScripts {
  const scripts: ItemScripts = { preRequest: "", postResponse: "" };
  for (const event of objectsOf(value)) {
    if (event.disabled === true) continue;
    const exec = isObject(event.script) ? event.script.exec : undefined;
    const text = Array.isArray(exec) ? exec.map(toText).join("\n") : toText(exec);
    if (text.trim() === "") continue;
    if (event.listen === "prerequest") scripts.preRequest = text;
    else if (event.listen === "test") scripts.postResponse = text;
  }
  return scripts;
}
