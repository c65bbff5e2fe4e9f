// OpenAPI 3.0 and 3.1 documents, JSON or YAML, as one collection: a folder per tag, a request
// per operation, authorization from the security schemes with their secrets as empty
// collection variables.
import { parsePayload } from "../shared/records/payloadSchemas";
import type { KeyValueRow, VariableRow } from "../shared/records/rows";
import { buildQueryString } from "../shared/variables/queryParams";
import { ImportBuilder, ImportError, isObject, itemName, newRow, newVariableRow, toText, type ImportResult } from "./importBuilder";
import { parseJsonOrYaml } from "./jsonOrYaml";
import { exampleFromSchema, exampleOf, OpenApiResolver } from "./openApiSchema";
import { rawLanguage } from "./postmanMapping";

/** The operation keys read from a path item, in this order. */
export const OPENAPI_METHODS = ["get", "put", "post", "delete", "options", "head", "patch"] as const;

const DESCRIPTION_LIMIT = 10_000;
const ROW_DESCRIPTION_LIMIT = 1024;

export interface SchemeAuth {
  auth: Record<string, unknown>;
  variables: VariableRow[];
}

export function isOpenApiDocument(doc: unknown): boolean {
  return isObject(doc) && typeof doc.openapi === "string";
}

const text = (value: unknown, limit: number) => toText(value).slice(0, limit);
const secret = (key: string) => newVariableRow(key, "", { secret: true });

/** The authorization and the placeholder variables of one security scheme, or null. */
export function securitySchemeAuth(
  resolver: OpenApiResolver,
  value: unknown,
  name: string,
  warn: (text: string) => void,
): SchemeAuth | null {
  const scheme = resolver.obj(value);
  const type = typeof scheme.type === "string" && scheme.type !== "" ? scheme.type : "unknown";
  if (type === "http") {
    const credentials = () => [newVariableRow("username", ""), secret("password")];
    switch (toText(scheme.scheme).toLowerCase()) {
      case "bearer":
        return { auth: { type: "bearer", token: "{{bearerToken}}" }, variables: [secret("bearerToken")] };
      case "basic":
        return { auth: { type: "basic", username: "{{username}}", password: "{{password}}" }, variables: credentials() };
      case "digest":
        return {
          auth: { type: "digest", username: "{{username}}", password: "{{password}}", algorithm: "MD5", disableRetry: false },
          variables: credentials(),
        };
    }
  } else if (type === "apiKey") {
    if (scheme.in === "header" || scheme.in === "query") {
      return { auth: { type: "apikey", key: toText(scheme.name), value: "{{apiKey}}", in: scheme.in }, variables: [secret("apiKey")] };
    }
    warn(`API keys sent in cookies aren't supported ("${name}").`);
    return null;
  } else if (type === "oauth2") {
    return oauth2Auth(resolver, resolver.obj(scheme.flows), warn);
  }
  warn(`Security scheme "${name}" (${type}) isn't supported.`);
  return null;
}

const OAUTH2_FLOWS = [
  ["authorizationCode", "authorization_code"],
  ["clientCredentials", "client_credentials"],
  ["password", "password"],
  ["implicit", "authorization_code"],
] as const;

function oauth2Auth(resolver: OpenApiResolver, flows: Record<string, unknown>, warn: (text: string) => void): SchemeAuth | null {
  const present = OAUTH2_FLOWS.find(([key]) => flows[key] !== undefined && Object.hasOwn(flows, key));
  if (!present) return null;
  const [key, grantType] = present;
  if (key === "implicit") warn("The OAuth 2.0 implicit flow was imported as authorization code.");
  const flow = resolver.obj(flows[key]);
  const withSecret = grantType !== "authorization_code";
  return {
    auth: {
      type: "oauth2",
      grantType,
      authUrl: toText(flow.authorizationUrl),
      accessTokenUrl: toText(flow.tokenUrl),
      clientId: "{{clientId}}",
      clientSecret: withSecret ? "{{clientSecret}}" : "",
      scope: Object.keys(resolver.obj(flow.scopes)).join(" "),
      clientAuthentication: "header",
      headerPrefix: "Bearer",
      addTokenTo: "header",
      autoRefresh: true,
    },
    variables: [newVariableRow("clientId", ""), ...(withSecret ? [secret("clientSecret")] : [])],
  };
}

