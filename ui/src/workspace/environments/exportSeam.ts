/**
 * Opens the export dialog for an environment. The export dialogs install their opener here;
 * until they do, the panel offers no export.
 */
export const exportSeam: { open: ((environmentId: string) => void) | null } = { open: null };
