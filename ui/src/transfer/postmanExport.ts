// Postman Collection v2.1 and Postman environment documents made from our items: the reverse of
// the Postman import's mappings. Scripts are rewritten from our `vl` object to Postman's `pm`;
// secret values are written as they are.
import type { AuthConfig } from "../shared/records/authConfig";
import type { CollectionPayload } from "../shared/records/collectionPayload";
import type { EnvironmentPayload } from "../shared/records/environmentPayload";
import type { ExamplePayload } from "../shared/records/examplePayload";
import type { FolderPayload } from "../shared/records/folderPayload";
import type { ItemScripts } from "../shared/records/itemScripts";
import type { PayloadBody } from "../shared/records/payloadBody";
import type { ItemPayload } from "../shared/records/payloadSchemas";
import type { RequestPayload } from "../shared/records/requestPayload";
import type { KeyValueRow, VariableRow } from "../shared/records/rows";
import { childrenByParent, type ExportItem } from "./nativeExport";
import { renameIdentifier } from "./renameIdentifier";

/** The address Postman Collection v2.1.0 documents name in `info.schema`. */
export const POSTMAN_SCHEMA_URL = "https://schema.getpostman.com/json/collection/v2.1.0/collection.json";
export const POSTMAN_COLLECTION_SUFFIX = ".postman_collection.json";
export const POSTMAN_ENVIRONMENT_SUFFIX = ".postman_environment.json";
export const COLLECTION_NOT_FOUND = "Collection not found";

type PostmanValue = Record<string, unknown>;
type Item = ExportItem<ItemPayload>;

export function toPostmanScriptText(script: string): string {
  return renameIdentifier(script, "vl", "pm");
}

/** The pre-request and then the post-response script, each only when it is not blank. */
export function toPostmanEvents(scripts: ItemScripts): PostmanValue[] | undefined {
  const events = (
    [
      ["prerequest", scripts.preRequest],
      ["test", scripts.postResponse],
    ] as const
  )
    .filter(([, script]) => script.trim() !== "")
    .map(([listen, script]) => ({ listen, script: { type: "text/javascript", exec: toPostmanScriptText(script).split("\n") } }));
  return events.length > 0 ? events : undefined;
}

function postmanRows(rows: readonly KeyValueRow[]): PostmanValue[] {
  return rows.map((row) => ({
    key: row.key,
    value: row.value,
    ...(row.description !== "" && { description: row.description }),
    ...(!row.enabled && { disabled: true }),
  }));
}

const SCHEME = /^([A-Za-z][A-Za-z0-9+.-]*):\/\//;
const HOST_PORT = /^(.*):(\d+)$/;

