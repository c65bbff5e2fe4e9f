import { useEffect } from "react";
import { useBridge } from "../../platform/BridgeContext";
import type { Bridge } from "../../platform/bridgeTypes";
import type { LocalStore } from "../../sync/localStoreTypes";
import { configureHistoryRows, historyActions, historyRowsOf } from "./historyStore";

/** The workbench's part: the history goes to the user's local store and the workspace's entries are read. */
export function useHistory(userId: string, workspaceId: string): void {
  const bridge = useBridge() as Bridge<LocalStore>;
  useEffect(() => {
    if (userId === "") return;
    configureHistoryRows(historyRowsOf(bridge));
    void historyActions.load(userId, workspaceId);
  }, [bridge, userId, workspaceId]);
}
