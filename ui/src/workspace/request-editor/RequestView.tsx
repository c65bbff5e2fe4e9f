import { useSettingsStore } from "../../shared/settings/settings";
import { SplitPane } from "../../shared/ui/SplitPane";
import { RequestEditor } from "./RequestEditor";
import { ResponsePane } from "../response";

/** A request tab: the editor and the response, one above the other or side by side. */
export function RequestView({ itemId }: { itemId: string }) {
  const right = useSettingsStore((s) => s.layout === "right");
  return (
    <SplitPane
      key={right ? "right" : "below"}
      id={right ? "workbench-main-right" : "workbench-main"}
      orientation={right ? "horizontal" : "vertical"}
      defaultSizes={[55, 45]}
      minSizes={right ? [320, 280] : [120, 120]}
      first={<RequestEditor itemId={itemId} />}
      second={<ResponsePane itemId={itemId} />}
      className="vl-request-view"
    />
  );
}
