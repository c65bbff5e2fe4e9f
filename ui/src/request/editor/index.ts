export { KeyValueTable, type KeyValueTableProps } from "./KeyValueTable";
export { ScriptsPane, ScriptsTabLabel, type ScriptsPaneProps } from "./ScriptsPane";
