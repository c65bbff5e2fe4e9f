import { useBridge } from "../platform/BridgeContext";
import { useRequestTabs } from "./request-editor/useRequestTabs";
import { useSendWiring } from "./send";
import type { WorkspaceStore } from "../sync/workspaceStore";

export interface SendingWiringProps {
  store: WorkspaceStore;
  mayEdit: boolean;
  userId: string;
  workspaceId: string;
  appVersion: string;
}

/**
 * The workbench's joins to sending, drawn as nothing: its code (the send pipeline and what it
 * reads) comes after the workbench's first frame, which sends nothing.
 */
export function SendingWiring({ store, mayEdit, userId, workspaceId, appVersion }: SendingWiringProps) {
  const bridge = useBridge();
  useSendWiring(bridge, store, mayEdit, userId);
  useRequestTabs(bridge, store, userId, workspaceId, appVersion);
  return null;
}
