// What the tab bar hands to views that come with other work: sending a tab's request and the
// dialog that gives a draft tab its place. Each does nothing until its owner puts it in.

export interface TabSeams {
  /** Sends the tab's request. */
  sendTabRequest: (tabId: string) => void;
  /** Opens the save dialog for the tab ("save" for a draft tab, "saveAs" to copy an item). */
  openSaveDialog: (tabId: string, mode: "save" | "saveAs") => void;
}

const nothing = () => undefined;
let seams: TabSeams = { sendTabRequest: nothing, openSaveDialog: nothing };

export function configureTabSeams(given: Partial<TabSeams>): void {
  seams = { ...seams, ...given };
}

export function tabSeams(): TabSeams {
  return seams;
}
