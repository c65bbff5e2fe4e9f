// Postman Collection v2.0 and v2.1 files: a collection with its folders, requests and saved
// responses (examples), in document order.
import {
  descriptionText,
  ImportBuilder,
  ImportError,
  isObject,
  itemName,
  newVariableRow,
  readDocument,
  toText,
  type ImportResult,
} from "./importBuilder";
import { listField, mapAuth, mapRequest, mapRows, mapScripts } from "./postmanMapping";

const SCHEMA_ADDRESS = /^https?:\/\/schema\.(get)?postman\.com\/json\/collection\/v2\.[01]/;
const SUPPORTED_VERSION = /v2\.[01]\.\d/;
const VERSION_MESSAGE = "Only Postman Collection v2.0 and v2.1 can be imported (export as v2.1).";

/** A collection of the v1 format: no `info`, its requests in one flat list. */
function isVersion1(doc: Record<string, unknown>): boolean {
  return !isObject(doc.info) && Array.isArray(doc.requests) && (Array.isArray(doc.order) || Array.isArray(doc.folders));
}

/** True for a v2.0 or v2.1 collection, and for a v1 collection (which the importer refuses with its own message). */
export function isPostmanCollection(doc: unknown): boolean {
  if (!isObject(doc)) return false;
  if (isVersion1(doc)) return true;
  const info = doc.info;
  if (!isObject(info)) return false;
  const postmanId = info._postman_id;
  return (typeof postmanId === "string" && postmanId !== "") || (typeof info.schema === "string" && SCHEMA_ADDRESS.test(info.schema));
}

export function importPostmanCollection(input: unknown): ImportResult {
  const doc = readDocument(input);
  if (isObject(doc) && isVersion1(doc)) throw new ImportError(VERSION_MESSAGE);
  if (!isObject(doc) || !isObject(doc.info)) throw new ImportError("Not a Postman collection.");
  const info = doc.info;
  if (typeof info.schema === "string" && info.schema !== "" && !SUPPORTED_VERSION.test(info.schema)) {
    throw new ImportError(VERSION_MESSAGE);
  }

  const builder = new ImportBuilder();
  const name = itemName(info.name, "Imported collection");
  const variables = (Array.isArray(doc.variable) ? doc.variable.filter(isObject) : []).map((v) =>
    newVariableRow(toText(v.key !== undefined ? v.key : v.id), toText(v.value), {
      enabled: v.disabled !== true,
      secret: v.type === "secret",
      description: descriptionText(v.description),
    }),
  );
  const collectionId = builder.add("collection", null, {
    name,
    description: descriptionText(info.description),
    auth: mapAuth(doc.auth, "none", builder),
    variables,
    scripts: mapScripts(listField(doc, "event", "events")),
  });
  if (collectionId === null) throw new ImportError(builder.lastRefusal ?? "The collection could not be read.");

  // Walked with an explicit stack (entries pushed in reverse) so that document order is kept and
  // no nesting depth can exhaust the call stack.
  const pending: { entry: unknown; parentId: string }[] = [];
  const pushEntries = (entries: unknown, parentId: string) => {
    if (!Array.isArray(entries)) return;
    for (let i = entries.length - 1; i >= 0; i--) pending.push({ entry: entries[i], parentId });
  };
  pushEntries(doc.item, collectionId);
  for (let next = pending.pop(); next; next = pending.pop()) {
    const { entry, parentId } = next;
    if (!isObject(entry)) continue;
    if (Array.isArray(entry.item)) {
      if (!builder.canNestFolder(parentId)) {
        builder.warn("Folders nested more than 8 deep were flattened into their parent.");
        pushEntries(entry.item, parentId);
        continue;
      }
      const folderName = itemName(entry.name, "Folder");
      const folderId = builder.add(
        "folder",
        parentId,
        {
          name: folderName,
          description: descriptionText(entry.description),
          auth: mapAuth(entry.auth, "inherit", builder),
          scripts: mapScripts(listField(entry, "event", "events")),
        },
        folderName,
      );
      if (folderId !== null) pushEntries(entry.item, folderId);
    } else if (entry.request !== undefined) {
      addRequest(builder, entry, parentId);
    }
  }
  const collection = builder.items[0]!.payload as { name: string };
  return builder.result("collection", collection.name);
}

function addRequest(builder: ImportBuilder, entry: Record<string, unknown>, parentId: string): void {
  const request = mapRequest(entry.request, builder);
  const name = itemName(entry.name, `${request.method} ${request.url}`);
  const requestAuth = isObject(entry.request) ? entry.request.auth : undefined;
  const requestId = builder.add(
    "request",
    parentId,
    {
      name,
      description: request.description,
      method: request.method,
      url: request.url,
      params: request.params,
      pathVariables: request.pathVariables,
      headers: request.headers,
      body: request.body,
      auth: mapAuth(requestAuth, "inherit", builder),
      scripts: mapScripts(listField(entry, "event", "events")),
    },
    name,
  );
  if (requestId === null) return;
  const responses = listField(entry, "response", "responses");
  for (const response of Array.isArray(responses) ? responses.filter(isObject) : []) {
    addExample(builder, response, entry.request, requestId);
  }
}

function statusCode(code: unknown): number {
  if (typeof code === "number") return code;
  if (typeof code === "string" && code.trim() !== "") return Number(code);
  return Number.NaN;
}

function addExample(builder: ImportBuilder, response: Record<string, unknown>, entryRequest: unknown, requestId: string): void {
  const name = itemName(response.name, "Example");
  const status = statusCode(response.code);
  if (!Number.isInteger(status) || status < 100 || status > 599) {
    builder.warn(`Examples without a valid status code were skipped ("${name}").`);
    return;
  }
  const original = mapRequest(response.originalRequest !== undefined ? response.originalRequest : entryRequest, builder);
  const responseTime = response.responseTime;
  builder.add(
    "example",
    requestId,
    {
      name,
      request: { method: original.method, url: original.url, headers: original.headers, body: original.body },
      response: {
        status,
        statusText: toText(response.status).slice(0, 200),
        headers: mapRows(response.header).map((h) => ({ key: h.key, value: h.value })),
        body: toText(response.body),
        responseTimeMs: typeof responseTime === "number" && Number.isInteger(responseTime) && responseTime >= 0 ? responseTime : null,
      },
    },
    name,
  );
}