/** The URL and its parts, split the way Postman documents hold them. */
export function toPostmanUrl(url: string, queryRows: readonly KeyValueRow[] = [], pathRows: readonly KeyValueRow[] = []): PostmanValue {
  let rest = url.split(/[?#]/, 1)[0]!;
  const scheme = SCHEME.exec(rest);
  if (scheme) rest = rest.slice(scheme[0].length);
  const slash = rest.indexOf("/");
  let host = slash < 0 ? rest : rest.slice(0, slash);
  const path = slash < 0 ? "" : rest.slice(slash + 1);
  const hostPort = host.includes("{{") ? null : HOST_PORT.exec(host);
  if (hostPort) host = hostPort[1]!;
  return {
    raw: url,
    ...(scheme && { protocol: scheme[1] }),
    host: host.includes("{{") ? [host] : host.split("."),
    ...(hostPort && { port: hostPort[2] }),
    ...(path !== "" && { path: path.split("/") }),
    ...(queryRows.length > 0 && { query: postmanRows(queryRows) }),
    ...(pathRows.length > 0 && { variable: postmanRows(pathRows) }),
  };
}

export function toPostmanBody(body: PayloadBody): PostmanValue | undefined {
  switch (body.mode) {
    case "none":
      return undefined;
    case "raw":
      return { mode: "raw", raw: body.raw, options: { raw: { language: body.rawLanguage } } };
    case "urlencoded":
      return { mode: "urlencoded", urlencoded: postmanRows(body.urlencoded) };
    case "formdata":
      return {
        mode: "formdata",
        formdata: body.formdata.map((row) => ({
          key: row.key,
          ...(row.kind === "file" ? { type: "file", src: row.filePath ?? "" } : { type: "text", value: row.value }),
          ...(row.contentType !== "" && { contentType: row.contentType }),
          ...(row.description !== "" && { description: row.description }),
          ...(!row.enabled && { disabled: true }),
        })),
      };
    case "binary":
      return { mode: "file", file: { src: body.binary.filePath ?? "" } };
    default: {
      const unknownMode: never = body.mode;
      throw new Error(`Unknown body mode ${String(unknownMode)}`);
    }
  }
}

const OAUTH2_GRANTS = {
  authorization_code: "authorization_code",
  authorization_code_pkce: "authorization_code_with_pkce",
  client_credentials: "client_credentials",
  password: "password_credentials",
} as const;

/** Parameters of a Postman auth; every value is a text except the one boolean. */
function authEntries(params: [string, string | boolean][]): PostmanValue[] {
  return params.map(([key, value]) => ({ key, value, type: typeof value === "boolean" ? "boolean" : "string" }));
}

/** Nothing for inherit (Postman inherits when `auth` is absent). */
export function toPostmanAuth(auth: AuthConfig): PostmanValue | undefined {
  const typed = (type: string, params: [string, string | boolean][]) => ({ type, [type]: authEntries(params) });
  switch (auth.type) {
    case "inherit":
      return undefined;
    case "none":
      return { type: "noauth" };
    case "bearer":
      return typed("bearer", [["token", auth.token]]);
    case "basic":
      return typed("basic", [
        ["username", auth.username],
        ["password", auth.password],
      ]);
    case "apikey":
      return typed("apikey", [
        ["key", auth.key],
        ["value", auth.value],
        ["in", auth.in],
      ]);
    case "digest":
      return typed("digest", [
        ["username", auth.username],
        ["password", auth.password],
        ["realm", auth.realm],
        ["nonce", auth.nonce],
        ["algorithm", auth.algorithm],
        ["qop", auth.qop],
        ["nc", auth.nc],
        // Some readers know the nonce count only by this name; ours reads either.
        ["nonceCount", auth.nc],
        ["clientNonce", auth.cnonce],
        ["opaque", auth.opaque],
        ["disableRetryRequest", auth.disableRetry],
      ]);
    case "oauth2":
      return typed("oauth2", [
        ["grant_type", OAUTH2_GRANTS[auth.grantType]],
        ["authUrl", auth.authUrl],
        ["accessTokenUrl", auth.accessTokenUrl],
        ["clientId", auth.clientId],
        ["clientSecret", auth.clientSecret],
        ["scope", auth.scope],
        ["username", auth.username],
        ["password", auth.password],
        ["redirect_uri", auth.callbackUrl],
        ["state", auth.state],
        ["client_authentication", auth.clientAuthentication],
        ["headerPrefix", auth.headerPrefix],
        ["addTokenTo", auth.addTokenTo === "query" ? "queryParams" : "header"],
        ["tokenName", auth.tokenName],
      ]);
    default: {
      const unknownAuth: never = auth;
      throw new Error(`Unknown auth type ${String((unknownAuth as AuthConfig).type)}`);
    }
  }
}

const optional = (key: string, value: unknown) => (value === undefined || value === "" ? {} : { [key]: value });

function postmanRequest(request: Pick<RequestPayload, "method" | "url" | "headers" | "body"> & Partial<RequestPayload>): PostmanValue {
  return {
    method: request.method,
    header: postmanRows(request.headers),
    ...optional("body", toPostmanBody(request.body)),
    url: toPostmanUrl(request.url, request.params, request.pathVariables),
    ...optional("auth", request.auth && toPostmanAuth(request.auth)),
    ...optional("description", request.description),
  };
}

function postmanExample(example: ExamplePayload): PostmanValue {
  const { response } = example;
  return {
    name: example.name,
    originalRequest: postmanRequest(example.request),
    status: response.statusText,
    code: response.status,
    header: response.headers.map(({ key, value }) => ({ key, value })),
    body: response.bodyEncoding === "utf8" ? response.body : "",
    ...(response.responseTimeMs !== null && { responseTime: response.responseTimeMs }),
  };
}

/** A Postman Collection v2.1 document of the collection and everything under it. */
export function exportPostmanCollection(items: readonly Item[], collectionId: string): PostmanValue {
  const root = items.find((item) => item.id === collectionId && item.type === "collection");
  if (!root) throw new Error(COLLECTION_NOT_FOUND);
  const children = childrenByParent(items);
  const seen = new Set([root.id]);
  const childrenOf = (id: string) => (children.get(id) ?? []).filter((child) => !seen.has(child.id) && seen.add(child.id));

  // Depth first with an explicit stack, each item appended to its parent's list as it is
  // reached, so siblings keep their order and no depth of nesting can exhaust the call stack.
  const top: PostmanValue[] = [];
  const pending: { item: Item; into: PostmanValue[] }[] = [];
  const pushChildren = (id: string, into: PostmanValue[]) => {
    const list = childrenOf(id);
    for (let i = list.length - 1; i >= 0; i--) pending.push({ item: list[i]!, into });
  };
  pushChildren(root.id, top);
  for (let next = pending.pop(); next; next = pending.pop()) {
    const { item, into } = next;
    if (item.type === "folder") {
      const folder = item.payload as FolderPayload;
      const entries: PostmanValue[] = [];
      into.push({
        name: folder.name,
        ...optional("description", folder.description),
        item: entries,
        ...optional("auth", toPostmanAuth(folder.auth)),
        ...optional("event", toPostmanEvents(folder.scripts)),
      });
      pushChildren(item.id, entries);
    } else if (item.type === "request") {
      const request = item.payload as RequestPayload;
      into.push({
        name: request.name,
        ...optional("event", toPostmanEvents(request.scripts)),
        request: postmanRequest(request),
        response: childrenOf(item.id)
          .filter((child) => child.type === "example")
          .map((child) => postmanExample(child.payload as ExamplePayload)),
      });
    }
    // Any other item has no place in a Postman collection.
  }

  const collection = root.payload as CollectionPayload;
  return {
    info: {
      _postman_id: root.id,
      name: collection.name,
      ...optional("description", collection.description),
      schema: POSTMAN_SCHEMA_URL,
    },
    item: top,
    ...optional("auth", toPostmanAuth(collection.auth)),
    ...optional("event", toPostmanEvents(collection.scripts)),
    variable: collection.variables.map((variable: VariableRow) => ({
      key: variable.key,
      value: variable.value,
      type: variable.secret ? "secret" : "string",
      ...optional("description", variable.description),
      ...(!variable.enabled && { disabled: true }),
    })),
  };
}

/** A Postman environment document; variable descriptions have no place in it. */
export function exportPostmanEnvironment(environment: Item, appVersion: string, now = new Date()): PostmanValue {
  const payload = environment.payload as EnvironmentPayload;
  return {
    id: environment.id,
    name: payload.name,
    values: payload.variables.map((variable) => ({
      key: variable.key,
      value: variable.value,
      type: variable.secret ? "secret" : "default",
      enabled: variable.enabled,
    })),
    _postman_variable_scope: "environment",
    _postman_exported_at: now.toISOString(),
    _postman_exported_using: `Velloran/${appVersion}`,
  };
}
