/** The powers the host offers; each feature asks for one instead of testing which host it runs on. */
export interface Capabilities {
  webApp: boolean;
  canDisableSsl: boolean;
  canControlRedirects: boolean;
  canSetForbiddenHeaders: boolean;
  readsAllResponseHeaders: boolean;
  canReadFilePaths: boolean;
}

export const desktopCapabilities: Readonly<Capabilities> = Object.freeze({
  webApp: false,
  canDisableSsl: true,
  canControlRedirects: true,
  canSetForbiddenHeaders: true,
  readsAllResponseHeaders: true,
  canReadFilePaths: true,
});
