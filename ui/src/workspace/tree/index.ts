export { CollectionsPanel } from "./CollectionsPanel";
export { expandedRowActions } from "./expandedRows";
export { treeMoveErrors, displayName } from "./treeModel";
