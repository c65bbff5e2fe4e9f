// The sync item: the plain record that places a piece of workspace content in the tree and
// carries its decrypted payload.
import type { ItemType } from "../shared/records/enums";
import type { ItemPayload } from "../shared/records/payloadSchemas";

export interface SyncItem {
  /** UUID version 7, lower case; never changes. */
  id: string;
  workspaceId: string;
  type: ItemType;
  /** Null exactly for top-level items (collections and environments). */
  parentId: string | null;
  /** A collection's own id, the enclosing collection's id below it, null for environments. */
  collectionId: string | null;
  sortKey: string;
  /** The service's version; 0 until the service confirms the item. */
  version: number;
  /** The workspace sequence number of the service's last change; 0 until confirmed. */
  seq: number;
  /** Tombstone: deleted items stay in the set and are skipped by every view. */
  deleted: boolean;
  updatedAt: string;
  updatedBy: string;
  /** Null when the item has no payload or it could not be opened. */
  payload: ItemPayload | null;
  /** Set only when the payload could not be decrypted or validated. */
  decodeError?: string;
}

/** The fields the tree routines read; imported items and sync items both have them. */
export type TreeItem = Pick<SyncItem, "id" | "type" | "parentId" | "sortKey" | "deleted">;

export interface TreeNode<T extends TreeItem = SyncItem> {
  item: T;
  children: TreeNode<T>[];
}

/** Parent types each item type may have; null is the top level. */
export const ALLOWED_PARENTS: Readonly<Record<ItemType, readonly (ItemType | null)[]>> = {
  collection: [null],
  environment: [null],
  folder: ["collection", "folder"],
  request: ["collection", "folder"],
  example: ["request"],
};

/** At most this many folders on the path from a collection down to any item. */
export const MAX_FOLDER_DEPTH = 8;

/** Why a placement is refused, in the order the checks run. */
export const PLACEMENT_ERRORS = ["invalid_parent", "cycle", "max_depth"] as const;
export type PlacementError = (typeof PLACEMENT_ERRORS)[number];
