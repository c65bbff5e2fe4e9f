import type { Envelope, EnvelopeV1, UploadEnvelope } from "../shared/records/envelope";
import { WorkspaceMetadata } from "../shared/records/workspaceMetadata";
import { decodeItemPayload, encodeItemPayload, type ItemContext, type WorkspaceKeys } from "./envelope";

function metadataContext(workspaceId: string, keyRing: WorkspaceKeys): ItemContext {
  return { workspaceId, itemId: workspaceId, type: "workspace", keyRing };
}

export function sealWorkspaceMetadata(
  workspaceId: string,
  keyRing: WorkspaceKeys,
  metadata: WorkspaceMetadata,
): EnvelopeV1 {
  // Trimmed and checked before sealing, so what is written is what will open.
  return encodeItemPayload(metadataContext(workspaceId, keyRing), WorkspaceMetadata.parse(metadata));
}

export function openWorkspaceMetadata(
  workspaceId: string,
  keyRing: WorkspaceKeys,
  envelope: Envelope | UploadEnvelope,
): WorkspaceMetadata {
  return decodeItemPayload(metadataContext(workspaceId, keyRing), envelope, WorkspaceMetadata);
}
