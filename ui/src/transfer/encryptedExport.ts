// The passphrase-encrypted form of our export file: the whole plain file sealed under a key
// derived from the passphrase. Derivation and decryption run through the key operations, which
// the interface runs in their worker: a file may ask for up to 10 passes over 1 GiB.
import "../shared/zodConfig";
import { z } from "zod";
import type { EncryptedExport, KeyOps } from "../crypto/keyOps";
import { unitText } from "../shared/records/fields";
import { KdfParams } from "../shared/records/keyMaterial";
import { formatIssue, validateRecord } from "../shared/records/validation";
import { ImportError, type ImportResult } from "./importBuilder";
import { EXPORT_FORMAT, EXPORT_VERSION, importNativeExport } from "./nativeExport";

export type { EncryptedExport };

const EncryptedExportSchema = z.object({
  format: z.literal(EXPORT_FORMAT),
  version: z.literal(EXPORT_VERSION),
  encrypted: z.literal(true),
  kdf: KdfParams,
  // Only the lengths here: text that is not Base64, like altered bytes, fails to decrypt.
  nonce: unitText(64, 1),
  data: z.string().min(1, "Expected at least 1 character"),
});

/** The file as an `EncryptedExport`, or an `ImportError` with the first rule it breaks. */
export function checkEncryptedExport(doc: unknown): EncryptedExport {
  const checked = validateRecord(EncryptedExportSchema, doc);
  if (!checked.ok) throw new ImportError(checked.issues.map(formatIssue)[0] ?? "Invalid export");
  return checked.value;
}

/**
 * Opens an encrypted export with its passphrase and reads the plain file inside. A wrong
 * passphrase, like an altered `nonce` or `data`, fails with "That passphrase is incorrect.".
 */
export async function unlockEncryptedExport(doc: unknown, passphrase: string, keyOps: Pick<KeyOps, "decryptExport">): Promise<ImportResult> {
  const record = checkEncryptedExport(doc);
  return importNativeExport(await keyOps.decryptExport(record, passphrase));
}
