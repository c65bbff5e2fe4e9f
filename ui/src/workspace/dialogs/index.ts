export { useDialogStore, dialogActions, type DialogState, type ExportTarget, type SaveMode } from "./dialogStore";
export { SaveRequestDialog } from "./SaveRequestDialog";
export { MoveItemDialog } from "./MoveItemDialog";
export { LocationPicker } from "./LocationPicker";