/** The first key of the first requirement object that has one; undefined for none. */
function firstRequirement(security: unknown): string | undefined {
  if (!Array.isArray(security)) return undefined;
  for (const requirement of security) {
    if (isObject(requirement)) {
      const [first] = Object.keys(requirement);
      if (first !== undefined) return first;
    }
  }
  return undefined;
}

/** An example as body text: a text as it is, anything else as indented JSON. */
function exampleText(example: unknown, absent: string): string {
  if (example === undefined) return absent;
  return typeof example === "string" ? example : (JSON.stringify(example, null, 2) ?? absent);
}

const JSON_MEDIA_TYPE = /^application\/(?:json|[^\s;/]*\+json)(?:\s*;.*)?$/i;

/** The payload body of an operation's request body; may add a Content-Type header row. */
export function openApiRequestBody(resolver: OpenApiResolver, requestBody: unknown, headers: KeyValueRow[]): Record<string, unknown> {
  const content = resolver.obj(resolver.obj(requestBody).content);
  const mediaTypes = Object.keys(content);
  const addContentType = (mediaType: string) => {
    if (!headers.some((h) => h.key.toLowerCase() === "content-type")) headers.push(newRow("Content-Type", mediaType));
  };

  const json = mediaTypes.find((m) => JSON_MEDIA_TYPE.test(m));
  if (json !== undefined) {
    const media = resolver.obj(content[json]);
    let example = exampleOf(resolver, media);
    if (example === undefined && media.schema !== undefined) example = exampleFromSchema(resolver, media.schema);
    addContentType(json);
    return { mode: "raw", rawLanguage: "json", raw: exampleText(example, "{}") };
  }

  for (const form of ["application/x-www-form-urlencoded", "multipart/form-data"] as const) {
    const mediaType = mediaTypes.find((m) => m.toLowerCase().startsWith(form));
    if (mediaType === undefined) continue;
    const schema = resolver.obj(resolver.obj(content[mediaType]).schema);
    const required = Array.isArray(schema.required) ? schema.required : null;
    const rows = Object.entries(resolver.obj(schema.properties)).map(([key, value]) => {
      const property = resolver.obj(value);
      const isFile = property.format === "binary" || property.format === "base64" || property.contentMediaType !== undefined;
      const row = newRow(
        key,
        isFile ? "" : toText(exampleFromSchema(resolver, value)),
        required === null || required.includes(key),
        text(property.description, ROW_DESCRIPTION_LIMIT),
      );
      if (form === "application/x-www-form-urlencoded") return row;
      return { ...row, kind: isFile ? "file" : "text", filePath: null, contentType: "" };
    });
    return form === "multipart/form-data" ? { mode: "formdata", formdata: rows } : { mode: "urlencoded", urlencoded: rows };
  }

  const first = mediaTypes[0];
  if (first === undefined) return { mode: "none" };
  addContentType(first);
  const lower = first.toLowerCase();
  if (lower.includes("octet-stream") || /^(?:image|audio|video)\//.test(lower)) return { mode: "binary", binary: { filePath: null } };
  const raw = exampleText(exampleOf(resolver, resolver.obj(content[first])), "");
  return { mode: "raw", raw, rawLanguage: rawLanguage(raw, first, "") };
}

/** A parameter's value: its own example, else its schema's example, default or first enum value. */
function parameterValue(resolver: OpenApiResolver, parameter: Record<string, unknown>): string {
  const own = exampleOf(resolver, parameter);
  if (own !== undefined) return toText(own);
  const schema = resolver.obj(parameter.schema);
  const fromSchema = exampleOf(resolver, schema);
  if (fromSchema !== undefined) return toText(fromSchema);
  if (Object.hasOwn(schema, "default")) return toText(schema.default);
  if (Array.isArray(schema.enum) && schema.enum.length > 0) return toText(schema.enum[0]);
  return "";
}

/** The first server's URL with its variables' defaults filled in, without trailing slashes. */
function serverUrl(resolver: OpenApiResolver, servers: unknown): string {
  if (!Array.isArray(servers) || servers.length === 0) return "";
  const server = resolver.obj(servers[0]);
  let url = toText(server.url);
  for (const [name, variable] of Object.entries(resolver.obj(server.variables))) {
    url = url.split(`{${name}}`).join(toText(resolver.obj(variable).default));
  }
  return url.replace(/\/+$/, "");
}

const pathVariableName = (name: string) => name.replace(/[^A-Za-z0-9_]/g, "_");

interface Operation {
  path: string;
  method: (typeof OPENAPI_METHODS)[number];
  operation: Record<string, unknown>;
  pathParameters: unknown;
  tag: string | undefined;
}

interface PathEntry {
  /** The path item offers a trace operation, which is skipped. */
  trace: boolean;
  operations: Operation[];
}

function pathsOf(resolver: OpenApiResolver, paths: Record<string, unknown>): PathEntry[] {
  return Object.entries(paths).map(([path, value]) => {
    const item = resolver.obj(value);
    const operations: Operation[] = [];
    for (const method of OPENAPI_METHODS) {
      if (!Object.hasOwn(item, method)) continue;
      const operation = resolver.obj(item[method]);
      const tag = Array.isArray(operation.tags) ? operation.tags.find((t): t is string => typeof t === "string") : undefined;
      operations.push({ path, method, operation, pathParameters: item.parameters, tag });
    }
    return { trace: item.trace !== undefined, operations };
  });
}

interface RequestParts {
  url: string;
  params: KeyValueRow[];
  headers: KeyValueRow[];
  pathVariables: KeyValueRow[];
}

function requestParts(resolver: OpenApiResolver, op: Operation, warn: (text: string) => void): RequestParts {
  const byKey = new Map<string, Record<string, unknown>>();
  for (const list of [op.pathParameters, op.operation.parameters]) {
    for (const value of Array.isArray(list) ? list : []) {
      const parameter = resolver.obj(value);
      byKey.set(`${toText(parameter.in)}\n${toText(parameter.name)}`, parameter);
    }
  }
  const parts: RequestParts = { url: "", params: [], headers: [], pathVariables: [] };
  for (const parameter of byKey.values()) {
    const name = toText(parameter.name);
    const description = text(parameter.description, ROW_DESCRIPTION_LIMIT);
    const row = () => newRow(name, parameterValue(resolver, parameter), parameter.required === true, description);
    if (parameter.in === "query") parts.params.push(row());
    else if (parameter.in === "header") parts.headers.push(row());
    else if (parameter.in === "path") parts.pathVariables.push(newRow(pathVariableName(name), parameterValue(resolver, parameter), true, description));
    else if (parameter.in === "cookie") warn("Cookie parameters were left out (add them as a Cookie header).");
  }
  const query = buildQueryString(parts.params);
  parts.url = `{{baseUrl}}${op.path.replace(/\{([^}]*)\}/g, (_m, name: string) => `:${pathVariableName(name)}`)}${query ? `?${query}` : ""}`;
  return parts;
}

/** A collection from an OpenAPI 3.0 or 3.1 document, or its text. */
export function importOpenApi(input: unknown): ImportResult {
  try {
    return importDocument(typeof input === "string" ? parseJsonOrYaml(input) : input);
  } catch (error) {
    // JSON texts can nest deeper than the stack allows to write them back out.
    if (error instanceof RangeError) throw new ImportError("The document is too large or nested too deeply to be read.");
    throw error;
  }
}

function importDocument(doc: unknown): ImportResult {
  if (isObject(doc) && typeof doc.swagger === "string") throw new ImportError("Swagger 2.0 isn’t supported; convert it to OpenAPI 3 first.");
  if (!isObject(doc) || typeof doc.openapi !== "string") throw new ImportError("Not an OpenAPI document.");
  if (!/^3\.[01]\./.test(doc.openapi)) throw new ImportError(`OpenAPI ${doc.openapi} isn’t supported (3.0 and 3.1 are).`);

  const builder = new ImportBuilder();
  const warn = (message: string) => builder.warn(message);
  const resolver = new OpenApiResolver(doc, warn);
  const schemes = resolver.obj(resolver.obj(doc.components).securitySchemes);
  const mapped = new Map<string, SchemeAuth | null>();
  const schemeAuth = (name: string | undefined): SchemeAuth | null => {
    if (name === undefined || !Object.hasOwn(schemes, name)) return null;
    if (!mapped.has(name)) mapped.set(name, securitySchemeAuth(resolver, schemes[name], name, warn));
    return mapped.get(name)!;
  };

  const defaultName = firstRequirement(doc.security) ?? Object.keys(schemes)[0];
  const defaultScheme = schemeAuth(defaultName);
  const variables: VariableRow[] = [];
  const addVariables = (rows: readonly VariableRow[]) => {
    for (const row of rows) if (!variables.some((v) => v.key === row.key)) variables.push(row);
  };
  addVariables([newVariableRow("baseUrl", serverUrl(resolver, doc.servers))]);
  addVariables(defaultScheme?.variables ?? []);

  const info = resolver.obj(doc.info);
  const collectionId = builder.add("collection", null, {
    name: itemName(info.title, "Imported API"),
    description: text(info.description, DESCRIPTION_LIMIT),
    auth: defaultScheme?.auth ?? { type: "none" },
    variables,
  });
  if (collectionId === null) throw new ImportError(builder.lastRefusal ?? "The document could not be read.");

  const paths = pathsOf(resolver, resolver.obj(doc.paths));
  const folders = addFolders(builder, resolver, doc.tags, paths, collectionId);
  const addRequest = (op: Operation): boolean => {
    const parts = requestParts(resolver, op, warn);
    const body = op.operation.requestBody !== undefined ? openApiRequestBody(resolver, op.operation.requestBody, parts.headers) : { mode: "none" };
    let auth: Record<string, unknown> = { type: "inherit" };
    if (Array.isArray(op.operation.security)) {
      const name = firstRequirement(op.operation.security);
      const own = name !== defaultName ? schemeAuth(name) : null;
      if (name === undefined) auth = { type: "none" };
      else if (own) {
        auth = own.auth;
        addVariables(own.variables);
      }
    }
    const method = op.method.toUpperCase();
    const name = itemName(op.operation.summary, itemName(op.operation.operationId, `${method} ${op.path}`));
    const id = builder.add(
      "request",
      (op.tag !== undefined && folders.get(op.tag)) || collectionId,
      {
        name,
        description: text(op.operation.description, DESCRIPTION_LIMIT),
        method,
        url: parts.url,
        params: parts.params,
        pathVariables: parts.pathVariables,
        headers: parts.headers,
        body,
        auth,
      },
      name,
    );
    return id !== null;
  };
  let added = 0;
  // Warnings keep the order of the paths they come from.
  for (const { trace, operations } of paths) {
    if (trace) warn("TRACE operations were skipped.");
    for (const op of operations) if (addRequest(op)) added++;
  }
  if (added === 0) warn("The document has no operations.");

  // The schemes' variables found on the way join the collection's, which is checked again with them.
  const collection = builder.items[0]!;
  collection.payload = parsePayload("collection", { ...collection.payload, variables });
  return builder.result("collection", (collection.payload as { name: string }).name);
}

/** One folder per tag in use: declared tags in their order, then the others in order of first use. */
function addFolders(
  builder: ImportBuilder,
  resolver: OpenApiResolver,
  declaredTags: unknown,
  paths: readonly PathEntry[],
  collectionId: string,
): Map<string, string | null> {
  const used = new Set(paths.flatMap((entry) => entry.operations.flatMap((op) => (op.tag === undefined ? [] : [op.tag]))));
  const declared = new Map<string, string>();
  for (const value of Array.isArray(declaredTags) ? declaredTags : []) {
    const tag = resolver.obj(value);
    if (typeof tag.name === "string" && used.has(tag.name) && !declared.has(tag.name)) {
      declared.set(tag.name, text(tag.description, DESCRIPTION_LIMIT));
    }
  }
  const folders = new Map<string, string | null>();
  for (const tag of [...declared.keys(), ...[...used].filter((t) => !declared.has(t))]) {
    const name = itemName(tag, "Tag");
    folders.set(tag, builder.add("folder", collectionId, { name, description: declared.get(tag) ?? "" }, name));
  }
  return folders;
}
