// What the collection and folder editor's section tabs show.
import type { ItemScripts } from "../../shared/records/itemScripts";
import type { VariableRow } from "../../shared/records/rows";

export const hasScript = (scripts: ItemScripts) => scripts.preRequest.trim() !== "" || scripts.postResponse.trim() !== "";

/** Variables that count: enabled, with a key. */
export const countVariables = (rows: readonly VariableRow[]) => rows.filter((row) => row.enabled && row.key !== "").length;
