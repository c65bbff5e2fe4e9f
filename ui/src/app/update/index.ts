// The seam alone, not the settings module: the dialog is read only when the workbench opens.
import { connectAboutUpdates } from "../../workspace/settings/aboutUpdates";
import { checkForUpdate, installUpdate, useUpdateStore } from "./updateStore";

export { UpdateChecker } from "./UpdateChecker";
export { UpdateNotice } from "./UpdateNotice";
export { checkForUpdate, dismissUpdate, installUpdate, useUpdateStore, type UpdateState, type UpdateStatus } from "./updateStore";

// The settings dialog's About page follows this store and runs its manual checks.
connectAboutUpdates({ useUpdates: useUpdateStore, check: (updater) => checkForUpdate(updater, true), install: installUpdate });
