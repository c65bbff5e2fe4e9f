import type { ItemPayload } from "../../shared/records/payloadSchemas";
import { Banner } from "../../shared/ui/Banner";
import { Button } from "../../shared/ui/Button";
import type { WorkspaceStore } from "../../sync/workspaceStore";
import { kindNoun, type TabKind } from "./tabInfo";
import { tabActions, useTabStore } from "./tabStore";

export interface ConflictBannerProps {
  store: Pick<WorkspaceStore, "keepMine">;
  tabId: string;
  kind: TabKind;
  testId: string;
}

/**
 * The warning an editor shows while its tab is marked in conflict. "Keep mine" writes the draft
 * over the service's version; "Use theirs" drops the draft, so the service's version shows.
 */
export function ConflictBanner({ store, tabId, kind, testId }: ConflictBannerProps) {
  const conflict = useTabStore((s) => s.conflicts[tabId] === true);
  if (!conflict) return null;
  const keepMine = () => {
    const draft: ItemPayload | undefined = useTabStore.getState().drafts[tabId];
    if (draft) store.keepMine(tabId, draft);
    tabActions.markConflict(tabId, false);
  };
  return (
    <Banner
      tone="warning"
      testId={testId}
      action={
        <>
          <Button size="sm" variant="secondary" data-testid={`${testId}-keep`} onClick={keepMine}>
            Keep mine
          </Button>
          <Button size="sm" variant="ghost" data-testid={`${testId}-theirs`} onClick={() => tabActions.clearDraft(tabId)}>
            Use theirs
          </Button>
        </>
      }
    >
      This {kindNoun(kind)} was changed by someone else.
    </Banner>
  );
}
