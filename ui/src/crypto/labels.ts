// Additional data that binds every ciphertext to what it protects. Stored and uploaded data was
// sealed with exactly these texts: never change the prefix or any fixed word.
//
// Each label starts with the prefix; the second field is a workspace id (a UUID) for items and
// workspace metadata, and a fixed word for everything else, so labels of different purposes
// never coincide.

export const LABEL_PREFIX = "vlr";

export type ItemLabelType = "collection" | "folder" | "request" | "example" | "environment";
export type UserKeyWrap = "passphrase" | "recovery";

// A template rather than an array joined: one is made for every row and item opened.
const join = (first: string, second: string, third: string): string => `${LABEL_PREFIX}|${first}|${second}|${third}`;

export function itemLabel(workspaceId: string, itemId: string, type: ItemLabelType): string {
  return join(workspaceId, itemId, type);
}

/** The workspace's name and description: fixed words where an item label has id and type. */
export function workspaceMetadataLabel(workspaceId: string): string {
  return join(workspaceId, "workspace", "metadata");
}

export function userKeyAad(userId: string, wrap: UserKeyWrap): string {
  return join("userkey", userId, wrap);
}

/** A payload column of the local database; table names are fixed by the code. */
export function localRowLabel(table: string, rowKey: string): string {
  return join("local", table, rowKey);
}

/** Every passphrase-encrypted export; nothing variable. */
export const EXPORT_AAD = `${LABEL_PREFIX}|export`;
