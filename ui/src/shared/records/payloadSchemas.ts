import { CollectionPayloadSchema, type CollectionPayload } from "./collectionPayload";
import { EnvironmentPayloadSchema, type EnvironmentPayload } from "./environmentPayload";
import { ExamplePayloadSchema, type ExamplePayload } from "./examplePayload";
import { FolderPayloadSchema, type FolderPayload } from "./folderPayload";
import { RequestPayloadSchema, type RequestPayload } from "./requestPayload";
import type { ItemType } from "./enums";
import { parseRecord, validateRecord, type ValidationResult } from "./validation";

/** The payload record of each item type. */
export const PAYLOAD_SCHEMAS = {
  collection: CollectionPayloadSchema,
  folder: FolderPayloadSchema,
  request: RequestPayloadSchema,
  example: ExamplePayloadSchema,
  environment: EnvironmentPayloadSchema,
} as const;

export interface PayloadByType {
  collection: CollectionPayload;
  folder: FolderPayload;
  request: RequestPayload;
  example: ExamplePayload;
  environment: EnvironmentPayload;
}

export type ItemPayload = PayloadByType[ItemType];

/** Validates any JSON value as the payload of an item type, reporting failure as a result. */
export function validatePayload<T extends ItemType>(type: T, value: unknown): ValidationResult<PayloadByType[T]> {
  return validateRecord(PAYLOAD_SCHEMAS[type], value) as ValidationResult<PayloadByType[T]>;
}

/** Validates a payload the interface made itself; throws `PayloadValidationError` on failure. */
export function parsePayload<T extends ItemType>(type: T, value: unknown): PayloadByType[T] {
  return parseRecord(PAYLOAD_SCHEMAS[type], value) as PayloadByType[T];
}
