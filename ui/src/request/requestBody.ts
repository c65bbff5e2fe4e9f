import type { MultipartPart, RequestBody } from "../shared/http";
import type { PayloadBody } from "../shared/records/payloadBody";
import type { HttpMethod } from "../shared/records/enums";

/** The body to send for the payload body's mode. */
export function buildRequestBody(body: PayloadBody, method: HttpMethod): RequestBody {
  switch (body.mode) {
    case "raw":
      if (body.raw === "" && (method === "GET" || method === "HEAD")) return { kind: "none" };
      return { kind: "text", text: body.raw };
    case "urlencoded": {
      const fields = body.urlencoded
        .filter((row) => row.enabled && row.key !== "")
        .map((row) => ({ name: row.key, value: row.value }));
      return fields.length > 0 ? { kind: "urlencoded", fields } : { kind: "none" };
    }
    case "formdata": {
      const parts = body.formdata
        .filter((row) => row.enabled && row.key !== "" && (row.kind === "text" || !!row.filePath))
        .map((row): MultipartPart => {
          const contentType = row.contentType.trim() !== "" ? { contentType: row.contentType } : {};
          if (row.kind === "file" && row.filePath) {
            return { kind: "file", name: row.key, path: row.filePath, fileName: fileNameOf(row.filePath), ...contentType };
          }
          return { kind: "text", name: row.key, value: row.value, ...contentType };
        });
      return parts.length > 0 ? { kind: "multipart", parts } : { kind: "none" };
    }
    case "binary":
      return body.binary.filePath ? { kind: "file", path: body.binary.filePath } : { kind: "none" };
    case "none":
      return { kind: "none" };
    default: {
      const unknown: never = body.mode;
      throw new Error(`Unknown body mode ${String(unknown)}`);
    }
  }
}

/** The last component of a path, after the last slash or backslash. */
export function fileNameOf(path: string): string {
  return path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1);
}
