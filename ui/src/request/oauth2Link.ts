/** Whether the link is the answer of an OAuth 2.0 authorization: "velloran://oauth2/callback?…". */
export function isOAuth2CallbackLink(link: string): boolean {
  let url: URL;
  try {
    url = new URL(link);
  } catch {
    return false;
  }
  // The host of a custom-scheme URL is its first segment: "oauth2", then the path "/callback".
  return url.protocol === "velloran:" && `${url.host}${url.pathname}` === "oauth2/callback";
}
