export { ExampleEditor } from "./ExampleEditor";
export { KeyValueTable, type KeyValueTableProps } from "./KeyValueTable";
export { RequestEditor } from "./RequestEditor";
export { RequestView } from "./RequestView";
export { ScriptsPane, ScriptsTabLabel, type ScriptsPaneProps } from "./ScriptsPane";
export { useRequestTabs } from "./useRequestTabs";
