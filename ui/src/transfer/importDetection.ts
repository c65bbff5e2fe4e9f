// Which importer a text belongs to, the entries of the import dialog and the lines that describe
// what an import would create.
import type { KeyOps } from "../crypto/keyOps";
import { importCurl, isCurlCommand } from "./curlImport";
import { unlockEncryptedExport } from "./encryptedExport";
import { countItems, ImportError, isObject, type HeldItems, type ImportResult, type ItemCounts } from "./importBuilder";
import { parseJsonOrYaml } from "./jsonOrYaml";
import { importNativeExport, isEncryptedExport, isNativeExport } from "./nativeExport";
import { importOpenApi, isOpenApiDocument } from "./openApi";
import { importPostmanCollection, isPostmanCollection } from "./postmanCollection";
import { importPostmanEnvironment, isPostmanEnvironment } from "./postmanEnvironment";

export type ImportFormat = "postman-collection" | "postman-environment" | "openapi" | "curl" | "native" | "native-encrypted";

export const IMPORT_FORMAT_LABELS: Readonly<Record<ImportFormat, string>> = {
  "postman-collection": "Postman collection",
  "postman-environment": "Postman environment",
  openapi: "OpenAPI",
  curl: "cURL",
  native: "Velloran",
  "native-encrypted": "Velloran (encrypted)",
};

/** Files above this size are refused before they are read. */
export const maxImportFileBytes = 52_428_800;
export const FILE_TOO_LARGE = "The file is larger than 50 MB.";
export const SWAGGER_REFUSED = "Swagger 2.0 isn’t supported; convert it to OpenAPI 3 first.";
export const UNSUPPORTED_FORMAT = "Not a supported format (Postman collection or environment, OpenAPI 3, cURL or Velloran).";
export const ENCRYPTED_NEEDS_PASSPHRASE = "This export is encrypted: enter its passphrase.";
export const PASTED_TEXT = "Pasted text";

/** A recognised source: the trimmed command for cURL, else the parsed document. */
export type DetectedImport = { format: "curl"; doc: string } | { format: Exclude<ImportFormat, "curl">; doc: unknown };

export type ImportEntry =
  | { key: string; source: string; state: "ready"; format: ImportFormat; result: ImportResult; held?: HeldItems }
  | { key: string; source: string; state: "locked"; detected: DetectedImport; error?: string }
  | { key: string; source: string; state: "error"; error: string };

const hasSwaggerKey = (doc: unknown) => isObject(doc) && "swagger" in doc;

export function detectImportFormat(text: string): DetectedImport {
  if (isCurlCommand(text)) return { format: "curl", doc: text.trim() };
  const doc = parseJsonOrYaml(text);
  if (isEncryptedExport(doc)) return { format: "native-encrypted", doc };
  if (isNativeExport(doc)) return { format: "native", doc };
  if (isPostmanCollection(doc)) return { format: "postman-collection", doc };
  if (isPostmanEnvironment(doc)) return { format: "postman-environment", doc };
  // A document that names a Swagger version is one, whatever else it claims to be.
  if (isObject(doc) && typeof doc.swagger === "string") throw new ImportError(SWAGGER_REFUSED);
  if (isOpenApiDocument(doc)) return { format: "openapi", doc };
  throw new ImportError(hasSwaggerKey(doc) ? SWAGGER_REFUSED : UNSUPPORTED_FORMAT);
}

export function convertImport(detected: DetectedImport): ImportResult {
  switch (detected.format) {
    case "curl":
      return importCurl(detected.doc);
    case "postman-collection":
      return importPostmanCollection(detected.doc);
    case "postman-environment":
      return importPostmanEnvironment(detected.doc);
    case "openapi":
      return importOpenApi(detected.doc);
    case "native":
      return importNativeExport(detected.doc);
    case "native-encrypted":
      throw new ImportError(ENCRYPTED_NEEDS_PASSPHRASE);
  }
}

export const errorText = (error: unknown): string => (error instanceof Error ? error.message : String(error));

/** Unlocks an encrypted entry; the entry again, ready or locked with the failure. */
export async function unlockEntry(entry: ImportEntry, passphrase: string, keyOps: Pick<KeyOps, "decryptExport">): Promise<ImportEntry> {
  if (entry.state !== "locked" || passphrase === "") return entry;
  try {
    const result = await unlockEncryptedExport(entry.detected.doc, passphrase, keyOps);
    return { key: entry.key, source: entry.source, state: "ready", format: "native", result };
  } catch (error) {
    return { ...entry, error: errorText(error) };
  }
}

export function detectImportEntry(key: string, source: string, text: string): ImportEntry {
  try {
    const detected = detectImportFormat(text);
    if (detected.format === "native-encrypted") return { key, source, state: "locked", detected };
    return { key, source, state: "ready", format: detected.format, result: convertImport(detected) };
  } catch (error) {
    return { key, source, state: "error", error: errorText(error) };
  }
}

/** "3 items", "1 item": a count and its word. */
export const counted = (count: number, word: string): string => `${count} ${word}${count === 1 ? "" : "s"}`;

export function importSummary(result: ImportResult, { requests, environments }: ItemCounts = countItems(result.items)): string {
  const parts: string[] = [];
  if (!(result.kind === "environment" && requests === 0)) parts.push(counted(requests, "request"));
  if (environments > 0) parts.push(counted(environments, "environment"));
  return parts.join(", ");
}

/** The key of a chosen file: name, size, time and place in the batch. */
export const fileEntryKey = (file: Pick<File, "name" | "size" | "lastModified">, index: number): string =>
  [file.name, file.size, file.lastModified, index].join("-");

/** The entry of one chosen or dropped file. */
export async function entryOfFile(file: File, key: string): Promise<ImportEntry> {
  if (file.size > maxImportFileBytes) return { key, source: file.name, state: "error", error: FILE_TOO_LARGE };
  try {
    return detectImportEntry(key, file.name, await file.text());
  } catch (error) {
    return { key, source: file.name, state: "error", error: errorText(error) };
  }
}

/** The entries for a batch of chosen or dropped files, in their order, made on the page. */
export async function fileEntries(files: readonly File[], first = 0): Promise<ImportEntry[]> {
  const entries: ImportEntry[] = [];
  for (const [index, file] of files.entries()) entries.push(await entryOfFile(file, fileEntryKey(file, first + index)));
  return entries;
}
