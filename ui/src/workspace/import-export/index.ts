export { ImportDialog } from "./ImportDialog";
export { ExportDialog } from "./ExportDialog";
